/*
 * Helpers shared by the UI walk tests: they find the main window, change pages through the app
 * controller, and flatten the accessibility tree into Node records. visibleNodes feeds both
 * visibleTexts and findByName. The texts from visibleTexts are checked by foreignTexts against the
 * generated message tables, which tableTexts caches. visitSheets chains toPage, findByName, click,
 * settle and closeRoutes to open each sheet in turn, so it depends on the localized labels
 * matching the buttons' accessible names. Each settle runs the event loop, so queued events and
 * timers are handled before the next step reads the screen.
 */
#include "walk_support.h"

#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "app_frame.h"
#include "controller/app_controller.h"
#include "l10n/intl/message_data.h"
#include "l10n/l10n.h"
#include "l10n/spoken.h"
#include "manager/main_window.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "widgets/overlay.h"

namespace walks {

// Returns the first top-level widget that casts to the main window class, or nullptr if there is
// none; closeRoutes treats nullptr as nothing to close.
QWidget* mainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<velmora::MainWindow*>(w)) return w;
  }
  return nullptr;
}

void settle(int ms) {
  QTest::qWait(ms);
}

void toPage(PageLabel label) {
  auto* controller = globalState().appController<velmora::controller::AppController>();
  // QVERIFY returns from this void function when it fails, so with no controller registered the
  // page change and the wait are skipped.
  QVERIFY(controller);
  controller->toPage(label);
  // The 300 ms wait lets the page switch take effect before callers read the tree.
  settle(300);
}

QList<PageLabel> pageLabels() {
  QList<PageLabel> out;
  // The order follows the navigation items held in the store's selector value.
  for (const NavigationItem& item : sel::navigationItemsState(globalState().store()).value) out << item.label;
  return out;
}

namespace {

// A node counts as on screen only if it is not flagged invisible or offscreen and its rectangle
// has a positive width and height; a zero-sized node is left out even when it is not flagged.
bool onScreen(QAccessibleInterface* iface) {
  if (iface->state().invisible || iface->state().offscreen) return false;
  const QRect r = iface->rect();
  return r.width() > 0 && r.height() > 0;
}

void collect(QAccessibleInterface* iface, const QString& path, QList<Node>& out, int depth) {
  // Past depth 60 the node and its whole subtree are dropped, which bounds the recursion; any
  // hidden or offscreen node also returns here, so its children are never visited.
  if (!iface || !iface->isValid() || depth > 60 || !onScreen(iface)) return;
  Node node;
  node.iface = iface;
  node.role = iface->role();
  node.name = iface->text(QAccessible::Name);
  node.object = iface->object();
  node.widget = qobject_cast<QWidget*>(node.object);
  // The path appends the role in hex and the first 24 characters of the name; for example, a node
  // with role 2b named "Save" under the root's empty path gives "/2b:Save".
  node.path =
      path + QLatin1Char('/') + QString::number(int(node.role), 16) + QLatin1Char(':') + node.name.left(24);
  // This second check uses the widget's own visibility flag; returning here before the append also
  // skips every child of a hidden widget.
  if (node.widget && !node.widget->isVisible()) return;
  out.append(node);
  // The walk is depth-first and pre-order: each parent is appended before its children.
  for (int i = 0; i < iface->childCount(); ++i) collect(iface->child(i), node.path, out, depth + 1);
}

}  // namespace

QList<Node> visibleNodes(QWidget* root) {
  QList<Node> out;
  // The walk starts at depth 0 with an empty path.
  collect(QAccessible::queryAccessibleInterface(root), QString(), out, 0);
  return out;
}

// Roles not listed here, including containers and static text, return false.
bool interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
      return true;
    default:
      return false;
  }
}

QStringList visibleTexts(QWidget* root) {
  QStringList out;
  for (const Node& node : visibleNodes(root)) {
    // Each node can add up to three texts, so one widget can add the same string more than once.
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
      const QString text = node.iface->text(t).trimmed();
      if (!text.isEmpty()) out << text;
    }
    // Line edits add their placeholder separately, on top of the accessible texts above.
    if (auto* edit = qobject_cast<QLineEdit*>(node.widget)) {
      if (!edit->placeholderText().isEmpty()) out << edit->placeholderText().trimmed();
    }
  }
  return out;
}

// The set is built on the first request for each table name and kept for the rest of the process;
// an unknown name caches an empty set. Only rows of the Simple kind with a non-null other text are
// collected, trimmed to match the trimming in visibleTexts.
const QSet<QString>& tableTexts(const QString& table) {
  static QHash<QString, QSet<QString>> tables;
  if (!tables.contains(table)) {
    QSet<QString> texts;
    for (int t = 0; t < l10n::kGeneratedTableCount; ++t) {
      // The loop scans every table instead of stopping at the first match, so tables sharing a
      // name would merge into one set.
      if (QString::fromUtf8(l10n::kGeneratedTables[t].name) != table) continue;
      for (int k = 0; k < l10n::kMessageKeyCount; ++k) {
        const l10n::MessageData& row = l10n::kGeneratedTables[t].rows[k];
        if (row.kind != l10n::MessageKind::Simple || !row.other) continue;
        const QString text = QString::fromUtf8(row.other).trimmed();
        if (!text.isEmpty()) texts.insert(text);
      }
    }
    tables.insert(table, texts);
  }
  return tables[table];
}

const QSet<QString>& catalogueKeys() {
  // Built once, on the first call, from every key in the catalogue.
  static const QSet<QString> keys = [] {
    QSet<QString> out;
    for (int k = 0; k < l10n::kMessageKeyCount; ++k) out.insert(QString::fromUtf8(l10n::kMessageKeys[k]));
    return out;
  }();
  return keys;
}

// A text is reported only if it is absent from `table`, is not an engine name, and is found in
// another table; text found in no table is ignored. For example, while checking "en", a text found
// only in "ru" becomes "\"text\" (ru)". Only the first other table that matches is named.
QStringList foreignTexts(const QStringList& texts, const QString& table) {
  QStringList out;
  const QSet<QString>& own = tableTexts(table);
  // Names from the engine (groups, proxies, their kinds) are outside data, not messages.
  QSet<QString> outside;
  // The engine names come from the store's current app state: every group name, and the name and
  // type of every proxy in each group.
  for (const Group& group : globalState().store().app().groups) {
    outside.insert(QString::fromStdString(group.name));
    for (const Proxy& proxy : group.all) {
      outside.insert(QString::fromStdString(proxy.name));
      outside.insert(QString::fromStdString(proxy.type));
    }
  }
  for (const QString& text : texts) {
    if (own.contains(text) || outside.contains(text)) continue;
    for (const char* other : {"en", "ja", "ru", "zh_CN"}) {
      // Skips the table being checked, so a text is only ever reported against another table.
      if (QLatin1String(other) == table) continue;
      if (tableTexts(QString::fromLatin1(other)).contains(text)) {
        out << QStringLiteral("\"%1\" (%2)").arg(text, QLatin1String(other));
        break;
      }
    }
  }
  // Keeps the first occurrence of each entry, so a text seen many times is reported once.
  out.removeDuplicates();
  return out;
}

void click(QWidget* widget) {
  // The press and release land at the centre of the widget's own rectangle.
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// Returns the first match in depth-first order; nodes that have no widget are skipped even when
// their name matches.
QWidget* findByName(QWidget* root, const QString& name) {
  for (const Node& node : visibleNodes(root)) {
    if (node.widget && node.name == name) return node.widget;
  }
  return nullptr;
}

void closeRoutes() {
  // Pops at most six routes and stops as soon as none is in front; if more than six are stacked,
  // the rest stay open.
  for (int i = 0; i < 6; ++i) {
    QWidget* window = mainWindow();
    // Also what a page opened inside its own area.
    velmora::ui::Route* top = window ? velmora::ui::OverlayHost::frontRoute(window) : nullptr;
    // With no window, `top` is null as well, so the loop ends here.
    if (!top) return;
    top->pop();
    settle(250);
  }
}

// When a named button is missing, `open` fails the test through qFail but returns false, so the
// walk skips the steps that depend on that button and moves on. `atEach` runs after a 400 ms wait,
// with the sheet shown.
void visitSheets(const std::function<void(const QString&)>& atEach) {
  QWidget* window = mainWindow();
  const auto& l = appLocalizations();
  auto open = [&](const QString& name, const QString& where) {
    QWidget* button = findByName(window, name);
    if (!button) {
      QTest::qFail(qPrintable(QStringLiteral("no \"%1\" for %2").arg(name, where)), __FILE__, __LINE__);
      return false;
    }
    click(button);
    settle(400);
    atEach(where);
    return true;
  };
  toPage(PageLabel::dashboard);
  if (open(l.edit(), QStringLiteral("dashboard edit mode"))) {
    // The add sheet is closed only if it opened; the save button is pressed afterwards, whether or
    // not it did, to leave edit mode.
    if (open(l.add(), QStringLiteral("add tiles sheet"))) closeRoutes();
    // If no save button is found, nothing is pressed and the walk continues.
    if (QWidget* save = findByName(window, l.save())) click(save);
    settle(300);
  }
  toPage(PageLabel::proxies);
  if (open(l.more(), QStringLiteral("proxies menu"))) {
    // The settings entry is looked up inside the open menu; closeRoutes runs whether or not it was
    // found, which also closes the menu.
    open(l.settings(), QStringLiteral("proxies settings sheet"));
    closeRoutes();
  }
  toPage(PageLabel::profiles);
  // The add button's accessible name is the spoken join of the "add" and "profile" messages.
  if (open(l10n::spokenJoin(l.add(), l.profile()), QStringLiteral("add profile sheet"))) closeRoutes();
  if (open(l.profilesSort(), QStringLiteral("profiles sort sheet"))) closeRoutes();
}

QString screenshot(QWidget* window, const QString& name) {
  // The directory is taken from VELMORA_BINARY_DIR, or the current directory when that variable is
  // unset.
  const QString dir =
      qEnvironmentVariable("VELMORA_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
  // The result of save is not checked; the path is returned either way.
  window->grab().save(path);
  return path;
}

}  // namespace walks
