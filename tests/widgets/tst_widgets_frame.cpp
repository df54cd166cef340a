// The page frame (actions, search mode, keyword chips), sheets and the dialog frame, with the
// screenshots of each.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widget_test_support.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/color_transition.h"
#include "widgets/dialog.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/pop_scope.h"
#include "widgets/scaffold.h"
#include "widgets/sheet.h"
#include "widgets/window_header.h"

using namespace velmora::ui;
using testing::makeWindow;
using testing::settle;

namespace {

// A body of list rows, for screenshots.
QWidget* rows(int count, const QString& prefix) {
  // Each row is a label reading the prefix and a number from 1, at least 48 px tall. rows(3,
  // "Row") gives "Row 1" to "Row 3". The final stretch keeps the rows at the top when the body is
  // taller than they need.
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(16, 8, 16, 8);
  layout->setSpacing(0);
  for (int i = 0; i < count; ++i) {
    auto* row = new QLabel(prefix + QStringLiteral(" %1").arg(i + 1));
    row->setMinimumHeight(48);
    layout->addWidget(row);
  }
  layout->addStretch(1);
  return body;
}

// A floating action button look-alike: primary container, radius 16.
class Fab : public QWidget {
 public:
  // The 56 by 56 square leaves a 24 px icon centred in a 16 px radius shape. scaffoldScreenshots
  // checks where the scaffold puts it.
  Fab() { setFixedSize(56, 56); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The scheme is read on every paint, so a change of theme shows on the next repaint.
    const auto s = velmora::theme::colorScheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s.primaryContainer);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    velmora::theme::drawIcon(p, QRectF(rect()), "add", s.onPrimaryContainer, 24);
  }
};

// Stripes of one pixel, black and white, to see whether a blur ran.
class Stripes : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Even columns are black and odd ones white, so any two neighbouring columns differ fully. A
    // blur averages them towards grey, while a plain dim keeps them far apart.
    for (int x = 0; x < width(); ++x) p.fillRect(x, 0, 1, height(), x % 2 ? Qt::white : Qt::black);
  }
};

// Black on the left half, the scheme's surface on the right, at whatever width it has now.
class Halves : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(0, 0, width() / 2, height(), Qt::black);
    // The right half takes width() - width() / 2 so an odd width leaves no column unpainted. At
    // 1000 the black half is x 0 to 499; at 1400 it is 0 to 699.
    p.fillRect(width() / 2, 0, width() - width() / 2, height(), velmora::theme::colorScheme(this).surface);
  }
};

// The page has two icon actions and six rows. Its onSearch appends every reported text to the
// given list, so the list must outlive the page. autoAdd is passed through as autoAddSearch, which
// decides whether a search button appears.
CommonScaffold* searchPage(QStringList* searches, bool autoAdd = true) {
  auto* page = new CommonScaffold;
  page->setTitle(QStringLiteral("Connections"));
  page->setActions({new IconButton("sort"), new IconButton("more_vert")});
  page->setBody(rows(6, QStringLiteral("Connection")));
  AppBarSearchState state;
  state.autoAddSearch = autoAdd;
  // The lambda captures the pointer, not the list, so callers can compare the list after the page
  // reports.
  state.onSearch = [searches](const std::string& text) { searches->append(QString::fromStdString(text)); };
  page->setSearchState(state);
  return page;
}

// A search button that exists but is hidden counts as absent. That lets tests use a null result
// for "no way to open search".
QAbstractButton* searchButton(CommonScaffold* s) {
  auto* b = s->findChild<QAbstractButton*>(QStringLiteral("velmoraSearchOpen"));
  return b && b->isVisible() ? b : nullptr;
}

// Unlike searchButton, this returns the close button whether or not it is visible.
QAbstractButton* closeButton(CommonScaffold* s) {
  return s->findChild<QAbstractButton*>(QStringLiteral("velmoraSearchClose"));
}

}  // namespace

// Each slot builds its own window through makeWindow. The cleanup slot restores shared state after
// every slot.
class TstWidgetsFrame : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { testing::startWidgetTests(); }
  // This runs after each test. It returns to the light theme, clears the view-mode source and lets
  // pending events run. It then fails the test if a nested event loop is still open, for example
  // one left behind by an unclosed modal route.
  void cleanup() {
    testing::useTheme(false);
    setViewModeSource({});
    settle();
    QCOMPARE(testing::nestedLoops(), 0);
  }

  // ---- page frame

  void genActionsGaps_data() {
    // Each row gives the number of actions, the spacing between them, and the expected widths of
    // the gap widgets in output order.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("space");
    QTest::addColumn<QList<int>>("gaps");
    // Three actions with space 4 come out as action, gap 4, action, gap 4, action, gap 8. Gaps
    // between actions take the spacing, and the trailing gap is 8 whatever the spacing.
    QTest::newRow("three, default") << 3 << 4 << QList<int>{4, 4, 8};
    QTest::newRow("three, space 12") << 3 << 12 << QList<int>{12, 12, 8};
    QTest::newRow("one") << 1 << 4 << QList<int>{8};
    // Even with no actions the output holds one trailing gap of 8.
    QTest::newRow("empty") << 0 << 4 << QList<int>{8};
  }
  void genActionsGaps() {
    QFETCH(int, count);
    QFETCH(int, space);
    QFETCH(QList<int>, gaps);
    QList<QWidget*> actions;
    for (int i = 0; i < count; ++i) actions.append(new QWidget);
    const QList<QWidget*> out = genActions(actions, space);
    // Every gap is counted in gaps, so this size check also proves no action was dropped or
    // duplicated.
    QCOMPARE(out.size(), count + gaps.size());
    QList<int> widths;
    int action = 0;
    for (int i = 0; i < out.size(); ++i) {
      // Gaps are collected by width in order. Every other entry must be the next original action,
      // so the actions keep their order.
      if (isActionGap(out[i]))
        widths.append(out[i]->width());
      else
        QCOMPARE(out[i], actions[action++]);
    }
    QCOMPARE(widths, gaps);
    QVERIFY(isActionGap(out.last()));
    // Neither actions nor gaps have a parent here, so deleting the whole output frees both.
    qDeleteAll(out);
  }

  void appBarIsFixedHeight() {
    // The list is allocated and never freed within this test; it only has to outlive the page's
    // callback.
    auto w = makeWindow(QSize(600, 400), searchPage(new QStringList));
    auto* page = static_cast<CommonScaffold*>(w.root);
    QCOMPARE(page->ownAppBar()->height(), 56);
    QVERIFY(page->ownAppBar()->leadingWidget() == nullptr);  // the root page cannot be left
  }

  // The search button enters search mode. In search mode the app bar gets a leading back arrow
  // even on the root page, which otherwise has none.
  void searchModeEntryAndExit() {
    QStringList searches;
    auto w = makeWindow(QSize(800, 600), searchPage(&searches));
    auto* page = static_cast<CommonScaffold*>(w.root);
    QVERIFY(searchButton(page));
    QVERIFY(!page->isSearching());
    searchButton(page)->click();
    QVERIFY(page->isSearching());
    QVERIFY(page->searchInput()->isVisible());
    QCOMPARE(page->searchInput()->placeholderText(), QStringLiteral("Search"));
    // A screen reader names the field (a placeholder is only its description).
    QCOMPARE(QAccessible::queryAccessibleInterface(page->searchInput())->text(QAccessible::Name),
             QStringLiteral("Search"));
    QVERIFY(page->ownAppBar()->leadingWidget());
    QTest::keyClicks(page->searchInput(), QStringLiteral("abc"));
    // onSearch runs on each keystroke with the whole text so far, not only once at the end.
    QCOMPARE(searches, (QStringList{"a", "ab", "abc"}));
    // The cross empties a non-empty input and stays; a second press leaves quietly.
    closeButton(page)->click();
    QVERIFY(page->isSearching());
    QCOMPARE(page->searchInput()->text(), QString());
    QCOMPARE(searches.last(), QString());
    // The count is saved so the next two exits can prove they added no report.
    const int reported = int(searches.size());
    closeButton(page)->click();
    QVERIFY(!page->isSearching());
    QCOMPARE(searches.size(), reported);
    // Leaving outside search mode reports nothing.
    page->handleExitSearching();
    QCOMPARE(searches.size(), reported);
    // The back arrow clears the input and reports the empty text.
    searchButton(page)->click();
    QTest::keyClicks(page->searchInput(), QStringLiteral("x"));
    static_cast<QAbstractButton*>(page->ownAppBar()->leadingWidget())->click();
    QVERIFY(!page->isSearching());
    QCOMPARE(searches.last(), QString());
    QCOMPARE(page->searchInput()->text(), QString());
    // After leaving search the root page again has no leading widget, so the arrow belongs to
    // search mode alone.
    QVERIFY(!page->ownAppBar()->leadingWidget());
  }

  void noSearchButtonWithoutAutoAdd() {
    QStringList searches;
    auto w = makeWindow(QSize(800, 600), searchPage(&searches, false));
    auto* page = static_cast<CommonScaffold*>(w.root);
    QVERIFY(!searchButton(page));
    // With autoAddSearch off, only the two page actions and their gaps remain: sort, gap 4, more,
    // trailing gap 8.
    QCOMPARE(page->ownAppBar()->actionWidgets().size(), 2 + 2);  // sort, gap, more, gap 8
  }

  void newOptionsEndARunningSearchAndKeepTheText() {
    QStringList searches;
    auto w = makeWindow(QSize(800, 600), searchPage(&searches));
    auto* page = static_cast<CommonScaffold*>(w.root);
    searchButton(page)->click();
    QTest::keyClicks(page->searchInput(), QStringLiteral("kept"));
    // Equal options keep the search; different ones (without a query) end it.
    AppBarSearchState same;
    same.onSearch = [&](const std::string&) {};
    page->setSearchState(same);
    QVERIFY(page->isSearching());
    AppBarSearchState other = same;
    other.autoAddSearch = false;
    // Turning autoAddSearch off both ends search and removes the button.
    page->setSearchState(other);
    QVERIFY(!page->isSearching());
    QVERIFY(!searchButton(page));
    page->setSearchState(same);
    searchButton(page)->click();
    // Leaving search through new options keeps the typed text, whereas the back arrow clears it.
    QCOMPARE(page->searchInput()->text(), QStringLiteral("kept"));
  }

  void searchBlocksCloseAndBackLeavesSearchFirst() {
    QStringList searches;
    auto w = makeWindow(QSize(800, 600));
    auto* page = searchPage(&searches);
    int done = 0;
    // The callback counts route completions, so done tells whether back popped the page or only
    // left search.
    Navigator::push(w.root, page, [&](RouteResult) { ++done; });
    settle();
    QVERIFY(page->ownAppBar()->leadingWidget());  // implied back button inside a route
    searchButton(page)->click();
    settle();
    // Search mode holds a system back block for as long as it lasts.
    QVERIFY(SystemBackBlock::isBlocked());
    int closes = 0;
    back::setRootHandler([&] { ++closes; });
    // While blocked, a close request on the window never reaches the root handler.
    back::requestClose(w.window.get());
    QCOMPARE(closes, 0);
    // The first back only leaves search: the route stays (done 0) and the block is released.
    back::request(w.window.get());
    settle();
    QVERIFY(!page->isSearching());
    QCOMPARE(done, 0);
    QVERIFY(!SystemBackBlock::isBlocked());
    // The second back, with search over, pops the route and runs its callback once.
    back::request(w.window.get());
    settle();
    QCOMPARE(done, 1);
    // The root handler is shared across tests, so it is cleared here.
    back::setRootHandler({});
  }

  void keywordChips() {
    auto w = makeWindow(QSize(800, 600), searchPage(new QStringList));
    auto* page = static_cast<CommonScaffold*>(w.root);
    QList<QStringList> reports;
    // Setting the callback leads, once events settle, to a single report of the current, empty
    // list.
    page->setOnKeywordsUpdate([&](const QStringList& list) { reports.append(list); });
    settle();
    QCOMPARE(reports, QList<QStringList>{QStringList()});
    QVERIFY(!page->keywordArea()->isVisible());
    page->addKeyword(QStringLiteral("google.com"));
    page->addKeyword(QStringLiteral("DIRECT"));
    // Adding a keyword that is already present changes nothing, and the first-seen order stays.
    page->addKeyword(QStringLiteral("google.com"));
    settle();
    QCOMPARE(page->keywords(), (QStringList{"google.com", "DIRECT"}));
    QCOMPARE(page->keywordChips().size(), 2);
    QVERIFY(page->keywordArea()->isVisible());
    QCOMPARE(reports.last(), (QStringList{"google.com", "DIRECT"}));
    KeywordChip* chip = page->keywordChips().first();
    // A click counts only inside the chip's delete area, so the test aims at its centre.
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->deleteRect().center());
    settle();
    QCOMPARE(page->keywords(), QStringList{"DIRECT"});
    QCOMPARE(reports.last(), QStringList{"DIRECT"});
    // Deleting a keyword that is not present leaves the list and reports as they are.
    page->deleteKeyword(QStringLiteral("absent"));
    QCOMPARE(page->keywords(), QStringList{"DIRECT"});
    // of() walks up from any descendant, here the body, to its scaffold.
    QCOMPARE(CommonScaffold::of(page->body()), page);
    // Without a mouse: Tab reaches the chip, which says what it does, and Delete removes it.
    chip = page->keywordChips().first();
    // The chip takes keyboard focus by Tab, which is what lets the Delete key reach it.
    QVERIFY(chip->focusPolicy() & Qt::TabFocus);
    QCOMPARE(chip->accessibleDescription(), appLocalizations().delete_());
    chip->setFocus();
    QTest::keyClick(chip, Qt::Key_Delete);
    settle();
    QVERIFY(page->keywords().isEmpty());
  }

  void scaffoldScreenshots_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  // The same frame is captured in both themes, with and without search. The top bar's colour is
  // read at (300, 28), the middle of the 56 px bar.
  void scaffoldScreenshots() {
    QFETCH(bool, dark);
    testing::useTheme(dark);
    auto w = makeWindow(QSize(800, 560), searchPage(new QStringList));
    auto* page = static_cast<CommonScaffold*>(w.root);
    page->addKeyword(QStringLiteral("google.com"));
    page->addKeyword(QStringLiteral("Proxy"));
    auto* fab = new Fab;
    page->setFloatingActionButton(fab);
    const QString suffix = dark ? QStringLiteral("dark") : QStringLiteral("light");
    testing::saveScreenshot(w.window.get(), QStringLiteral("widgets_scaffold_") + suffix);
    const QColor barNormal = testing::pixelAt(w.window.get(), QPoint(300, 28));
    searchButton(page)->click();
    QTest::keyClicks(page->searchInput(), QStringLiteral("goo"));
    testing::saveScreenshot(w.window.get(), QStringLiteral("widgets_scaffold_searching_") + suffix);
    const QColor barSearch = testing::pixelAt(w.window.get(), QPoint(300, 28));
    // In search mode the bar takes white in light and 0x212121 in dark rather than the scheme's
    // surface.
    QCOMPARE(barSearch, dark ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white));
    QCOMPARE(barNormal, velmora::theme::colorScheme(page).surface);
    // QRect::bottomRight is one pixel inside the edge, hence the (1, 1). The button therefore sits
    // 16 px from the page's right and bottom edges.
    QCOMPARE(fab->geometry().bottomRight() + QPoint(1, 1), QPoint(page->width() - 16, page->height() - 16));
  }

  // ---- sheets

  void showSheetKindByWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("bottom");
    // 600 is the widest window that still gets a bottom sheet, and 601 already gets a side sheet.
    QTest::newRow("600: bottom sheet") << 600 << true;
    QTest::newRow("601: side sheet") << 601 << false;
    QTest::newRow("1200: side sheet") << 1200 << false;
  }
  void showSheetKindByWidth() {
    QFETCH(int, width);
    QFETCH(bool, bottom);
    auto w = makeWindow(QSize(width, 700));
    // The builder records the type that showSheet chose, so the test can check the decision and
    // the route class separately.
    SheetType seen = SheetType::page;
    Route* route = showSheet(w.root, [&](QWidget*, SheetType type) {
      seen = type;
      return new AdaptiveSheetScaffold(type, QStringLiteral("Sheet"), rows(3, QStringLiteral("Row")));
    });
    settle();
    QCOMPARE(seen, bottom ? SheetType::bottomSheet : SheetType::sideSheet);
    QCOMPARE(qobject_cast<BottomSheetRoute*>(route) != nullptr, bottom);
    auto* side = qobject_cast<ModalSideSheetRoute*>(route);
    QCOMPARE(side != nullptr, !bottom);
    if (side) {
      // A side sheet is 360 wide, full height and flush right: at 1200 it covers x 840 to 1199.
      QCOMPARE(side->content()->geometry(), QRect(width - 360, 0, 360, 700));
      QVERIFY(side->blurs());
    } else {
      // A bottom sheet may take at most 9/16 of the height: 700 * 9 / 16 is 393 in integer
      // arithmetic. Its bottom row is 699, the last row of the window.
      QVERIFY(route->content()->height() <= 700 * 9 / 16);
      QCOMPARE(route->content()->geometry().bottom(), 699);
    }
  }

  void showExtendForms_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("forcePage");
    QTest::addColumn<double>("maxWidth");
    QTest::addColumn<bool>("blur");
    // A sheetWidth of 0 means the builder got SheetType::page and a PageRoute came back.
    QTest::addColumn<int>("sheetWidth");  // 0: a page
    QTest::newRow("wide, default") << 1200 << false << 0.0 << true << 360;
    QTest::newRow("wide, max width 420") << 1200 << false << 420.0 << true << 420;
    QTest::newRow("wide, no blur") << 1200 << false << 0.0 << false << 360;
    // forcePage turns a wide window's side sheet into a page. A narrow one of 500 gets a page
    // without it.
    QTest::newRow("wide, forced page") << 1200 << true << 0.0 << true << 0;
    QTest::newRow("mobile: page") << 500 << false << 0.0 << true << 0;
  }
  void showExtendForms() {
    QFETCH(int, width);
    QFETCH(bool, forcePage);
    QFETCH(double, maxWidth);
    QFETCH(bool, blur);
    QFETCH(int, sheetWidth);
    auto w = makeWindow(QSize(width, 700));
    ExtendProps props;
    props.forcePage = forcePage;
    props.blur = blur;
    // maxWidth is only set when positive, so the other rows keep ExtendProps' own default, which
    // the rows expect to give 360.
    if (maxWidth > 0) props.maxWidth = maxWidth;
    SheetType seen = SheetType::bottomSheet;
    Route* route = showExtend(
        w.root,
        [&](QWidget*, SheetType type) {
          seen = type;
          return new AdaptiveSheetScaffold(type, QStringLiteral("Extend"), rows(2, QStringLiteral("Row")));
        },
        {}, props);
    settle();
    if (sheetWidth == 0) {
      QCOMPARE(seen, SheetType::page);
      QVERIFY(qobject_cast<PageRoute*>(route));
    } else {
      QCOMPARE(seen, SheetType::sideSheet);
      auto* side = qobject_cast<ModalSideSheetRoute*>(route);
      QVERIFY(side);
      QCOMPARE(side->content()->width(), sheetWidth);
      // The sheet's last column is the window's, so a wider maxWidth grows it leftwards.
      QCOMPARE(side->content()->geometry().right(), width - 1);
      QCOMPARE(side->blurs(), blur);
    }
  }

  void blurOnlyWhenAsked_data() {
    QTest::addColumn<bool>("blur");
    QTest::newRow("blurred") << true;
    QTest::newRow("dimmed only") << false;
  }
  void blurOnlyWhenAsked() {
    QFETCH(bool, blur);
    // The stripes fill the window behind the sheet, so the barrier's backdrop shows whether it
    // blurred them.
    auto w = makeWindow(QSize(1000, 400), new Stripes);
    ExtendProps props;
    props.blur = blur;
    showExtend(
        w.root,
        [](QWidget*, SheetType type) {
          return new AdaptiveSheetScaffold(type, QStringLiteral("S"), new QWidget);
        },
        {}, props);
    settle();
    // Columns 200 and 201 are neighbours far left of the sheet, so one started black and one
    // white.
    const QColor a = testing::pixelAt(w.window.get(), QPoint(200, 200));
    const QColor b = testing::pixelAt(w.window.get(), QPoint(201, 200));
    const int diff = std::abs(a.red() - b.red());
    // Blurred neighbours end within 20 of each other. Without a blur they stay more than 80 apart
    // even after dimming.
    if (blur)
      QVERIFY2(diff < 20, qPrintable(QString::number(diff)));
    else
      QVERIFY2(diff > 80, qPrintable(QString::number(diff)));
    // Either way the barrier dims: nothing behind stays white.
    QVERIFY(std::max(a.red(), b.red()) < 140);
  }

  // The blurred picture behind an open sheet shows the window as it is now: laid out at its new
  // size after a resize, in the new colours after a change of theme (surfaces that move to them
  // over time included).
  void sideSheetBackdropFollowsResizeAndTheme() {
    // The sheet's background is a picture of the window behind it. shade() reads that picture at a
    // logical x, row 200, scaled by its device pixel ratio so the same point is read on any
    // screen.
    auto w = makeWindow(QSize(1000, 400), new Halves);
    // kCommonFilter is passed here as the filter, where the narrow-window test passes
    // std::nullopt.
    auto* route = showModalSideSheet(w.root, new QLabel(QStringLiteral("x")), 360, kCommonFilter);
    settle();
    auto shade = [route](int x) {
      const QImage& picture = route->background();
      const qreal dpr = picture.devicePixelRatio();
      return picture.pixelColor(int(x * dpr), int(200 * dpr)).lightness();
    };
    QCOMPARE(route->background().deviceIndependentSize().toSize(), QSize(1000, 400));
    // Before the resize x = 650 falls in the surface half (500 to 999) of the 1000 px page.
    QVERIFY2(shade(650) > 200, qPrintable(QString::number(shade(650))));
    w.window->resize(1400, 400);
    // The picture is rebuilt after the resize event, not during it, so the test waits for its new
    // size.
    QTRY_COMPARE(route->background().deviceIndependentSize().toSize(), QSize(1400, 400));
    settle();
    // x = 650 now lies in the black half of the wider page.
    QVERIFY2(shade(650) < 60, qPrintable(QString::number(shade(650))));
    QVERIFY2(shade(1200) > 200, qPrintable(QString::number(shade(1200))));
    testing::useTheme(true);
    // The wait is a retry because surfaces such as the app bar move to the dark colours over time
    // rather than at once.
    QTRY_VERIFY2(shade(1200) < 100, qPrintable(QString::number(shade(1200))));
    testing::saveScreenshot(w.window.get(), "side_sheet_backdrop_dark_after_resize");
  }

  void sideSheetOnANarrowWindowEndsAtTheRightEdge() {
    auto w = makeWindow(QSize(300, 500));
    auto* route = showModalSideSheet(w.root, new QLabel(QStringLiteral("x")), 360, std::nullopt);
    settle();
    // The sheet keeps its 360 px width and its right edge at the window's: 300 - 360 puts its left
    // edge at -60.
    QCOMPARE(route->content()->geometry(), QRect(-60, 0, 360, 500));
  }

  void barrierTapClosesWithoutResult() {
    auto w = makeWindow(QSize(1000, 600));
    int calls = 0;
    // got starts with a value, so has_value() being false later proves the callback overwrote it
    // with an empty result.
    RouteResult got = QVariant(1);
    Route* route = showSheet(
        w.root,
        [](QWidget*, SheetType t) { return new AdaptiveSheetScaffold(t, QStringLiteral("S"), new QWidget); },
        [&](RouteResult r) {
          ++calls;
          got = r;
        });
    settle();
    // At a width of 1000, (20, 300) lies on the barrier, left of the sheet.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(20, 300));
    settle();
    QCOMPARE(calls, 1);
    QVERIFY(!got.has_value());
  }

  void sideSheetSlideFollowsDecelerate_data() {
    QTest::addColumn<int>("ms");
    QTest::newRow("0") << 0;
    QTest::newRow("150") << 150;
    QTest::newRow("300") << 300;
  }
  void sideSheetSlideFollowsDecelerate() {
    QFETCH(int, ms);
    auto w = makeWindow(QSize(1000, 600));
    // The scope stays for the whole test, and the animation is then stepped by hand through
    // setCurrentTime.
    motion::Scope manual(1.0, true);
    auto* route = showModalSideSheet(w.root, new QLabel(QStringLiteral("x")), 360, kCommonFilter);
    route->animation()->setCurrentTime(ms);
    const double v = curves::standardDecelerate().valueForProgress(ms / 300.0);
    // The sheet slides in from off-screen along the decelerate curve: at 0 ms v is 0 and x is
    // 1000; at 300 ms v is 1 and x is 640. Between them x is rounded to the nearest pixel.
    QCOMPARE(route->content()->x(), int(std::lround(1000 - 360 * v)));
    QCOMPARE(route->animation()->duration(), 300);
    route->animation()->setCurrentTime(300);
    route->pop();
    // Popping reuses the animation, which then runs 200 ms instead of the 300 of opening.
    QCOMPARE(route->animation()->duration(), 200);
  }

  void sheetFrameControls_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withActions");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("handle");
    // A side sheet without actions gets a close button. With actions it gets a back arrow instead.
    // Bottom sheets get only a drag handle.
    QTest::newRow("side, no actions") << int(SheetType::sideSheet) << false << true << false << false;
    QTest::newRow("side, actions") << int(SheetType::sideSheet) << true << false << true << false;
    QTest::newRow("bottom") << int(SheetType::bottomSheet) << false << false << false << true;
    QTest::newRow("bottom, actions") << int(SheetType::bottomSheet) << true << false << false << true;
  }
  void sheetFrameControls() {
    QFETCH(int, type);
    QFETCH(bool, withActions);
    QFETCH(bool, close);
    QFETCH(bool, back);
    QFETCH(bool, handle);
    // The window width picks the type: 500 yields a bottom sheet and 1000 a side sheet, as in
    // showSheetKindByWidth.
    auto w = makeWindow(QSize(type == int(SheetType::bottomSheet) ? 500 : 1000, 700));
    AdaptiveSheetScaffold* frame = nullptr;
    int done = 0;
    showSheet(
        w.root,
        [&](QWidget*, SheetType t) {
          QList<QWidget*> actions;
          if (withActions) actions.append(new IconButton("check"));
          frame = new AdaptiveSheetScaffold(t, QStringLiteral("Frame"), new QLabel(QStringLiteral("body")),
                                            actions);
          return frame;
        },
        [&](RouteResult) { ++done; });
    settle();
    QCOMPARE(frame->closeButton() != nullptr, close);
    QCOMPARE(frame->appBar()->leadingWidget() != nullptr, back);
    QCOMPARE(frame->dragHandle() != nullptr, handle);
    // The title is centred only on a bottom sheet without actions.
    QCOMPARE(frame->appBar()->titleLabel()->alignment().testFlag(Qt::AlignHCenter),
             type == int(SheetType::bottomSheet) && !withActions);
    if (close) {
      // Pressing close or back completes the route once, through the completion callback passed to
      // showSheet.
      static_cast<QAbstractButton*>(frame->closeButton())->click();
      settle();
      QCOMPARE(done, 1);
    }
    if (back) {
      static_cast<QAbstractButton*>(frame->appBar()->leadingWidget())->click();
      settle();
      QCOMPARE(done, 1);
    }
  }

  // Each window lives only in its own block, so the first is gone before the second is shown. 1200
  // wide gives a side sheet and 500 wide a bottom sheet.
  void sheetScreenshots() {
    {
      auto w = makeWindow(QSize(1200, 800), searchPage(new QStringList));
      showSheet(w.root, [](QWidget*, SheetType t) {
        return new AdaptiveSheetScaffold(t, QStringLiteral("Settings"), rows(6, QStringLiteral("Option")));
      });
      testing::saveScreenshot(w.window.get(), QStringLiteral("widgets_side_sheet_1200x800"));
    }
    {
      auto w = makeWindow(QSize(500, 800), searchPage(new QStringList));
      showSheet(w.root, [](QWidget*, SheetType t) {
        return new AdaptiveSheetScaffold(t, QStringLiteral("Settings"), rows(4, QStringLiteral("Option")));
      });
      testing::saveScreenshot(w.window.get(), QStringLiteral("widgets_bottom_sheet_500x800"));
    }
  }

  // ---- dialog

  void dialogContentBox_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("limit");
    // The expected sizes fit a margin of 40 px taken from the view's width and height, capped at
    // 300 by 500 and floored at zero. 1000x800 gives 300x500, a height of 500 gives 460, a width
    // of 330 gives 290, and 30x30 gives 0x0.
    QTest::newRow("1000x800") << QSize(1000, 800) << QSize(300, 500);
    QTest::newRow("height 500") << QSize(1000, 500) << QSize(300, 460);
    QTest::newRow("width 340") << QSize(340, 800) << QSize(300, 500);
    QTest::newRow("width 330") << QSize(330, 600) << QSize(290, 500);
    QTest::newRow("tiny") << QSize(30, 30) << QSize(0, 0);
  }
  void dialogContentBox() {
    QFETCH(QSize, view);
    QFETCH(QSize, limit);
    QCOMPARE(CommonDialog::contentBoxLimit(view), limit);
  }

  void dialogSizesInAWindow_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("childHeight");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("boxHeight");
    QTest::addColumn<bool>("scrolls");
    // A box value of -1 means that dimension is not checked for the row. 2000 px of content fills
    // the 500 px limit and scrolls, while 60 px fits and does not.
    QTest::newRow("large, tall content") << QSize(1000, 800) << 2000 << 300 << 500 << true;
    QTest::newRow("large, short content") << QSize(1000, 800) << 60 << 300 << 60 << false;
    QTest::newRow("low window") << QSize(1000, 500) << 2000 << 300 << -1 << true;
    QTest::newRow("narrow window") << QSize(330, 600) << 100 << -1 << 100 << false;
  }
  void dialogSizesInAWindow() {
    QFETCH(QSize, view);
    QFETCH(int, childHeight);
    QFETCH(int, boxWidth);
    QFETCH(int, boxHeight);
    QFETCH(bool, scrolls);
    auto w = makeWindow(view);
    auto* child = new QWidget;
    child->setMinimumHeight(childHeight);
    // Both calls pin the child's height, so the dialog cannot shrink the content to fit.
    child->setFixedHeight(childHeight);
    auto* dialog = new CommonDialog(
        QStringLiteral("Title"), child,
        {new TextButton(QStringLiteral("Cancel")), new TextButton(QStringLiteral("Confirm"))});
    showCommonDialog(w.root, dialog);
    settle();
    const QRect box = dialog->contentBox();
    if (boxWidth >= 0) QCOMPARE(box.width(), boxWidth);
    if (boxHeight >= 0) QCOMPARE(box.height(), boxHeight);
    const QSize limit = CommonDialog::contentBoxLimit(view);
    // Whatever the row, the box stays within the limit contentBoxLimit gives for the view.
    QVERIFY(box.width() <= limit.width() && box.height() <= limit.height());
    // The whole dialog lies inside the window.
    const QRect inWindow(dialog->mapTo(w.window.get(), QPoint(0, 0)), dialog->size());
    QVERIFY2(w.window->rect().contains(inWindow), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(inWindow.x())
                                                                 .arg(inWindow.y())
                                                                 .arg(inWindow.width())
                                                                 .arg(inWindow.height())));
    // A scroll bar maximum above zero means the content is taller than the box.
    QCOMPARE(dialog->scrollArea()->verticalScrollBar()->maximum() > 0, scrolls);
  }

  void dragRestoresMaximisedWindow_data() {
    QTest::addColumn<bool>("byBar");
    QTest::newRow("maximised by the title bar") << true;
    QTest::newRow("maximised by the system") << false;
  }
  // Dragging the title bar of a maximised window restores it to its normal size under the
  // pointer (same share of the bar's width) and moves it on with the drag.
  void dragRestoresMaximisedWindow() {
    QFETCH(bool, byBar);
    // A frameless window has no system title bar, so WindowHeader is its only handle for
    // maximising and dragging.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new WindowHeader;
    column->addWidget(header);
    column->addStretch(1);
    window.setGeometry(100, 100, 500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (byBar) {
      QTest::mouseClick(header->maximizeButton(), Qt::LeftButton);
      // Maximising by the bar fills the screen's available geometry.
      QCOMPARE(window.geometry(), window.screen()->availableGeometry());
      QVERIFY(header->isMaximized());
    } else {
      window.showMaximized();
    }
    // The retry allows for a window system that applies maximisation after this call returns.
    QTRY_VERIFY(velmora::ui::windowMaximized(&window) && window.width() > 500);
    const QRect full = window.geometry();
    // The press lands three quarters across the header and 20 px down, while the window still
    // fills the screen.
    const QPoint press(full.width() * 3 / 4, 20);
    QTest::mousePress(header, Qt::LeftButton, {}, press);
    QTest::mouseMove(header, press + QPoint(40, 30));
    QTRY_VERIFY(!velmora::ui::windowMaximized(&window));
    // The window is back at its normal 500 by 400, and the icon switches to the restore state.
    QCOMPARE(window.size(), QSize(500, 400));
    QVERIFY(!header->isMaximized());
    QCOMPARE(header->maximizeIcon(), QString("crop_square"));
    // The pointer holds the same place on the bar: three quarters across, 20 px down.
    const QPoint pointer = full.topLeft() + press + QPoint(40, 30);
    // The pointer keeps its share of the width. On a 1920 px wide maximised window the press is at
    // x 1440, so the restored window starts 375 px (0.75 of 500) left of the pointer. The 20 px
    // height offset is kept unscaled.
    QCOMPARE(window.x(), pointer.x() - int(double(press.x()) / full.width() * 500));
    QCOMPARE(window.y(), pointer.y() - 20);
    // The drag goes on moving it.
    const QPoint before = window.pos();
    // The header is now at a new place on screen, so the next point is mapped from global
    // coordinates.
    QTest::mouseMove(header, header->mapFromGlobal(pointer + QPoint(25, 15)));
    // After the restore, the drag moves the window by exactly the pointer's motion.
    QCOMPARE(window.pos(), before + QPoint(25, 15));
    QTest::mouseRelease(header, Qt::LeftButton, {}, header->mapFromGlobal(pointer + QPoint(25, 15)));
  }

  // A change of scheme does not recolour the app bar at once: its colour moves over 200 ms
  // (the legacy curve) from the old surface to the new one.
  void appBarColourFollowsSchemeOverTime() {
    auto* bar = new AppBar;
    auto w = makeWindow(QSize(400, 200), bar);
    bar->setGeometry(0, 0, 400, 56);
    const QColor light = velmora::theme::colorScheme(bar).surface;
    auto pixel = [bar] { return testing::pixelAt(bar, QPoint(200, 28)); };
    // Before any change the bar shows the light surface exactly.
    QCOMPARE(pixel(), light);
    motion::Scope manual(1.0, true);
    testing::useTheme(true);
    const QColor dark = velmora::theme::colorScheme(bar).surface;
    QVERIFY(dark != light);
    // The transition starts from the colour shown, so the first frame after the switch still shows
    // light.
    QCOMPARE(pixel(), light);  // the move starts from the colour shown
    auto* transition = bar->findChild<ColorTransition*>();
    QVERIFY(transition);
    // The bar's ColorTransition child is found by type so its animation can be stepped by hand
    // under the manual motion scope.
    QVariantAnimation* anim = transition->animation();
    QCOMPARE(anim->duration(), 200);
    anim->setCurrentTime(100);
    const QColor mid = pixel();
    // Halfway in time is not halfway in colour. The expected lightness is light plus the
    // difference times the legacy curve at 0.5, within 0.03.
    const double p = curves::legacy().valueForProgress(0.5);
    QVERIFY2(std::abs(mid.lightnessF() -
                      (light.lightnessF() + (dark.lightnessF() - light.lightnessF()) * p)) < 0.03,
             qPrintable(mid.name()));
    anim->setCurrentTime(200);
    QCOMPARE(pixel(), dark);
    // The theme is reset here as well as in cleanup, so later steps start in light.
    testing::useTheme(false);
  }

  void dialogResultAndDismissal_data() {
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
  }
  void dialogResultAndDismissal() {
    QFETCH(bool, dismissible);
    auto w = makeWindow(QSize(800, 600));
    auto* ok = new TextButton(QStringLiteral("Confirm"));
    // Route::popOf pops the route holding the button with the value 7, which reaches the result
    // callback.
    connect(ok, &QAbstractButton::clicked, ok, [ok] { Route::popOf(ok, QVariant(7)); });
    auto* dialog = new CommonDialog(QStringLiteral("Title"), new QLabel(QStringLiteral("Text")), {ok});
    QList<RouteResult> results;
    DialogOptions options;
    options.dismissible = dismissible;
    auto* route = showCommonDialog(w.root, dialog, options, [&](RouteResult r) { results.append(r); });
    settle();
    // (5, 5) is on the barrier, outside the centred dialog.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    // A dismissible dialog closes on the barrier with an empty result; otherwise the tap is
    // ignored.
    QCOMPARE(results.size(), dismissible ? 1 : 0);
    if (dismissible) {
      QVERIFY(!results.first().has_value());
      return;
    }
    ok->click();
    settle();
    QCOMPARE(results.size(), 1);
    // The non-dismissible dialog closes only through its own button, with that button's value.
    QCOMPARE(*results.first(), QVariant(7));
  }

  void dialogScreenshots_data() {
    QTest::addColumn<QSize>("view");
    QTest::newRow("1000x800") << QSize(1000, 800);
    // The 330 px view shows the box narrowed to 290 by the window.
    QTest::newRow("330x600") << QSize(330, 600);
  }
  void dialogScreenshots() {
    QFETCH(QSize, view);
    auto w = makeWindow(view, searchPage(new QStringList));
    auto* text = new QLabel(QStringLiteral("The current page has changes. Are you sure you want to reset?"));
    // Word wrap lets the long message fit the box's width instead of widening the dialog.
    text->setWordWrap(true);
    auto* dialog = new CommonDialog(
        QStringLiteral("Tip"), text,
        {new TextButton(QStringLiteral("Cancel")), new TextButton(QStringLiteral("Confirm"))});
    showCommonDialog(w.root, dialog);
    testing::saveScreenshot(w.window.get(),
                            QStringLiteral("widgets_dialog_%1x%2").arg(view.width()).arg(view.height()));
  }
};

// The class is declared in this .cpp file with Q_OBJECT, so the generated moc file is included at
// its end.
QTEST_MAIN(TstWidgetsFrame)
#include "tst_widgets_frame.moc"
