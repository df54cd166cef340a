// The accessibility tree of the running program: every page, the tools page's sub-pages and
// dialogs, and the sheets the pages open. Each control a user can press, type into or set has
// a name that is neither empty, a catalogue key nor an internal identifier; a choice of an
// exclusive group is a radio button; and the actions a control offers do what a press does.

#include <QRegularExpression>
#include <QTest>

#include "l10n/intl/messages_all.h"
#include "l10n/l10n.h"
#include "program_run.h"
#include "providers/global_state.h"
#include "walk_support.h"
#include "widgets/check_box.h"
#include "widgets/list_item.h"
#include "widgets/navigator.h"
#include "widgets/overlay.h"

using namespace walks;
using velmora::ui::ListItem;

namespace {

QString pageName(PageLabel label) {
  return QString::fromLatin1(enumName(label).data(), int(enumName(label).size()));
}

// Whether a name reads as an identifier of the code: a camel-case word ("outboundModeV2") or
// a colour written as a code alone ("#ff6750a4").
bool internalName(const QString& name) {
  static const QRegularExpression camel(QStringLiteral("(^|\\s)[a-z]+[A-Z][A-Za-z0-9]*($|\\s)"));
  static const QRegularExpression hex(QStringLiteral("^#?[0-9A-Fa-f]{6,8}$"));
  return camel.match(name).hasMatch() || hex.match(name).hasMatch();
}

// The two texts of `table` that `name` joins with no blank between them ("AddProfile"), or
// nothing. Only a seam of a small letter and a capital counts: words of one text never meet so.
QString joinedTexts(const QString& name, const QString& table) {
  for (qsizetype i = 1; i < name.size(); ++i) {
    if (!name[i - 1].isLower() || !name[i].isUpper()) continue;
    if (tableTexts(table).contains(name.left(i)) && tableTexts(table).contains(name.mid(i)))
      return QStringLiteral("\"%1\" + \"%2\"").arg(name.left(i), name.mid(i));
  }
  return {};
}

// Whether the widget is one option of an exclusive choice.
bool exclusiveOption(const QWidget* widget) {
  if (const auto* row = qobject_cast<const ListItem*>(widget))
    return std::holds_alternative<velmora::ui::RadioDelegate>(row->delegate());
  if (qobject_cast<const velmora::ui::CommonRadio*>(widget)) return true;
  return false;
}

}  // namespace

class A11yWalk : public QObject {
  Q_OBJECT

  QStringList m_faults;
  QSet<QString> m_seen;
  int m_checkedNodes = 0;

  void walkScreen(const QString& where) {
    const QString table = l10n::currentLocaleName();
    for (const Node& node : visibleNodes(mainWindow())) {
      // Any name, a title's too: two texts joined without a blank are read as one word.
      if (const QString joined = joinedTexts(node.name, table); !joined.isEmpty()) {
        const QString line =
            QStringLiteral("%1: two texts read as one word: %2 (%3)").arg(where, joined, node.path);
        if (!m_seen.contains(line)) m_faults << line;
        m_seen.insert(line);
      }
      if (!interactive(node.role)) continue;
      ++m_checkedNodes;
      const QString id = where + QLatin1Char('|') + node.path;
      auto fault = [&](const QString& what) {
        const QString line = QStringLiteral("%1: %2 (%3)").arg(where, what, node.path);
        if (!m_seen.contains(line)) m_faults << line;
        m_seen.insert(line);
      };
      const QString name = node.name.trimmed();
      if (name.isEmpty()) {
        fault(
            QStringLiteral("no name, role %1, class %2")
                .arg(int(node.role), 0, 16)
                .arg(node.object ? QString::fromLatin1(node.object->metaObject()->className()) : QString()));
        continue;
      }
      if (catalogueKeys().contains(name) && !tableTexts(table).contains(name))
        fault(QStringLiteral("name is a catalogue key: \"%1\"").arg(name));
      if (internalName(name)) fault(QStringLiteral("name is an internal identifier: \"%1\"").arg(name));
      if (node.widget && exclusiveOption(node.widget) && node.role != QAccessible::RadioButton)
        fault(QStringLiteral("option of an exclusive choice with role %1: \"%2\"")
                  .arg(int(node.role), 0, 16)
                  .arg(name));
      if (node.role == QAccessible::CheckBox && node.widget && node.widget->parentWidget() &&
          exclusiveOption(node.widget->parentWidget()))
        fault(QStringLiteral("check box inside an exclusive choice: \"%1\"").arg(name));
    }
  }

  // The actions of every check box on the screen do what a press does: the stored settings
  // change as a click changes them, and change back.
  void checkToggles(const QString& where) {
    for (const Node& node : visibleNodes(mainWindow())) {
      if (node.role != QAccessible::CheckBox || !node.widget) continue;
      QAccessibleActionInterface* actions = node.iface->actionInterface();
      if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::toggleAction())) continue;
      const Config before = globalState().store().config();
      const bool wasChecked = node.iface->state().checked;
      QPointer<QWidget> widget = node.widget;
      actions->doAction(QAccessibleActionInterface::toggleAction());
      settle(200);
      if (!widget) continue;
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
      const Config toggled = globalState().store().config();
      if (toggled == before)
        m_faults << QStringLiteral("%1: the toggle of \"%2\" changed no setting").arg(where, node.name);
      if (iface->state().checked == wasChecked)
        m_faults << QStringLiteral("%1: the toggle of \"%2\" left its state").arg(where, node.name);
      // A press undoes it: the action and the press are the same thing.
      QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
      settle(200);
      if (globalState().store().config() != before)
        m_faults << QStringLiteral("%1: a press after the toggle of \"%2\" did not restore the setting")
                        .arg(where, node.name);
    }
  }

 private slots:
  void everyScreen() {
    QWidget* window = mainWindow();
    QVERIFY(window);
    const auto& l = appLocalizations();
    for (PageLabel label : pageLabels()) {
      toPage(label);
      walkScreen(pageName(label));
    }

    visitSheets([this](const QString& where) { walkScreen(where); });

    // The profiles page: the add sheet and the sort sheet; the current profile is told.
    toPage(PageLabel::profiles);
    bool current = false;
    for (const Node& node : visibleNodes(window))
      current = current || (node.iface->state().selected &&
                            node.iface->text(QAccessible::Description) == l.currentProfile());
    if (!current) m_faults << QStringLiteral("profiles: the current profile is not exposed");

    // Every row of the tools page: its sub-page or dialog.
    toPage(PageLabel::tools);
    QStringList rows;
    for (const Node& node : visibleNodes(window))
      if (qobject_cast<ListItem*>(node.widget)) rows << node.name;
    QVERIFY(rows.size() > 3);
    for (const QString& row : rows) {
      QWidget* item = findByName(window, row);
      if (!item) continue;
      click(item);
      settle(400);
      walkScreen(QStringLiteral("tools: ") + row);
      if (row == l.application()) checkToggles(QStringLiteral("tools: ") + row);
      closeRoutes();
      toPage(PageLabel::tools);
    }

    qInfo("%d controls checked", m_checkedNodes);
    QVERIFY(m_checkedNodes > 50);
    if (!m_faults.isEmpty()) QFAIL(qPrintable(m_faults.join(QLatin1Char('\n'))));
  }
};

int main(int argc, char** argv) {
  A11yWalk walk;
  return runInProgram(argc, argv, &walk);
}

#include "tst_a11y_walk.moc"
