// The popup menu: placement near every edge, entry states, dividers, leaf and sub-menu presses,
// following the anchor, the cross slide, and the screenshot near the bottom-right corner.

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "theme/theme.h"
#include "widget_test_support.h"
#include "widgets/buttons.h"
#include "widgets/cross_slide.h"
#include "widgets/motion.h"
#include "widgets/paint.h"
#include "widgets/popup.h"
#include "widgets/scaffold.h"

using namespace velmora::ui;
using testing::makeWindow;
using testing::settle;

namespace {

// Builds one menu entry; the tests pass an empty action where they expect the entry to be
// disabled, and a non-empty sub list where pressing should open a sub-menu instead of running the
// action.
PopupMenuItemData item(std::string label, std::function<void()> action, std::optional<std::string> icon = {},
                       bool danger = false, std::vector<PopupMenuItemData> sub = {}) {
  PopupMenuItemData d;
  d.label = std::move(label);
  d.onPressed = std::move(action);
  d.icon = std::move(icon);
  d.danger = danger;
  d.subItems = std::move(sub);
  return d;
}

// A root page with an anchor button at `at` (window coordinates) that opens `items`.
struct Anchored {
  // Holds the test window built around the page that owns the box.
  testing::TestWindow w;
  // Owned by the page widget passed as its parent, which makeWindow takes in, so this stays a
  // plain pointer.
  CommonPopupBox* box = nullptr;
};

// The target factory gets the box's Open callback and wires the button's click to it, so a real
// click opens the popup. The menu factory copies `items`, so it stays valid after this function
// returns. The box is moved to `at` and sized to its hint before the window is built.
Anchored anchored(QSize window, QPoint at, std::vector<PopupMenuItemData> items) {
  auto* root = new QWidget;
  Anchored a;
  a.box = new CommonPopupBox(
      [](CommonPopupBox::Open open) {
        auto* b = new IconButton("more_vert");
        QObject::connect(b, &QAbstractButton::clicked, b, [open] { open(QPointF()); });
        return b;
      },
      [items] { return new CommonPopupMenu(items); }, root);
  a.box->move(at);
  a.box->resize(a.box->sizeHint());
  a.w = makeWindow(window, root);
  return a;
}

// The menu widget carries a shadow margin on every side. Shrinking by it on each edge gives the
// visible card, 2m smaller in width and height than the content geometry.
QRect cardRect(PopupRoute* route) {
  const int m = CommonPopupMenu::kShadowMargin;
  return route->content()->geometry().adjusted(m, m, -m, -m);
}

}  // namespace

class TstWidgetsPopup : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { testing::startWidgetTests(); }
  // Each test must finish with no nested event loop still running, so a popup left waiting cannot
  // spill into the next test.
  void cleanup() {
    settle();
    QCOMPARE(testing::nestedLoops(), 0);
  }

  // The area is 1000x800. In open space the expected corner sits 152 left of and 8 above the
  // anchor (500−152=348, 100−8=92). Near the right or bottom it is pulled in to leave 16 px
  // (1000−200−16=784, 800−150−16=634). Near the left or top it is clamped to 0. A popup larger
  // than the area on an axis goes to 0 on that axis.
  void placement_data() {
    QTest::addColumn<QPointF>("anchor");
    QTest::addColumn<QSizeF>("popup");
    QTest::addColumn<QPointF>("expected");
    const QSizeF menu(200, 150);
    QTest::newRow("open area") << QPointF(500, 100) << menu << QPointF(348, 92);
    QTest::newRow("near the right edge") << QPointF(990, 100) << menu << QPointF(784, 92);
    QTest::newRow("near the bottom edge") << QPointF(500, 780) << menu << QPointF(348, 634);
    QTest::newRow("bottom-right corner") << QPointF(995, 795) << menu << QPointF(784, 634);
    QTest::newRow("near the left edge") << QPointF(10, 100) << menu << QPointF(0, 92);
    QTest::newRow("near the top edge") << QPointF(500, 3) << menu << QPointF(348, 0);
    QTest::newRow("wider than the area") << QPointF(500, 100) << QSizeF(1200, 150) << QPointF(0, 92);
    QTest::newRow("taller than the area") << QPointF(500, 100) << QSizeF(200, 900) << QPointF(348, 0);
    QTest::newRow("larger both ways") << QPointF(995, 795) << QSizeF(1200, 900) << QPointF(0, 0);
  }
  void placement() {
    QFETCH(QPointF, anchor);
    QFETCH(QSizeF, popup);
    QFETCH(QPointF, expected);
    QCOMPARE(placePopup(anchor, popup, QSizeF(1000, 800)), expected);
  }

  void openNearEveryEdgeStaysInside_data() {
    QTest::addColumn<QPoint>("at");
    QTest::newRow("top-left") << QPoint(4, 4);
    QTest::newRow("top-right") << QPoint(760, 4);
    QTest::newRow("bottom-left") << QPoint(4, 556);
    QTest::newRow("bottom-right") << QPoint(760, 556);
  }
  // Opens through a real click on the anchor button, not box->open(). QRect::right() and bottom()
  // are inclusive, hence the +1 before checking the 16 px margin on the far edges.
  void openNearEveryEdgeStaysInside() {
    QFETCH(QPoint, at);
    auto a = anchored(QSize(800, 600), at, {item("Edit", [] {}), item("Delete", [] {})});
    static_cast<QAbstractButton*>(a.box->target())->click();
    settle();
    QVERIFY(a.box->isOpen());
    const QRect card = cardRect(a.box->route());
    QVERIFY(card.left() >= 0 && card.top() >= 0);
    QVERIFY2(card.right() + 1 <= 800 - 16 && card.bottom() + 1 <= 600 - 16,
             qPrintable(QStringLiteral("%1,%2").arg(card.right()).arg(card.bottom())));
  }

  // Covers four combinations of action or no action and danger or not. An entry without an action
  // is disabled and drawn at alpha 77. Danger entries swap to the error pair, and a disabled
  // danger entry keeps onError's colour but at that same alpha.
  void entryStates() {
    auto a = anchored(QSize(800, 600), QPoint(300, 100),
                      {item(
                           "Plain", [] {}, "edit"),
                       item("Unavailable", {}),
                       item(
                           "Delete", [] {}, "delete", true),
                       item("Cannot delete", {}, std::nullopt, true)});
    a.box->open();
    settle();
    auto* menu = static_cast<CommonPopupMenu*>(a.box->route()->content());
    const auto items = menu->list()->items();
    QCOMPARE(items.size(), 4);
    const auto s = velmora::theme::colorScheme(menu);
    QVERIFY(items[0]->isEnabled());
    QCOMPARE(items[0]->foreground(), s.onSurface);
    QCOMPARE(items[0]->background(), s.surfaceContainer);
    QVERIFY(!items[1]->isEnabled());
    QCOMPARE(items[1]->foreground().alpha(), 77);
    QCOMPARE(items[2]->foreground(), s.onError);
    QCOMPARE(items[2]->background(), s.error);
    QCOMPARE(items[3]->foreground().rgb(), s.onError.rgb());
    QCOMPARE(items[3]->foreground().alpha(), 77);
    // A disabled entry cannot be pressed: the popup stays.
    QTest::mouseClick(items[1], Qt::LeftButton);
    settle();
    QVERIFY(a.box->isOpen());
    // Every entry is at least 200 px wide, whatever its label.
    for (auto* it : items) QVERIFY(it->width() >= 200);
  }

  void entryTextFollowsTheTextScale_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1.0") << 1.0 << 15;
    QTest::newRow("1.4") << 1.4 << 21;
  }
  // At scale 1.0 the body font is 15 px, and at 1.4 it is 21 px (15×1.4). The expected width is 16
  // + text advance + 64, never below 200. The short label always lands on the 200 floor.
  void entryTextFollowsTheTextScale() {
    QFETCH(double, scale);
    QFETCH(int, pixels);
    auto& theme = testing::useTheme(false);
    auto settings = theme.settings();
    settings.textScaleEnabled = true;
    settings.textScale = scale;
    theme.setSettings(settings);
    PopupMenuItem a(item("Short", [] {}));
    PopupMenuItem b(item("A much longer entry label", [] {}));
    QFont f = velmora::ui::textFont(velmora::theme::TextRole::bodyMedium);
    f.setPixelSize(pixels);
    QCOMPARE(
        b.sizeHint().width(),
        std::max(200,
                 16 + QFontMetrics(f).horizontalAdvance(QStringLiteral("A much longer entry label")) + 64));
    QCOMPARE(a.sizeHint().width(), 200);
    // Turns scaling back off so later tests measure unscaled text.
    settings.textScaleEnabled = false;
    theme.setSettings(settings);
  }

  void dividersBetweenEntries_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("dividers");
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("three") << 3 << 2;
  }
  // Dividers go between entries only, so n entries give n−1 dividers: 1 gives 0 and 3 gives 2.
  void dividersBetweenEntries() {
    QFETCH(int, count);
    QFETCH(int, dividers);
    std::vector<PopupMenuItemData> items;
    for (int i = 0; i < count; ++i) items.push_back(item("Entry " + std::to_string(i), [] {}));
    CommonPopupMenu menu(items);
    int n = 0;
    for (auto* it : menu.list()->items()) n += it->hasDivider() ? 1 : 0;
    QCOMPARE(n, dividers);
  }

  void leafClosesThenRuns() {
    bool closingFirst = false;
    int runs = 0;
    // The action needs the box, but `a` does not exist yet when the entry is built. The lambda
    // captures `self` by reference and reads it only at press time, after it is set below.
    Anchored* self = nullptr;
    auto a = anchored(QSize(800, 600), QPoint(300, 100), {item("Run", [&] {
                        ++runs;
                        // If the route is already gone or popping when the action runs, the close
                        // started before the action.
                        closingFirst = self->box->route() == nullptr || self->box->route()->isPopping();
                      })});
    self = &a;
    a.box->open();
    settle();
    auto* menu = static_cast<CommonPopupMenu*>(a.box->route()->content());
    QTest::mouseClick(menu->list()->items().first(), Qt::LeftButton);
    settle();
    QCOMPARE(runs, 1);
    QVERIFY(closingFirst);
    QVERIFY(!a.box->isOpen());
  }

  // Pressing an entry that has sub items must not run its own action. Instead the list slides to
  // its second child, which shows the sub-menu with a titled back button. Back slides to the first
  // child again.
  void subMenuOpensInPlaceAndGoesBack() {
    int parentRuns = 0, leafRuns = 0;
    auto a = anchored(QSize(800, 600), QPoint(300, 100),
                      {item("Sort", [&] { ++parentRuns; }, "sort", false,
                            {item("By name", [&] { ++leafRuns; }), item("By delay", [&] { ++leafRuns; })}),
                       item("Other", [] {})});
    a.box->open();
    settle();
    auto* list = static_cast<CommonPopupMenu*>(a.box->route()->content())->list();
    QTest::mouseClick(list->items().first(), Qt::LeftButton);
    settle();
    QVERIFY(a.box->isOpen());
    QCOMPARE(parentRuns, 0);
    QVERIFY(list->showsSubMenu());
    QCOMPARE(list->subMenuTitle(), QStringLiteral("Sort"));
    QCOMPARE(list->subMenu()->items().size(), 2);
    QCOMPARE(list->slide()->topChild(), list->slide()->second());
    QCOMPARE(list->subMenuBack()->accessibleName(), QStringLiteral("Back"));
    list->subMenuBack()->click();
    settle();
    QVERIFY(!list->showsSubMenu());
    QCOMPARE(list->slide()->topChild(), list->slide()->first());
    QVERIFY(list->subMenu());  // kept while it slides away
    // A sub-entry closes the whole popup and runs.
    list->openSubMenu(list->items().first()->data());
    settle();
    QTest::mouseClick(list->subMenu()->items().last(), Qt::LeftButton);
    settle();
    QCOMPARE(leafRuns, 1);
    QCOMPARE(parentRuns, 0);
    QVERIFY(!a.box->isOpen());
  }

  // Time is set by hand on the slide's animation. Halfway through, at 125 of 250 ms, the value is
  // 0.5 and neither child is shown as a widget. At the end only the second child is visible.
  void crossSlideFrames() {
    auto* first = new QLabel(QStringLiteral("first"));
    auto* second = new QLabel(QStringLiteral("second, longer"));
    AnimatedCrossSlide slide(first, second);
    slide.resize(slide.sizeHint());
    slide.show();
    motion::Scope manual(1.0, true);
    slide.setState(CrossSlideState::showSecond);
    QCOMPARE(slide.animation()->duration(), 250);
    slide.animation()->setCurrentTime(125);
    QCOMPARE(slide.value(), 0.5);
    QVERIFY(!first->isVisible() && !second->isVisible());
    slide.animation()->setCurrentTime(250);
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
  }

  // This target factory ignores Open, so the popup is opened through box->open(). The layout pins
  // the box top-right, so widening the window by 200 must move the anchor right by exactly 200.
  void popupFollowsItsAnchorOnResize() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    auto* box = new CommonPopupBox([](CommonPopupBox::Open) { return new IconButton("more_vert"); },
                                   [] { return new CommonPopupMenu({item("One", [] {})}); });
    layout->addWidget(box, 0, Qt::AlignRight | Qt::AlignTop);
    auto w = makeWindow(QSize(800, 600), root);
    box->open();
    settle();
    const QPointF before = box->route()->anchor();
    w.window->resize(1000, 600);
    settle();
    const QPointF after = box->route()->anchor();
    QCOMPARE(after.x() - before.x(), 200.0);
    QVERIFY(cardRect(box->route()).right() + 1 <= 1000 - 16);
    // The anchor moves inside the page: the popup follows after the layout.
    layout->setContentsMargins(0, 100, 0, 0);
    settle();
    QVERIFY(box->route()->anchor().y() > after.y());
    QCOMPARE(box->route()->anchor(), QPointF(box->target()->mapTo(w.navigator, QPoint(0, 0))));
  }

  void screenshotNearBottomRightWithSubMenu() {
    auto* page = new CommonScaffold;
    page->setTitle(QStringLiteral("Profiles"));
    // The anchor sits near the bottom-right of an 800x600 window. The first screenshot is taken
    // right after open() without settling. The second is taken once the "Sort" sub-menu (index 1)
    // has opened. The card must still keep the 16 px edge margin.
    auto a = anchored(QSize(800, 600), QPoint(752, 548),
                      {item(
                           "Edit", [] {}, "edit"),
                       item("Sort", [] {}, "sort", false,
                            {item("By name", [] {}), item("By delay", [] {}), item("Default", [] {})}),
                       item("Unavailable", {}, "block"),
                       item(
                           "Delete", [] {}, "delete", true)});
    a.box->open();
    testing::saveScreenshot(a.w.window.get(), QStringLiteral("widgets_popup_bottom_right"));
    auto* list = static_cast<CommonPopupMenu*>(a.box->route()->content())->list();
    list->openSubMenu(list->items()[1]->data());
    settle();
    testing::saveScreenshot(a.w.window.get(), QStringLiteral("widgets_popup_bottom_right_submenu"));
    const QRect card = cardRect(a.box->route());
    QVERIFY(card.right() + 1 <= 800 - 16 && card.bottom() + 1 <= 600 - 16);
    delete page;
  }
};

QTEST_MAIN(TstWidgetsPopup)
#include "tst_widgets_popup.moc"
