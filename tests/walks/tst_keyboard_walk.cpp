// The keyboard in the running program, on the dashboard, proxies and profiles pages: Tab visits
// the controls of a page in reading order with one stop per exclusive choice, Enter and Space
// press, arrow keys move a choice, and focus comes back to the control that opened a dialog,
// a menu or a sheet once it closes.

#include <QApplication>
#include <QTest>

#include "l10n/l10n.h"
#include "program_run.h"
#include "providers/global_state.h"
#include "walk_support.h"
#include "widgets/list_item.h"
#include "widgets/overlay.h"
#include "widgets/super_grid.h"

using namespace walks;
using velmora::ui::ListItem;

namespace {

QWidget* currentPage() {
  QWidget* window = mainWindow();
  auto* view = window ? window->findChild<QWidget*>(QStringLiteral("homePageView")) : nullptr;
  if (!view) return nullptr;
  for (QObject* child : view->children()) {
    auto* page = qobject_cast<QWidget*>(child);
    if (page && page->isVisible() && page->property("pageLabel").isValid()) return page;
  }
  return nullptr;
}

bool routeOpen() {
  QWidget* window = mainWindow();
  auto* host = window ? window->findChild<velmora::ui::OverlayHost*>() : nullptr;
  return host && host->top();
}

void key(int k) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = mainWindow();
  QTest::keyClick(target, Qt::Key(k));
  settle(250);
}

// The focus stops inside `page`, Tab by Tab from its first control, until the focus leaves.
QList<QWidget*> tabStops(QWidget* page) {
  QList<QWidget*> stops;
  QWidget* first = page->nextInFocusChain();
  while (first && first != page && !(first->focusPolicy() & Qt::TabFocus && first->isVisible()))
    first = first->nextInFocusChain();
  if (!first || !page->isAncestorOf(first)) return stops;
  first->setFocus(Qt::TabFocusReason);
  settle(50);
  for (int i = 0; i < 200; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !page->isAncestorOf(focus) || stops.contains(focus)) break;
    stops << focus;
    QTest::keyClick(focus, Qt::Key_Tab);
    settle(30);
  }
  return stops;
}

QString describe(QWidget* w) {
  return QStringLiteral("%1 \"%2\"")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName());
}

}  // namespace

class KeyboardWalk : public QObject {
  Q_OBJECT

  // Tab goes through the page in reading order: no stop lies above the previous one by more
  // than a row unless it starts a column to its right; every stop is shown and named.
  void checkTabOrder(PageLabel label, const QString& where) {
    toPage(label);
    QWidget* page = currentPage();
    QVERIFY2(page, qPrintable(where));
    const QList<QWidget*> stops = tabStops(page);
    QVERIFY2(stops.size() >= 2, qPrintable(where + QStringLiteral(": fewer than two tab stops")));
    QStringList faults;
    for (int i = 0; i < stops.size(); ++i) {
      QWidget* w = stops[i];
      if (!w->isVisible()) faults << QStringLiteral("hidden stop ") + describe(w);
      if (w->accessibleName().isEmpty() && !w->inherits("QLineEdit") && !w->inherits("QAbstractItemView") &&
          !w->inherits("QAbstractScrollArea"))
        faults << QStringLiteral("unnamed stop ") + describe(w);
      if (i == 0) continue;
      const QRect prev(stops[i - 1]->mapTo(page, QPoint()), stops[i - 1]->size());
      const QRect cur(w->mapTo(page, QPoint()), w->size());
      const bool backUp = cur.bottom() < prev.top();
      const bool newColumn = cur.left() > prev.right();
      if (backUp && !newColumn)
        faults << QStringLiteral("%1 comes after %2 but lies above-left of it")
                      .arg(describe(w), describe(stops[i - 1]));
    }
    // One stop per exclusive choice.
    QHash<const QObject*, int> perGroup;
    for (QWidget* w : stops)
      if (auto* row = qobject_cast<ListItem*>(w))
        if (auto* d = std::get_if<velmora::ui::RadioDelegate>(&row->delegate()); d && d->group)
          if (++perGroup[d->group.data()] == 2)
            faults << QStringLiteral("two tab stops in one choice: ") + describe(w);
    if (!faults.isEmpty()) QFAIL(qPrintable(where + QStringLiteral(":\n") + faults.join(QLatin1Char('\n'))));
  }

  // Focus on `opener`, `press` opens something above the page; Escape closes it and the focus
  // is back on the opener.
  void checkFocusReturn(QWidget* opener, int press, const QString& where) {
    QVERIFY2(opener, qPrintable(where + QStringLiteral(": no opener")));
    opener->setFocus(Qt::TabFocusReason);
    settle(50);
    QCOMPARE(QApplication::focusWidget(), opener);
    key(press);
    settle(300);
    QVERIFY2(routeOpen() || QApplication::activePopupWidget(),
             qPrintable(where + QStringLiteral(": nothing opened")));
    key(Qt::Key_Escape);
    settle(400);
    QVERIFY2(!routeOpen(), qPrintable(where + QStringLiteral(": Escape left it open")));
    QVERIFY2(QApplication::focusWidget() == opener,
             qPrintable(where + QStringLiteral(": focus went to ") +
                        (QApplication::focusWidget() ? describe(QApplication::focusWidget())
                                                     : QStringLiteral("nothing"))));
  }

 private slots:
  void tabOrder_data() {
    QTest::addColumn<PageLabel>("label");
    QTest::newRow("dashboard") << PageLabel::dashboard;
    QTest::newRow("proxies") << PageLabel::proxies;
    QTest::newRow("profiles") << PageLabel::profiles;
  }
  void tabOrder() {
    QFETCH(PageLabel, label);
    checkTabOrder(label, QString::fromLatin1(QTest::currentDataTag()));
  }

  // Enter and Space both press: a navigation item, then a choice row.
  void enterAndSpacePress() {
    toPage(PageLabel::dashboard);
    QWidget* window = mainWindow();
    const auto& l = appLocalizations();
    QWidget* proxies = findByName(window, l.proxies());
    QVERIFY(proxies);
    proxies->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    QCOMPARE(globalState().store().app().pageLabel, PageLabel::proxies);
    QWidget* profiles = findByName(window, l.profiles());
    QVERIFY(profiles);
    profiles->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    QCOMPARE(globalState().store().app().pageLabel, PageLabel::profiles);
    QWidget* dashboard = findByName(window, l.dashboard());
    QVERIFY(dashboard);
    dashboard->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Enter);
    QCOMPARE(globalState().store().app().pageLabel, PageLabel::dashboard);
  }

  // In the outbound-mode tile the arrows move the choice: the mode follows, and back.
  void arrowsMoveTheChoice() {
    toPage(PageLabel::dashboard);
    QWidget* page = currentPage();
    QVERIFY(page);
    ListItem* chosen = nullptr;
    for (ListItem* row : page->findChildren<ListItem*>())
      if (row->isVisible() && row->accessibleChecked().value_or(false) &&
          std::holds_alternative<velmora::ui::RadioDelegate>(row->delegate()))
        chosen = row;
    QVERIFY2(chosen, "no chosen row of a choice on the dashboard");
    const Mode before = globalState().store().config().patchClashConfig.mode;
    chosen->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Down);
    settle(300);
    const Mode after = globalState().store().config().patchClashConfig.mode;
    QVERIFY2(after != before, "Down did not move the choice");
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY(focus != chosen);
    QTest::keyClick(focus, Qt::Key_Up);
    settle(300);
    QCOMPARE(globalState().store().config().patchClashConfig.mode, before);
  }

  // In edit mode a focused tile moves with the arrow keys, and the saved order follows.
  void tilesMoveByKeyboard() {
    toPage(PageLabel::dashboard);
    const auto& l = appLocalizations();
    QWidget* window = mainWindow();
    const auto before = globalState().store().config().appSetting.dashboardWidgets;
    QVERIFY(before.size() >= 2);
    QWidget* edit = findByName(window, l.edit());
    QVERIFY(edit);
    edit->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    settle(300);
    auto* grid = currentPage()->findChild<velmora::ui::SuperGrid*>();
    QVERIFY(grid);
    QWidget* first = grid->children().front().child;
    QWidget* handle = grid->tileHandle(first);
    QVERIFY(handle);
    QCOMPARE(handle->accessibleName(), first->accessibleName());
    QVERIFY(!handle->accessibleName().isEmpty());
    handle->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    QCOMPARE(grid->children()[1].child, first);
    QCOMPARE(QApplication::focusWidget(), handle);
    QWidget* save = findByName(window, l.save());
    QVERIFY(save);
    save->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    settle(300);
    auto after = globalState().store().config().appSetting.dashboardWidgets;
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after[0], before[1]);
    QCOMPARE(after[1], before[0]);
  }

  void focusComesBack() {
    const auto& l = appLocalizations();
    QWidget* window = mainWindow();
    toPage(PageLabel::dashboard);
    checkFocusReturn(findByName(window, l.networkDetection() + QLatin1Char(' ') + l.tip()), Qt::Key_Return,
                     QStringLiteral("dashboard tip"));
    toPage(PageLabel::proxies);
    checkFocusReturn(findByName(window, l.more()), Qt::Key_Space, QStringLiteral("proxies menu"));
    toPage(PageLabel::profiles);
    checkFocusReturn(findByName(window, l.profilesSort()), Qt::Key_Return,
                     QStringLiteral("profiles sort sheet"));
  }
};

int main(int argc, char** argv) {
  KeyboardWalk walk;
  return runInProgram(argc, argv, &walk);
}

#include "tst_keyboard_walk.moc"
