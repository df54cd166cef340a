// The keyboard in the running program, on the dashboard, proxies and profiles pages: Tab visits
// the controls of a page in one run, in reading order, with one stop per exclusive choice, and
// Shift+Tab goes back the same way; every stop is named and draws a clear focus ring; Enter
// and Space press; arrow keys move a choice and, in edit mode, a tile; focus comes back to the
// control that opened a dialog, a menu or a sheet once it closes.

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "l10n/l10n.h"
#include "program_run.h"
#include "providers/global_state.h"
#include "views/proxies/group_tab_bar.h"
#include "views/proxies/page_slide.h"
#include "views/proxies/proxies_tab_view.h"
#include "walk_support.h"
#include "widgets/list_item.h"
#include "widgets/motion.h"
#include "widgets/navigation_destination.h"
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
  return window && velmora::ui::OverlayHost::frontRoute(window);
}

// Keys go to the active window's focus widget. The offscreen platform activates a window only
// when asked, and drops the activation now and then while pages change although no other
// window takes it (a desktop keeps it): the walk makes the window active before each key.
void activate() {
  QWidget* window = mainWindow();
  if (!window || QApplication::activeWindow() == window) return;
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window));
}

// Focus on `w` as Tab gives it.
void focusOn(QWidget* w) {
  activate();
  w->setFocus(Qt::TabFocusReason);
  settle(30);
}

// A key pressed where the keyboard is: on the focused control (the window when none is).
void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int ms = 250) {
  activate();
  QWidget* target = QApplication::focusWidget();
  if (!target) target = mainWindow();
  QTest::keyClick(target, Qt::Key(k), modifiers);
  settle(ms);
}

// The navigation item's name: the page's title.
QString navigationLabel(PageLabel label) {
  const auto name = enumName(label);
  return appLocalizations().byName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

// The rail's (or the bottom bar's) item of a page.
QWidget* navigationItem(PageLabel label) {
  for (auto* item : mainWindow()->findChildren<velmora::ui::NavigationDestination*>())
    if (item->isVisible() && item->accessibleName() == navigationLabel(label)) return item;
  return nullptr;
}

QString describe(const QWidget* w) {
  if (!w) return QStringLiteral("nothing");
  return QStringLiteral("%1 \"%2\"")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName());
}

// Tab after Tab from the focused control until the focus comes back: the window's whole cycle.
QList<QWidget*> tabCycle() {
  QList<QWidget*> cycle;
  for (int i = 0; i < 400; ++i) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || cycle.contains(focus)) break;
    cycle << focus;
    key(Qt::Key_Tab, Qt::NoModifier, 20);
  }
  return cycle;
}

// The window's picture of `w` and a few pixels around it (rings may be drawn just outside).
QImage picture(QWidget* w) {
  QWidget* window = w->window();
  const QRect r = QRect(w->mapTo(window, QPoint()), w->size()).adjusted(-4, -4, 4, 4) & window->rect();
  return window->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ clearly between two pictures of one place (a colour channel by 64 or more
// of 255: a faint tint does not count).
int clearlyChanged(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
      if (d >= 64) ++changed;
    }
  }
  return changed;
}

}  // namespace

class KeyboardWalk : public QObject {
  Q_OBJECT

  // Focus on `opener`, `press` opens something above the page; Escape closes it and the focus
  // is back on the opener.
  void checkFocusReturn(QWidget* opener, int press, const QString& where) {
    QVERIFY2(opener, qPrintable(where + QStringLiteral(": no opener")));
    focusOn(opener);
    QCOMPARE(QApplication::focusWidget(), opener);
    key(press, Qt::NoModifier, 500);
    QVERIFY2(routeOpen() || QApplication::activePopupWidget(),
             qPrintable(where + QStringLiteral(": nothing opened")));
    QVERIFY2(QApplication::focusWidget() != opener,
             qPrintable(where + QStringLiteral(": the focus stayed on the opener")));
    key(Qt::Key_Escape, Qt::NoModifier, 500);
    QVERIFY2(!routeOpen() && !QApplication::activePopupWidget(),
             qPrintable(where + QStringLiteral(": Escape left it open")));
    QVERIFY2(QApplication::focusWidget() == opener,
             qPrintable(where + QStringLiteral(": focus went to ") + describe(QApplication::focusWidget())));
  }

 private slots:
  void init() {
    closeRoutes();
    QVERIFY(mainWindow());
    activate();
  }

  void tabOrder_data() {
    QTest::addColumn<PageLabel>("label");
    QTest::newRow("dashboard") << PageLabel::dashboard;
    QTest::newRow("proxies") << PageLabel::proxies;
    QTest::newRow("profiles") << PageLabel::profiles;
  }
  void tabOrder() {
    QFETCH(PageLabel, label);
    const QString where = QString::fromLatin1(QTest::currentDataTag());
    toPage(label);
    QWidget* page = currentPage();
    QVERIFY2(page, qPrintable(where));
    // From the page's own navigation item, once round the window.
    QWidget* item = navigationItem(label);
    QVERIFY2(item, qPrintable(where + QStringLiteral(": no navigation item")));
    focusOn(item);
    const QList<QWidget*> cycle = tabCycle();
    QVERIFY2(cycle.size() > 3, qPrintable(where + QStringLiteral(": Tab goes nowhere")));
    QVERIFY2(cycle.contains(item), qPrintable(where + QStringLiteral(": the navigation item is no stop")));

    QStringList faults;
    QList<QWidget*> stops;
    int runs = 0;
    for (int i = 0; i < cycle.size(); ++i) {
      const bool in = page->isAncestorOf(cycle[i]);
      if (in) stops << cycle[i];
      if (in && !page->isAncestorOf(cycle[(i + cycle.size() - 1) % cycle.size()])) ++runs;
    }
    QVERIFY2(stops.size() >= 2, qPrintable(where + QStringLiteral(": fewer than two stops on the page")));
    if (runs != 1) faults << QStringLiteral("Tab enters the page %1 times in one round").arg(runs);

    for (int i = 0; i < stops.size(); ++i) {
      QWidget* w = stops[i];
      if (w->accessibleName().isEmpty() && !w->inherits("QLineEdit"))
        faults << QStringLiteral("unnamed stop ") + describe(w);
      if (i == 0) continue;
      const QRect prev(stops[i - 1]->mapTo(page, QPoint()), stops[i - 1]->size());
      const QRect cur(w->mapTo(page, QPoint()), w->size());
      if (cur.bottom() < prev.top() && cur.left() <= prev.right())
        faults
            << QStringLiteral("%1 comes after %2 but lies above it").arg(describe(w), describe(stops[i - 1]));
    }
    // One stop per exclusive choice.
    QHash<const QObject*, int> perGroup;
    for (QWidget* w : stops)
      if (auto* row = qobject_cast<ListItem*>(w))
        if (auto* d = std::get_if<velmora::ui::RadioDelegate>(&row->delegate()); d && d->group)
          if (++perGroup[d->group.data()] == 2)
            faults << QStringLiteral("two stops in one choice: ") + describe(w);

    // Shift+Tab goes back over the same stops.
    focusOn(stops.last());
    for (int i = int(stops.size()) - 2; i >= 0; --i) {
      key(Qt::Key_Tab, Qt::ShiftModifier, 20);
      if (QApplication::focusWidget() != stops[i]) {
        faults << QStringLiteral("Shift+Tab went to %1 instead of %2")
                      .arg(describe(QApplication::focusWidget()), describe(stops[i]));
        break;
      }
    }

    // Each stop focused from the keyboard draws a ring that stands out: at least a line along
    // each side of the control changes clearly.
    for (QWidget* w : stops) {
      focusOn(w);
      const QImage focused = picture(w);
      // The page with its last stop (its floating button) in focus, to look at.
      if (w == stops.last()) screenshot(mainWindow(), QStringLiteral("keyboard_walk_") + where);
      mainWindow()->setFocus(Qt::OtherFocusReason);
      w->clearFocus();
      settle(30);
      const QImage plain = picture(w);
      const int changed = clearlyChanged(focused, plain);
      const int needed = std::min(w->width(), w->height());
      if (changed < needed)
        faults << QStringLiteral("faint or no focus ring on %1 (%2 clear pixels, %3 needed)")
                      .arg(describe(w))
                      .arg(changed)
                      .arg(needed);
    }
    if (!faults.isEmpty()) QFAIL(qPrintable(where + QStringLiteral(":\n") + faults.join(QLatin1Char('\n'))));
  }

  // Enter and Space both press: navigation items, and the rows of a choice.
  void enterAndSpacePress() {
    toPage(PageLabel::dashboard);
    const struct {
      PageLabel page;
      int key;
    } presses[] = {{PageLabel::proxies, Qt::Key_Return},
                   {PageLabel::profiles, Qt::Key_Space},
                   {PageLabel::dashboard, Qt::Key_Enter}};
    for (const auto& press : presses) {
      QWidget* item = navigationItem(press.page);
      QVERIFY(item);
      focusOn(item);
      key(press.key);
      QCOMPARE(globalState().store().app().pageLabel, press.page);
    }
    // The outbound-mode rows: Enter on one row, Space on another, each chooses its mode.
    QList<ListItem*> rows;
    for (ListItem* row : currentPage()->findChildren<ListItem*>())
      if (row->isVisible() && row->objectName().startsWith(QLatin1String("modeRow_"))) rows << row;
    QVERIFY2(rows.size() >= 2, "no mode rows on the dashboard");
    const Mode before = globalState().store().config().patchClashConfig.mode;
    for (int k : {Qt::Key_Return, Qt::Key_Space}) {
      ListItem* other = nullptr;
      for (ListItem* row : rows)
        if (!row->accessibleChecked().value_or(false)) other = row;
      QVERIFY(other);
      focusOn(other);
      const Mode was = globalState().store().config().patchClashConfig.mode;
      key(k, Qt::NoModifier, 400);
      QVERIFY2(globalState().store().config().patchClashConfig.mode != was,
               qPrintable(QStringLiteral("key %1 chose nothing").arg(k)));
      QVERIFY(other->accessibleChecked().value_or(false));
    }
    for (ListItem* row : rows)
      if (row->objectName() == QStringLiteral("modeRow_") + QString::fromLatin1(enumName(before).data()))
        row->click();
    settle(300);
    QCOMPARE(globalState().store().config().patchClashConfig.mode, before);
  }

  // In the outbound-mode tile the arrows move the choice and the focus with it, and back.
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
    focusOn(chosen);
    key(Qt::Key_Down, Qt::NoModifier, 400);
    const Mode after = globalState().store().config().patchClashConfig.mode;
    QVERIFY2(after != before, "Down did not move the choice");
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus && focus != chosen);
    QVERIFY(qobject_cast<ListItem*>(focus) &&
            static_cast<ListItem*>(focus)->accessibleChecked().value_or(false));
    QCOMPARE(focus->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    key(Qt::Key_Up, Qt::NoModifier, 400);
    QCOMPARE(globalState().store().config().patchClashConfig.mode, before);
    QCOMPARE(QApplication::focusWidget(), chosen);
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
    focusOn(edit);
    key(Qt::Key_Return, Qt::NoModifier, 400);
    auto* grid = currentPage()->findChild<velmora::ui::SuperGrid*>();
    QVERIFY(grid);
    QVERIFY(grid->children().size() >= 2);
    QWidget* first = grid->children().front().child;
    QWidget* handle = grid->tileHandle(first);
    QVERIFY(handle);
    QVERIFY(!handle->accessibleName().isEmpty());
    QCOMPARE(handle->accessibleName(), first->accessibleName());
    focusOn(handle);
    key(Qt::Key_Right, Qt::NoModifier, 400);
    QCOMPARE(grid->children()[1].child, first);
    QCOMPARE(QApplication::focusWidget(), handle);
    QWidget* save = findByName(window, l.save());
    QVERIFY(save);
    focusOn(save);
    key(Qt::Key_Space, Qt::NoModifier, 600);
    const auto after = globalState().store().config().appSetting.dashboardWidgets;
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after[0], before[1]);
    QCOMPARE(after[1], before[0]);
  }

  // On the proxies page of a narrow window, End on the group tabs picks the last one, out of the
  // row's view: the row scrolls to it with the tab switch instead of at once.
  void groupTabRowFollowsTheKeys() {
    using namespace velmora::views::proxies;
    toPage(PageLabel::proxies);
    QWidget* window = mainWindow();
    const QSize size = window->size();
    window->resize(360, size.height());
    settle(400);
    auto* tabView = window->findChild<ProxiesTabView*>();
    QVERIFY(tabView && tabView->isVisible());
    GroupTabBar* bar = tabView->tabBar();
    QScrollBar* row = qobject_cast<QScrollArea*>(bar->parentWidget()->parentWidget())->horizontalScrollBar();
    QVERIFY2(row->maximum() > 0, qPrintable(QString("window %1 wide").arg(window->width())));
    focusOn(bar);
    QTest::keyClick(bar, Qt::Key_Home);
    settle(400);
    const int from = row->value();
    {
      velmora::ui::motion::Scope manual(1.0, true);
      QTest::keyClick(bar, Qt::Key_End);
      settle(30);
      QCOMPARE(bar->currentIndex(), bar->count() - 1);
      QCOMPARE(row->value(), from);
      QVariantAnimation* scroll = tabView->tabRowScroll();
      QVERIFY(scroll);
      scroll->setCurrentTime(150);
      if (QVariantAnimation* move = bar->switchAnimation()) move->setCurrentTime(150);
      if (QVariantAnimation* slide = tabView->pageSlide()->animation()) slide->setCurrentTime(150);
      QVERIFY(row->value() > from);
      screenshot(window, QStringLiteral("keyboard_walk_group_tab_row_mid"));
      scroll->setCurrentTime(300);
      if (QVariantAnimation* move = bar->switchAnimation()) move->setCurrentTime(300);
      if (QVariantAnimation* slide = tabView->pageSlide()->animation()) slide->setCurrentTime(300);
    }
    const QRect last = bar->tabRect(bar->count() - 1);
    QVERIFY(bar->parentWidget()->rect().contains(QRect(bar->mapToParent(last.topLeft()), last.size())));
    QTest::keyClick(bar, Qt::Key_Home);
    window->resize(size);
    settle(400);
  }

  void focusComesBack() {
    const auto& l = appLocalizations();
    QWidget* window = mainWindow();
    toPage(PageLabel::dashboard);
    checkFocusReturn(window->findChild<QWidget*>(QStringLiteral("detectionInfoButton")), Qt::Key_Return,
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
