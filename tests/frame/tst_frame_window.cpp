// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

#include "../support/app_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextEdit>

#include <cmath>

#include "app_frame.h"
#include "application.h"
#include "base/function.h"
#include "base/scheduler.h"
#include "common/credential_store.h"
#include "common/preferences.h"
#include "common/presentation.h"
#include "common/render.h"
#include "controller/app_controller.h"
#include "desktop_shell.h"
#include "l10n/language_change.h"
#include "manager/loading_indicator.h"
#include "manager/main_window.h"
#include "manager/notice_card.h"
#include "manager/proxy.h"
#include "manager/screen_presenter.h"
#include "manager/status_manager.h"
#include "manager/status_manager_state.h"
#include "manager/theme_manager.h"
#include "manager/tray.h"
#include "manager/window_ext_manager.h"
#include "manager/window_manager.h"
#include "pages/home_page.h"
#include "platform/system_proxy.h"
#include "providers/global_state.h"
#include "shell_services.h"
#include "startup.h"
#include "theme/theme.h"
#include "widget_test_support.h"
#include "widgets/app_icon.h"
#include "widgets/app_sidebar_container.h"
#include "widgets/buttons.h"
#include "widgets/color_transition.h"
#include "widgets/dialog.h"
#include "widgets/fade_box.h"
#include "widgets/linear_progress.h"
#include "widgets/motion.h"
#include "widgets/navigation_bar.h"
#include "widgets/navigation_destination.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/side_sheet.h"
#include "widgets/window_header.h"

using namespace std::chrono_literals;
using velmora::app::AppFrame;
using velmora::manager::StatusManagerState;
using velmora::ui::NavigationDestination;

namespace {

QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/" + rel;
}

// The visible navigation destinations of the frame, in order, by their accessible names.
QStringList destinationNames(QWidget* root) {
  QStringList out;
  auto* home = root->findChild<velmora::pages::HomePage*>();
  const bool mobile = home->bottomBar()->isVisible();
  const auto& list = mobile ? home->bottomBar()->destinations() : home->sidebar()->rail()->destinations();
  for (auto* d : list) out << d->accessibleName();
  return out;
}

NavigationDestination* destination(QWidget* root, const QString& name) {
  for (auto* d : root->findChildren<NavigationDestination*>())
    if (d->accessibleName() == name && d->isVisible()) return d;
  return nullptr;
}

int selectedIndex(QWidget* root) {
  auto* home = root->findChild<velmora::pages::HomePage*>();
  return home->bottomBar()->isVisible() ? home->bottomBar()->selectedIndex()
                                        : home->sidebar()->rail()->selectedIndex();
}

Profile profile(const std::string& id) {
  Profile p = Profile::normal("sample");
  p.id = id;
  return p;
}

// A frame over a store, with the page changes going straight to the store.
struct FrameFixture {
  GlobalState global;
  StatusManagerState status;
  int backOrExit = 0;
  std::unique_ptr<AppFrame> frame;

  explicit FrameFixture(QSize size, StatusManagerState* state = nullptr) : status(nullptr) {
    global.isPre = false;  // start-up clears it: release builds show no banner
    velmora::pages::HomeActions actions;
    actions.toPage = [this](PageLabel label) { global.store().set<Slice::CurrentPageLabel>(label); };
    actions.backOrExit = [this] { ++backOrExit; };
    frame = std::make_unique<AppFrame>(global, state ? *state : status, std::move(actions));
    resize(size);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    testing::settle();
  }
  Store& store() { return global.store(); }
  // The view size follows the window, as the theme manager reports it.
  void resize(QSize size) {
    frame->resize(size);
    global.store().set<Slice::ViewSize>(ViewSize{double(size.width()), double(size.height())});
    frame->homePage()->refresh();
    testing::settle();
  }
};

// The frame inside the main window below its title bar, as the desktop shell shows it.
struct WindowFixture {
  GlobalState global;
  StatusManagerState status{nullptr};
  velmora::MainWindow window;
  AppFrame* frame = nullptr;

  explicit WindowFixture(QSize size) {
    global.isPre = false;
    velmora::pages::HomeActions actions;
    actions.toPage = [this](PageLabel label) { global.store().set<Slice::CurrentPageLabel>(label); };
    frame = new AppFrame(global, status, std::move(actions));
    window.setContent(frame);
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    testing::settle();
    global.store().set<Slice::ViewSize>(ViewSize{double(frame->width()), double(frame->height())});
    frame->homePage()->refresh();
    testing::settle();
  }
};

// The system proxy of the test: counts what it is told, touches nothing.
class CountingProxySetting final : public velmora::platform::SystemProxySetting {
 public:
  explicit CountingProxySetting(std::shared_ptr<int> clears) : clears_(std::move(clears)) {}
  bool apply(int, const std::vector<std::string>&) override { return true; }
  bool clear() override {
    ++*clears_;
    return true;
  }
  std::optional<int> localPort() override { return 7890; }

 private:
  std::shared_ptr<int> clears_;
};

}  // namespace

class TestFrame : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void noticeQueue();
  void noticeSwipe();
  void noticeCard();
  void noticeFadeThrough();
  void minimumWindowHoldsFrame();
  void tallDialogStaysBelowTitleBar_data();
  void tallDialogStaysBelowTitleBar();
  void railScrollsWithoutBar_data();
  void railScrollsWithoutBar();
  void homeSurfaceColorMoves();
  void busyCardSwitchCurves();
  void largeTextWindows_data();
  void largeTextWindows();
  void textScale_data();
  void textScale();
  void saveDebounce();
  void wrapperChainOrder();
  void toolkitErrorsReachTheLog();
  void itemsPerWidth_data();
  void itemsPerWidth();
  void railLabelsAndBusyBar();
  void pageChanges_data();
  void pageChanges();
  void pageSlidePassesBetween_data();
  void pageSlidePassesBetween();
  void backOrder();
  void pagesOpenInTheirArea_data();
  void pagesOpenInTheirArea();
  void pageOutsideItems();
  void messageDialogs_data();
  void messageDialogs();
  void screenshots_data();
  void screenshots();
  void endToEnd();
};

void TestFrame::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

// Three notices at once: shown one after the other for 3 s each, logged when asked for.
void TestFrame::noticeQueue() {
  enginetest::LogCapture log;
  VirtualScheduler clock;
  StatusManagerState state(&clock);
  std::vector<std::string> seen;
  connect(&state, &StatusManagerState::shownChanged, this,
          [&] { seen.push_back(state.shown().empty() ? std::string("-") : state.shown().back().text); });
  state.message("one");
  state.message("two");
  state.message("");  // dropped: an empty card says nothing
  state.message("three");
  QCOMPARE(log.count("message: "), 3);
  QCOMPARE(state.shown().size(), std::size_t(1));
  QCOMPARE(state.shown()[0].text, std::string("one"));
  QCOMPARE(state.waiting(), std::size_t(2));
  clock.advance(2999ms);
  QCOMPARE(state.shown()[0].text, std::string("one"));
  clock.advance(1ms);
  QCOMPARE(state.shown()[0].text, std::string("two"));
  clock.advance(3000ms);
  QCOMPARE(state.shown()[0].text, std::string("three"));
  clock.advance(3000ms);
  QVERIFY(state.shown().empty());
  QVERIFY(!state.isShowing());
  QCOMPARE(seen, (std::vector<std::string>{"one", "-", "two", "-", "three", "-"}));
  QCOMPARE(clock.pending(), std::size_t(0));
}

// Swiping the shown notice away brings the next one at once; a short drag snaps back.
void TestFrame::noticeSwipe() {
  VirtualScheduler clock;
  StatusManagerState state(&clock);
  FrameFixture f(QSize(1000, 700), &state);
  state.message("first");
  state.message("second");
  testing::settle();
  auto* manager = f.frame->statusManager();
  QPointer<velmora::manager::NoticeCard> card = manager->card();
  QVERIFY(card);
  QCOMPARE(card->text(), QString("first"));
  const QPoint mid(card->width() / 2, card->height() / 2);
  // A short drag: the card stays.
  QTest::mousePress(card, Qt::LeftButton, {}, mid);
  QTest::mouseMove(card, mid + QPoint(card->width() / 10, 0));
  QTest::mouseRelease(card, Qt::LeftButton, {}, mid + QPoint(card->width() / 10, 0));
  QCOMPARE(state.shown()[0].text, std::string("first"));
  // A long one: gone, and the next follows without waiting.
  QTest::mousePress(card, Qt::LeftButton, {}, mid);
  QTest::mouseMove(card, mid + QPoint(card->width() / 2, 0));
  QTest::mouseRelease(card, Qt::LeftButton, {}, mid + QPoint(card->width() / 2, 0));
  QCOMPARE(state.shown()[0].text, std::string("second"));
  testing::settle();
  QVERIFY(manager->card());
  QCOMPARE(manager->card()->text(), QString("second"));
  // Cancelling a waiting notice takes it out of the queue.
  state.message("third");
  const std::string shown = state.shown()[0].id;
  state.cancelMessage(shown);
  QCOMPARE(state.shown()[0].text, std::string("third"));
  clock.advance(3000ms);
  QVERIFY(state.shown().empty());
  testing::settle();
  QVERIFY(!manager->card());
  QVERIFY(manager->isHidden());  // nothing over the window takes clicks
}

// The card: 500 wide on a wide window, three lines at most, cut with an ellipsis; clicks
// beside it reach the window below.
void TestFrame::noticeCard() {
  StatusManagerState state;
  FrameFixture f(QSize(1200, 700), &state);
  QString longText;
  for (int i = 0; i < 40; ++i) longText += QString("word%1 ").arg(i);
  state.message(longText);
  testing::settle();
  auto* card = f.frame->statusManager()->card();
  QVERIFY(card);
  QCOMPARE(card->width(), velmora::manager::NoticeCard::kMaxWidth);
  const QRect placed(card->mapTo(f.frame->statusManager(), QPoint(0, 0)), card->size());
  QCOMPARE(placed.right(), 1200 - velmora::manager::StatusManager::kSideMargin - 1);
  QCOMPARE(placed.y(), 104);
  const QStringList lines = card->shownLines();
  QCOMPARE(lines.size(), 3);
  QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
  QVERIFY(card->height() >= velmora::manager::NoticeCard::kMinHeight);
  // Left of the card the page below gets the click.
  QVERIFY(!f.frame->statusManager()->mask().contains(QPoint(100, 120)));
  QVERIFY(f.frame->statusManager()->mask().contains(placed.center()));
  testing::saveScreenshot(f.frame.get(), "frame_notice_1200");
}

// A new notice fades through the old one (old gone by 90 ms, new fully shown at 300 ms), and
// the notice area follows the card's height over 100 ms, linearly.
void TestFrame::noticeFadeThrough() {
  VirtualScheduler clock;
  StatusManagerState state(&clock);
  FrameFixture f(QSize(1000, 700), &state);
  auto* manager = f.frame->statusManager();
  velmora::ui::motion::Scope manual(1.0, true);
  state.message("first");
  testing::settle();
  // The first card: the area grows from nothing to the card's height.
  QVERIFY(manager->card());
  const int h1 = manager->card()->height();
  QVERIFY(h1 >= velmora::manager::NoticeCard::kMinHeight);
  QCOMPARE(manager->heightAnimation()->duration(), velmora::manager::StatusManager::kHeightMs);
  manager->heightAnimation()->setCurrentTime(0);
  QCOMPARE(manager->noticeArea()->height(), 0);
  manager->heightAnimation()->setCurrentTime(50);
  QCOMPARE(manager->noticeArea()->height(), h1 / 2);
  manager->heightAnimation()->setCurrentTime(100);
  QCOMPARE(manager->noticeArea()->height(), h1);
  // The next notice (three lines) replaces it through the fade.
  QString longText;
  for (int i = 0; i < 40; ++i) longText += QString("word%1 ").arg(i);
  state.message(longText);
  clock.advance(3000ms);
  testing::settle();
  auto* box = manager->noticeBox();
  QCOMPARE(manager->card()->text(), longText);
  QCOMPARE(box->outgoingCount(), 1);
  const int h2 = manager->card()->height();
  QVERIFY(h2 > h1);
  auto sampleBox = [box](int ms) {
    std::vector<QPointer<QVariantAnimation>> all;
    for (const auto& e : box->entries()) all.emplace_back(e->animation.get());
    for (auto& a : all)
      if (a) a->setCurrentTime(ms);
  };
  auto lookOf = [box](bool leaving) {
    for (const auto& e : box->entries())
      if (e->leaving == leaving) return velmora::ui::FadeThroughBox::fadeThrough(e->value(), leaving).opacity;
    return -1.0;
  };
  sampleBox(45);
  QVERIFY(lookOf(true) > 0 && lookOf(true) < 1);
  QCOMPARE(lookOf(false), 0.0);
  sampleBox(90);
  QCOMPARE(lookOf(true), 0.0);
  manager->heightAnimation()->setCurrentTime(50);
  QCOMPARE(manager->noticeArea()->height(), (h1 + h2) / 2);
  manager->heightAnimation()->setCurrentTime(100);
  QCOMPARE(manager->noticeArea()->height(), h2);
  sampleBox(300);
  testing::settle();
  QCOMPARE(box->outgoingCount(), 0);
  QVERIFY(manager->card()->isVisible());
  // The last notice ends: the area closes to nothing and lets every click through.
  clock.advance(3000ms);
  testing::settle();
  sampleBox(300);
  manager->heightAnimation()->setCurrentTime(100);
  testing::settle();
  QVERIFY(!manager->card());
  QVERIFY(manager->isHidden());
}

// At the window's minimum size the frame fits below the title bar: the narrow layout's bottom
// bar ends at the window's bottom edge.
void TestFrame::minimumWindowHoldsFrame() {
  WindowFixture f(QSize(100, 100));
  QCOMPARE(f.window.size(), velmora::kMinimumWindowSize);
  QCOMPARE(f.frame->geometry().bottom(), f.window.height() - 1);
  QCOMPARE(f.frame->y(), int(kHeaderHeight));
  auto* bar = f.frame->homePage()->bottomBar();
  QVERIFY(bar->isVisible());
  const QRect shown(bar->mapTo(&f.window, QPoint(0, 0)), bar->size());
  QVERIFY2(shown.bottom() <= f.window.height() - 1, qPrintable(QString::number(shown.bottom())));
  testing::saveScreenshot(&f.window, "frame_window_minimum_380x400");
}

void TestFrame::tallDialogStaysBelowTitleBar_data() {
  QTest::addColumn<QSize>("size");
  QTest::newRow("680x580") << QSize(680, 580);
  QTest::newRow("minimum") << velmora::kMinimumWindowSize;
}

// A dialog taller than the window keeps inside the frame (never under the title bar) and
// scrolls its content instead.
void TestFrame::tallDialogStaysBelowTitleBar() {
  QFETCH(QSize, size);
  WindowFixture f(size);
  auto* content = new QWidget;
  content->setMinimumHeight(1200);
  auto* dialog = new velmora::ui::CommonDialog(QStringLiteral("Ports"), content,
                                               {new QPushButton(QStringLiteral("Confirm"))});
  velmora::ui::showCommonDialog(f.frame->homePage(), dialog);
  testing::settle();
  const QRect shown(dialog->mapTo(&f.window, QPoint(0, 0)), dialog->size());
  // The dialog keeps its 20 px from the frame's edges: below the title bar, above the bottom.
  QVERIFY2(shown.top() >= int(kHeaderHeight) + 20, qPrintable(QString("dialog top %1").arg(shown.top())));
  QVERIFY2(shown.bottom() <= f.window.height() - 1 - 20,
           qPrintable(QString("dialog bottom %1").arg(shown.bottom())));
  QVERIFY(dialog->scrollArea()->verticalScrollBar()->maximum() > 0);
  testing::saveScreenshot(&f.window,
                          QString("frame_window_tall_dialog_%1x%2").arg(size.width()).arg(size.height()));
  velmora::ui::Route::popOf(dialog);
  testing::settle();
}

void TestFrame::railScrollsWithoutBar_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

// With labels on and every page shown the rail does not fit the default window. It draws no
// scroll bar at all, and still scrolls: by the wheel, by Tab reaching an item out of view, and
// by dragging it with the mouse (which chooses no page); its items stay below the logo.
void TestFrame::railScrollsWithoutBar() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  WindowFixture f(QSize(680, 580));
  f.global.store().set<Slice::Profiles>({profile("1700000000001")});
  f.global.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.showLabel = true;
    s.openLogs = true;
    return s;
  });
  testing::settle();
  f.frame->homePage()->refresh();
  testing::settle();
  auto* side = f.frame->homePage()->sidebar();
  auto* rail = side->rail();
  QScrollBar* bar = rail->verticalScrollBar();
  QVERIFY(bar->maximum() > 0);
  QVERIFY(velmora::ui::hasHiddenBars(rail));
  for (QScrollBar* any : side->sideBar()->findChildren<QScrollBar*>()) QVERIFY(!any->isVisible());
  const QString suffix = dark ? "_dark" : "_light";
  testing::saveScreenshot(&f.window, "frame_rail_680x580_top" + suffix);
  const auto inView = [rail](QWidget* item) {
    return rail->viewport()->rect().contains(
        QRect(item->mapTo(rail->viewport(), QPoint(0, 0)), item->size()));
  };
  auto* tools = rail->destinations().back();
  QVERIFY(!inView(tools));

  // The wheel.
  QWheelEvent wheel(QPointF(20, 20), rail->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(rail->viewport(), &wheel);
  QVERIFY(bar->value() > 0);
  bar->setValue(0);

  // Shift+Tab from the menu button reaches Tools, which comes into view.
  QVERIFY(testing::activate(&f.window));
  side->menuButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(side->menuButton(), Qt::Key_Backtab, Qt::ShiftModifier);
  testing::settle();
  QCOMPARE(QApplication::focusWidget(), tools);
  QVERIFY(inView(tools));
  QCOMPARE(bar->value(), bar->maximum());

  // Dragging Tools down brings the first items back and opens no page.
  const PageLabel before = f.global.store().app().pageLabel;
  const QPoint at = tools->rect().center();
  testing::dragWithMouse(tools, at, QPoint(0, 300));
  testing::settle();
  QCOMPARE(bar->value(), 0);
  QVERIFY(f.global.store().app().pageLabel == before);
  QVERIFY(!tools->isDown());
  QVERIFY(inView(rail->destinations().front()));
  // Back at its end: the logo's tile ends above the rail's visible area.
  bar->setValue(bar->maximum());
  testing::settle();
  QVERIFY(inView(tools));
  const QWidget* logo = side->sideBar()->findChild<velmora::ui::AppIcon*>();
  const int logoBottom = logo->mapTo(&f.window, QPoint(0, logo->height())).y();
  QVERIFY(rail->viewport()->mapTo(&f.window, QPoint(0, 0)).y() >= logoBottom);
  for (QScrollBar* any : side->sideBar()->findChildren<QScrollBar*>()) QVERIFY(!any->isVisible());
  testing::saveScreenshot(&f.window, "frame_rail_680x580_scrolled" + suffix);
  testing::useTheme(false);
}

// The home frame's surface layer moves to a new scheme's colour over 200 ms (legacy curve) rather
// than jumping; sampled on the motion hooks.
void TestFrame::homeSurfaceColorMoves() {
  testing::useTheme(false);
  const QColor light = velmora::theme::colorScheme().surface;
  GlobalState global;
  global.isPre = false;
  // Pages of their own paint nothing: the frame's layer shows through them.
  velmora::pages::HomePage home(global.store(), {}, [](const NavigationItem&) { return new QWidget; });
  home.resize(1000, 700);
  global.store().set<Slice::ViewSize>(ViewSize{1000, 700});
  home.refresh();
  home.show();
  QVERIFY(QTest::qWaitForWindowExposed(&home));
  testing::settle();
  const QPoint at(700, 350);
  const auto shown = [&] { return home.grab().toImage().pixelColor(at * home.devicePixelRatio()); };
  QCOMPARE(shown(), light);
  velmora::ui::motion::Scope manual(1.0, true);
  testing::useTheme(true);
  const QColor dark = velmora::theme::colorScheme().surface;
  QVERIFY(dark != light);
  QCOMPARE(shown(), light);  // the move starts from the colour shown
  auto* moving = home.findChild<velmora::ui::ColorTransition*>(QString(), Qt::FindDirectChildrenOnly);
  QVERIFY(moving);
  QCOMPARE(moving->animation()->duration(), velmora::pages::HomePage::kSurfaceColorMs);
  moving->animation()->setCurrentTime(100);
  const QColor half = shown();
  const double expect = velmora::ui::curves::legacy().valueForProgress(0.5);
  QVERIFY2(std::abs(half.redF() - (light.redF() + (dark.redF() - light.redF()) * expect)) < 0.01,
           qPrintable(half.name()));
  QVERIFY(half != light && half != dark);
  testing::saveScreenshot(&home, "frame_home_surface_halfway");
  moving->animation()->setCurrentTime(200);
  QCOMPARE(shown(), dark);
  testing::useTheme(false);
}

// The busy card's switch: one value runs linearly over 200 ms; the card's place is that value
// through ease-in (0.42, 0, 1, 1) while it comes and through ease-out (0.25, 0.1, 0.25, 1) while
// it goes, the value running back from 1 to 0. A switch that turns back half-way goes on from the
// place shown.
void TestFrame::busyCardSwitchCurves() {
  FrameFixture f(QSize(500, 700));
  auto* card = f.frame->statusManager()->loading();
  velmora::ui::motion::Scope manual(1.0, true);
  f.store().set<Slice::Loading>(true);
  testing::settle();
  QVariantAnimation* slide = card->animation();
  QCOMPARE(slide->duration(), velmora::manager::LoadingIndicator::kSlideMs);
  const auto& in = velmora::ui::curves::easeIn();
  const auto& out = velmora::ui::curves::easeOut();
  for (int ms : {0, 50, 100, 150, 200}) {
    slide->setCurrentTime(ms);
    QVERIFY2(std::abs(card->progress() - in.valueForProgress(ms / 200.0)) < 1e-6,
             qPrintable(QString::number(ms)));
  }
  testing::settle();
  QCOMPARE(card->progress(), 1.0);
  testing::saveScreenshot(f.frame.get(), "frame_busy_card_in");
  f.store().set<Slice::Loading>(false);
  testing::settle();
  QCOMPARE(slide->duration(), velmora::manager::LoadingIndicator::kSlideMs);
  for (int ms : {0, 50, 100, 150}) {
    slide->setCurrentTime(ms);
    QVERIFY2(std::abs(card->progress() - out.valueForProgress(1 - ms / 200.0)) < 1e-6,
             qPrintable(QString::number(ms)));
    if (ms == 100) testing::saveScreenshot(f.frame.get(), "frame_busy_card_going");
  }
  // Busy again while the card goes: it comes back from where it is.
  const double place = card->progress();
  f.store().set<Slice::Loading>(true);
  testing::settle();
  QVERIFY(std::abs(card->progress() - place) < 1e-6);
  QVERIFY(slide->duration() < velmora::manager::LoadingIndicator::kSlideMs);
  slide->setCurrentTime(slide->duration());
  testing::settle();
  QCOMPARE(card->progress(), 1.0);
}

void TestFrame::largeTextWindows_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<bool>("dark");
  for (const QSize size : {QSize(680, 580), QSize(500, 580), QSize(1600, 900)})
    for (bool dark : {false, true})
      QTest::newRow(
          qPrintable(QString("%1x%2 %3").arg(size.width()).arg(size.height()).arg(dark ? "dark" : "light")))
          << size << dark;
}

// The window at text scale 1.3: the frame ends at the window's bottom edge, the rail (labels on)
// shows no bar, and a dialog taller than the window stays below the title bar.
void TestFrame::largeTextWindows() {
  QFETCH(QSize, size);
  QFETCH(bool, dark);
  auto& theme = testing::useTheme(dark);
  velmora::theme::ThemeSettings settings = theme.settings();
  settings.textScaleEnabled = true;
  settings.textScale = 1.3;
  theme.setSettings(settings);
  auto restore = qScopeGuard([&theme] {
    velmora::theme::ThemeSettings back = theme.settings();
    back.textScaleEnabled = false;
    back.textScale = 1.0;
    theme.setSettings(back);
    testing::useTheme(false);
  });
  WindowFixture f(size);
  f.global.store().set<Slice::Profiles>({profile("1700000000001")});
  f.global.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.showLabel = true;
    s.openLogs = true;
    return s;
  });
  testing::settle();
  const QString name = QString("frame_window_text13_%1x%2_%3")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(dark ? "dark" : "light");
  QCOMPARE(f.frame->geometry().bottom(), f.window.height() - 1);
  auto* side = f.frame->homePage()->sidebar();
  // The rail scrolls without a bar.
  for (QScrollBar* any : side->sideBar()->findChildren<QScrollBar*>()) QVERIFY(!any->isVisible());
  testing::saveScreenshot(&f.window, name);
  auto* content = new QWidget;
  content->setMinimumHeight(1200);
  auto* dialog = new velmora::ui::CommonDialog(QStringLiteral("Ports"), content,
                                               {new QPushButton(QStringLiteral("Confirm"))});
  velmora::ui::showCommonDialog(f.frame->homePage(), dialog);
  testing::settle();
  const QRect shown(dialog->mapTo(&f.window, QPoint(0, 0)), dialog->size());
  QVERIFY2(shown.top() >= int(kHeaderHeight) + 20, qPrintable(QString::number(shown.top())));
  QVERIFY2(shown.bottom() <= f.window.height() - 1 - 20, qPrintable(QString::number(shown.bottom())));
  testing::saveScreenshot(&f.window, name + "_dialog");
  velmora::ui::Route::popOf(dialog);
  testing::settle();
}

void TestFrame::textScale_data() {
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<double>("setting");
  QTest::addColumn<double>("platform");
  QTest::addColumn<double>("expected");
  QTest::newRow("on, 2.0") << true << 2.0 << 1.0 << 1.4;
  QTest::newRow("on, 0.5") << true << 0.5 << 1.0 << 0.8;
  QTest::newRow("on, 1.2") << true << 1.2 << 2.0 << 1.2;
  QTest::newRow("off, platform 1.1") << false << 2.0 << 1.1 << 1.1;
  QTest::newRow("off, platform 3.0") << false << 1.0 << 3.0 << 1.4;
  QTest::newRow("off, platform 0.5") << false << 1.0 << 0.5 << 0.8;
}

void TestFrame::textScale() {
  QFETCH(bool, enabled);
  QFETCH(double, setting);
  QFETCH(double, platform);
  QFETCH(double, expected);
  QCOMPARE(velmora::manager::ThemeManager::textScale(TextScale{enabled, setting}, platform), expected);
  // Through the theme service: the setting reaches the typography.
  GlobalState global;
  auto& theme = testing::useTheme(false);
  velmora::manager::ThemeManager manager(global.store(), &theme, {});
  global.store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    p.textScale = TextScale{true, setting};
    return p;
  });
  testing::settle();
  QCOMPARE(theme.textScale(), std::clamp(setting, 0.8, 1.4));
  global.store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    p.textScale = TextScale{false, 1.0};
    return p;
  });
  testing::settle();
}

// A burst of changes of the document is saved once, 3 s after the last of them.
void TestFrame::saveDebounce() {
  QTemporaryDir home;
  AppPath::instance().setHomeDirPath(home.path());
  velmora::core::CoreEventManager events;
  velmora::core::CoreService service(enginetest::fastOptions(), nullptr, &events);
  velmora::core::CoreController core(&service);
  VirtualScheduler clock;
  Debouncer debouncer(&clock);
  GlobalState global;
  const QString file = home.filePath("shared_preferences.json");
  Preferences preferences(file, std::make_shared<MemoryCredentialStore>());
  velmora::app::ApplicationOptions options;
  options.scheduler = &clock;
  options.debouncer = &debouncer;
  options.preferences = &preferences;
  options.env = velmora::builder::BuildEnv::current("1.0.0");
  {
    velmora::app::Application app(global, core, events, options, {}, {});
    for (int i = 0; i < 5; ++i) {
      global.store().update<Slice::AppSetting>([i](AppSettingProps s) {
        s.testUrl = "http://127.0.0.1:9/" + std::to_string(i);
        return s;
      });
      clock.advance(1000ms);
    }
    // Last change at 4 s (then 1 s passed): due at 7 s.
    clock.advance(1999ms);
    QVERIFY(!QFile::exists(file));
    clock.advance(1ms);
    QTRY_VERIFY(QFile::exists(file));
    const QDateTime first = QFileInfo(file).lastModified();
    clock.advance(10000ms);
    testing::settle();
    QCOMPARE(QFileInfo(file).lastModified(), first);
    const std::optional<Config> stored = enginetest::await(preferences.getConfig());
    QVERIFY(stored);
    QCOMPARE(stored->appSetting.testUrl, std::string("http://127.0.0.1:9/4"));
  }
  AppPath::instance().setHomeDirPath({});
}

// The program's desktop installs the error hook: a toolkit error (here a painter on a device
// that cannot be painted) is logged with "exception: " and its stack.
void TestFrame::toolkitErrorsReachTheLog() {
  velmora::app::DesktopShell shell(nullptr);
  velmora::controller::DesktopServices desktop;
  shell.provide(desktop);
  QVERIFY(desktop.installErrorHook);
  QStringList seen;
  desktop.installErrorHook([&seen](const QString& error, const QString& stack) {
    seen << error;
    QVERIFY(!stack.isEmpty());
  });
  QImage nothing;
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^QPainter::begin"));
  QPainter painter(&nothing);
  QVERIFY(!painter.isActive());
  desktop.installErrorHook({});
  QCOMPARE(seen.size(), qsizetype(1));
  QVERIFY2(seen.front().startsWith("QPainter::begin"), qPrintable(seen.front()));
}

// The program's chain elements, made by the application in the chain's order and ended in
// reverse; the desktop elements come from the program's own factories.
void TestFrame::wrapperChainOrder() {
  QTemporaryDir home;
  AppPath::instance().setHomeDirPath(home.path());
  velmora::core::CoreEventManager events;
  velmora::core::CoreService service(enginetest::fastOptions(), nullptr, &events);
  velmora::core::CoreController core(&service);
  GlobalState global;
  Preferences preferences(home.filePath("shared_preferences.json"),
                          std::make_shared<MemoryCredentialStore>());
  velmora::app::DesktopShell shell(nullptr);
  QObject owner;
  velmora::app::ShellServices services;
  services.tray = new velmora::manager::Tray(&owner);
  auto clears = std::make_shared<int>(0);
  // A setting this program left behind (its record in the data folder says so).
  QFile mark(home.filePath("system_proxy"));
  QVERIFY(mark.open(QIODevice::WriteOnly) && mark.write("7890\n") > 0);
  mark.close();
  services.proxy = new velmora::manager::Proxy(std::make_unique<CountingProxySetting>(clears), &owner,
                                               home.filePath("system_proxy"));
  velmora::app::ApplicationOptions options;
  options.preferences = &preferences;
  options.env = velmora::builder::BuildEnv::current("1.0.0");
  options.shell = velmora::app::shellChain(services, global, shell, [] {});
  // The program's window element, but listening to a session end of its own rather than to
  // this process's signals.
  velmora::WindowExtManager ext;
  options.shell.window = [&](velmora::app::Application& app) {
    velmora::WindowManager::Deps deps{global.store(), app.controller(), velmora::render(), [](bool) {}};
    deps.ext = &ext;
    return std::make_unique<velmora::WindowManager>(shell.mainWindow(), std::move(deps));
  };
  QStringList made, ended;
  options.onChainElement = [&](QObject* element) {
    made << element->objectName();
    connect(element, &QObject::destroyed, this, [&ended](QObject* gone) { ended << gone->objectName(); });
  };
  const QStringList chain{"StatusManager",   "ThemeManager",  "WindowManager",
                          "TrayManager",     "HotKeyManager", "ProxyManager",
                          "AppStateManager", "CoreManager",   "ConnectivityManager"};
  {
    velmora::app::Application app(global, core, events, options, {}, {});
    QCOMPARE(made, chain);
    QCOMPARE(app.chainNames(), chain);
    QVERIFY(ended.isEmpty());
    // The proxy element is live: its first state cleared the system proxy.
    QTRY_COMPARE(*clears, 1);
    // The lifecycle's "resumed" resumes drawing: a pending pause is called off.
    velmora::render().pause();
    QVERIFY(Throttler::instance().isBlocking(FunctionTag::renderPause));
    app.appStateManager().onLifecycle(Qt::ApplicationActive);
    QVERIFY(!Throttler::instance().isBlocking(FunctionTag::renderPause));
    QVERIFY(!velmora::render().isPaused());
  }
  QStringList reversed(chain.rbegin(), chain.rend());
  QCOMPARE(ended, reversed);

  // Elements the caller leaves out are skipped; the order of the others holds.
  made.clear();
  ended.clear();
  options.shell = {};
  {
    velmora::app::Application app(global, core, events, options, {}, {});
    QCOMPARE(made, QStringList({"StatusManager", "ThemeManager", "AppStateManager", "CoreManager"}));
  }
  QCOMPARE(ended, QStringList({"CoreManager", "AppStateManager", "ThemeManager", "StatusManager"}));
  AppPath::instance().setHomeDirPath({});
}

void TestFrame::itemsPerWidth_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("profiles");
  QTest::addColumn<bool>("logs");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("600, no profile") << 600 << false << false << QStringList{"Dashboard", "Profiles", "Tools"};
  QTest::newRow("600, a profile") << 600 << true << true
                                  << QStringList{"Dashboard", "Proxies", "Profiles", "Tools"};
  QTest::newRow("601, no profile") << 601 << false << false
                                   << QStringList{"Dashboard", "Profiles", "Requests", "Connections",
                                                  "Tools"};
  QTest::newRow("601, a profile, logs")
      << 601 << true << true
      << QStringList{"Dashboard", "Proxies", "Profiles", "Requests", "Connections", "Logs", "Tools"};
}

void TestFrame::itemsPerWidth() {
  QFETCH(int, width);
  QFETCH(bool, profiles);
  QFETCH(bool, logs);
  QFETCH(QStringList, expected);
  FrameFixture f(QSize(width, 700));
  if (profiles) f.store().set<Slice::Profiles>({profile("1700000000001")});
  f.store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.openLogs = logs;
    return s;
  });
  testing::settle();
  QCOMPARE(destinationNames(f.frame.get()), expected);
  auto* home = f.frame->homePage();
  QCOMPARE(home->bottomBar()->isVisible(), width <= 600);
  QCOMPARE(home->sidebar()->sideBar()->isVisible(), width > 600);
  QCOMPARE(f.store().app().sideWidth, width > 600 ? 96.0 : 0.0);
  // Every destination is a button named by its page that the keyboard reaches: pressing one
  // by name switches the page.
  for (auto* d : f.frame->findChildren<NavigationDestination*>()) {
    if (!d->isVisible()) continue;
    QVERIFY(d->focusPolicy() & Qt::TabFocus);
    QCOMPARE(d->accessibleName(), d->label());
  }
  auto* tools = destination(f.frame.get(), "Tools");
  QVERIFY(tools);
  QTest::mouseClick(tools, Qt::LeftButton);
  testing::settle();
  QVERIFY(f.store().app().pageLabel == PageLabel::tools);
  QCOMPARE(selectedIndex(f.frame.get()), int(expected.size()) - 1);
  QCOMPARE(f.frame->homePage()->pageView()->currentPage()->objectName(), QString("emptyPage_tools"));
}

// The menu button shows and hides the rail's labels, stored in the settings; the busy bar runs
// along the side bar only in wide windows.
void TestFrame::railLabelsAndBusyBar() {
  FrameFixture f(QSize(1000, 700));
  auto* side = f.frame->homePage()->sidebar();
  const bool before = f.store().config().appSetting.showLabel;
  QTest::mouseClick(side->menuButton(), Qt::LeftButton);
  testing::settle();
  QCOMPARE(f.store().config().appSetting.showLabel, !before);
  QCOMPARE(side->rail()->destinations().front()->showLabel(), !before);
  f.store().startLoading();
  testing::settle();
  QVERIFY(side->busyBar()->isVisible());
  QVERIFY(!f.frame->statusManager()->loading()->isShown());
  f.resize(QSize(500, 700));
  QVERIFY(!side->busyBar()->isVisible());
  QVERIFY(f.frame->statusManager()->loading()->isShown());
  QVERIFY(f.frame->statusManager()->loading()->isVisible());
}

void TestFrame::pageChanges_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("animateSetting");
  QTest::addColumn<bool>("slides");
  QTest::newRow("mobile, animation on") << 500 << true << true;
  QTest::newRow("mobile, animation off") << 500 << false << false;
  QTest::newRow("wide, animation on") << 1000 << true << false;
}

// Pages slide only in the mobile layout with the setting on; the dashboard is made anew when
// it comes back, kept pages stay as they were.
void TestFrame::pageChanges() {
  QFETCH(int, width);
  QFETCH(bool, animateSetting);
  QFETCH(bool, slides);
  FrameFixture f(QSize(width, 700));
  f.store().update<Slice::AppSetting>([&](AppSettingProps s) {
    s.isAnimateToPage = animateSetting;
    return s;
  });
  testing::settle();
  auto* view = f.frame->homePage()->pageView();
  QPointer<QWidget> dashboard = view->currentPage();
  QVERIFY(dashboard);
  {
    velmora::ui::motion::Scope manual(1.0, true);  // animations wait at their first frame
    QTest::mouseClick(destination(f.frame.get(), "Profiles"), Qt::LeftButton);
    testing::settle();
    QCOMPARE(view->animation()->state() != QAbstractAnimation::Stopped, slides);
    view->animation()->setCurrentTime(view->animation()->duration());
    testing::settle();
  }
  QCOMPARE(view->currentPage()->objectName(), QString("emptyPage_profiles"));
  QPointer<QWidget> profiles = view->currentPage();
  QTest::mouseClick(destination(f.frame.get(), "Dashboard"), Qt::LeftButton);
  testing::settle();
  QTRY_VERIFY(!dashboard);  // not kept: gone once left
  QCOMPARE(view->currentPage()->objectName(), QString("emptyPage_dashboard"));
  QVERIFY(profiles);  // kept
  QVERIFY(!profiles->isVisible());
}

void TestFrame::pageSlidePassesBetween_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<double>("scale");
  QTest::addColumn<bool>("slides");
  QTest::newRow("mobile") << 500 << 1.0 << true;
  QTest::newRow("mobile, motion off") << 500 << 0.0 << false;
  QTest::newRow("wide") << 1000 << 1.0 << false;
}

// The pages move as one strip: going from the first page to the fourth, the two between pass
// through the view on the way, a built page as itself and one not built yet as bare surface.
// A new destination picked mid-slide moves on from where the strip stands. Without motion,
// and outside the mobile layout, the page changes at once.
void TestFrame::pageSlidePassesBetween() {
  QFETCH(int, width);
  QFETCH(double, scale);
  QFETCH(bool, slides);
  FrameFixture f(QSize(width, 700));
  f.store().set<Slice::Profiles>({profile("1700000000001")});
  f.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.isAnimateToPage = true;
    return s;
  });
  testing::settle();
  auto* view = f.frame->homePage()->pageView();
  const QStringList names = destinationNames(f.frame.get());
  QVERIFY(names.size() >= 4);
  {
    velmora::ui::motion::Scope instant(0, false);
    QTest::mouseClick(destination(f.frame.get(), names[1]), Qt::LeftButton);
    testing::settle();
    QTest::mouseClick(destination(f.frame.get(), names[0]), Qt::LeftButton);
    testing::settle();
  }
  const auto labelAt = [&](int k) { return int(view->items()[std::size_t(k)].label); };
  QPointer<velmora::ui::Navigator> kept = view->navigatorOf(PageLabel(labelAt(1)));
  QVERIFY(kept);
  QVERIFY(!view->navigatorOf(PageLabel(labelAt(2))));
  // The widget showing strip place k, or nullptr.
  const auto shown = [&](int k) -> QWidget* {
    for (auto* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible() && w->property("pageLabel").toInt() == labelAt(k)) return w;
    return nullptr;
  };
  const auto visiblePages = [&] {
    int n = 0;
    for (auto* w : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) n += w->isVisible();
    return n;
  };

  velmora::ui::motion::Scope motion(scale, scale > 0);
  QTest::mouseClick(destination(f.frame.get(), names[3]), Qt::LeftButton);
  testing::settle();
  QCOMPARE(view->currentIndex(), 3);
  QCOMPARE(view->animation()->state() != QAbstractAnimation::Stopped, slides);
  if (slides) {
    QCOMPARE(shown(1), kept.data());  // the built page itself goes by, not a stand-in
    QVERIFY(shown(2));
    QCOMPARE(shown(2)->objectName(), QString("pageStandIn"));
    const int w = view->width();
    bool passed[4] = {};
    int previous = w * 4;
    for (int ms = 0; ms < velmora::pages::HomePageView::kSlideMs; ms += 10) {
      view->animation()->setCurrentTime(ms);
      const double t = velmora::ui::curves::easeOut().valueForProgress(ms / 300.0);
      const int x = int(std::lround((3 - 3 * t) * w));
      QVERIFY(x <= previous);
      previous = x;
      for (int k = 0; k < 4; ++k) {
        QWidget* page = shown(k);
        QVERIFY2(page, qPrintable(QString("page %1 at %2 ms").arg(k).arg(ms)));
        QCOMPARE(page->geometry(), QRect(x + (k - 3) * w, 0, w, view->height()));
        passed[k] |= page->x() > -w && page->x() < w;
      }
    }
    QVERIFY(passed[1]);
    QVERIFY(passed[2]);
    // Back to the second page halfway: it moves on from where it stands, the strip now spans
    // the pages from there to it.
    view->animation()->setCurrentTime(150);
    const int at = shown(1)->x();
    QTest::mouseClick(destination(f.frame.get(), names[1]), Qt::LeftButton);
    testing::settle();
    QCOMPARE(view->currentIndex(), 1);
    QCOMPARE(shown(1)->x(), at);
    QVERIFY(!shown(0));
    QCOMPARE(shown(2)->x(), at + w);
    QCOMPARE(shown(3)->x(), at + 2 * w);
    view->animation()->setCurrentTime(velmora::pages::HomePageView::kSlideMs);
    testing::settle();
    QCOMPARE(shown(1)->geometry(), view->rect());
    QVERIFY(kept && kept->isVisible());
  } else {
    QCOMPARE(shown(3)->geometry(), view->rect());
    QVERIFY(kept && !kept->isVisible());
  }
  // Once there only the page shown is visible; built pages are kept, stand-ins are gone.
  QCOMPARE(visiblePages(), 1);
  QVERIFY(view->findChildren<QWidget*>("pageStandIn").isEmpty());
}

// A page opened above the frame closes first; the next back request reaches back-or-exit.
void TestFrame::backOrder() {
  FrameFixture f(QSize(1000, 700));
  auto* page = new QWidget;
  velmora::ui::Navigator::push(f.frame->homePage(), page);
  testing::settle();
  QVERIFY(f.frame->navigator()->canPop());
  f.frame->homePage()->back();
  testing::settle();
  QVERIFY(!f.frame->navigator()->canPop());
  QCOMPARE(f.backOrExit, 0);
  f.frame->homePage()->back();
  testing::settle();
  QCOMPARE(f.backOrExit, 1);
  // The window's close path goes the same way.
  f.frame->close();
  testing::settle();
  QCOMPARE(f.backOrExit, 2);
  QVERIFY(f.frame->isVisible());
}

void TestFrame::pagesOpenInTheirArea_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<bool>("inPage");  // false: above the whole frame (the mobile view mode)
  QTest::addColumn<bool>("throughSheet");
  QTest::newRow("desktop 1280x800") << QSize(1280, 800) << true << false;
  QTest::newRow("desktop, from a sheet") << QSize(1280, 800) << false << true;
  QTest::newRow("laptop 700x600") << QSize(700, 600) << true << false;
  QTest::newRow("mobile 500x700") << QSize(500, 700) << false << false;
}

// Outside the mobile view mode every page sits in a navigator of its own: a page it opens
// covers its area only, the rail stays shown beside it and still switches pages, and back
// closes the opened page first. In the mobile view mode pages open over the whole frame,
// bottom bar included; a page opened from a sheet lies above the sheet, over the whole window.
// Dialogs always cover the whole window.
void TestFrame::pagesOpenInTheirArea() {
  QFETCH(QSize, size);
  QFETCH(bool, inPage);
  QFETCH(bool, throughSheet);
  FrameFixture f(size);
  QTest::mouseClick(destination(f.frame.get(), "Tools"), Qt::LeftButton);
  testing::settle();
  auto* view = f.frame->homePage()->pageView();
  QWidget* tools = view->currentPage();
  QCOMPARE(tools->objectName(), QString("emptyPage_tools"));
  QWidget* context = tools;
  if (throughSheet) {
    context = new QLabel("sheet");
    velmora::ui::showModalSideSheet(tools, context, 360, std::nullopt);
    testing::settle();
  }
  auto* page = new QLabel("opened page");
  page->setAutoFillBackground(true);
  QPointer<velmora::ui::PageRoute> route = velmora::ui::Navigator::push(context, page);
  QVERIFY(route);
  testing::settle();
  const auto placed = [&](QWidget* w) { return QRect(w->mapTo(f.frame.get(), QPoint(0, 0)), w->size()); };
  if (inPage) {
    QCOMPARE(route->host(), view->navigatorOf(PageLabel::tools)->overlay());
    QCOMPARE(placed(route), placed(view));
    QVERIFY(f.frame->homePage()->sidebar()->rail()->isVisible());
    QVERIFY(!placed(f.frame->homePage()->sidebar()->rail()).intersects(placed(route)));
  } else {
    QCOMPARE(route->host(), f.frame->navigator()->overlay());
    QCOMPARE(placed(route), f.frame->rect());
  }
  if (!throughSheet)
    testing::saveScreenshot(f.frame.get(),
                            QString("frame_page_opened_%1x%2").arg(size.width()).arg(size.height()));
  // A dialog opened from the page covers the whole window, and back closes it first.
  auto* dialog = new QLabel("dialog");
  QPointer<velmora::ui::DialogRoute> shownDialog = velmora::ui::showCommonDialog(page, dialog);
  testing::settle();
  QCOMPARE(shownDialog->host(), f.frame->navigator()->overlay());
  f.frame->homePage()->back();
  testing::settle(6);
  QVERIFY(shownDialog.isNull() || shownDialog->isPopping());
  QVERIFY(!route->isPopping());
  if (throughSheet) {
    f.frame->homePage()->back();  // the page first, then the sheet
    testing::settle(6);
    QVERIFY(route.isNull() || route->isPopping());
    f.frame->homePage()->back();
    testing::settle(6);
    QVERIFY(!f.frame->navigator()->canPop());
    QCOMPARE(f.backOrExit, 0);
    return;
  }
  if (inPage) {
    // Another page and back: the opened page is still there.
    QTest::mouseClick(destination(f.frame.get(), "Dashboard"), Qt::LeftButton);
    testing::settle();
    QVERIFY(!route->isVisible());
    QTest::mouseClick(destination(f.frame.get(), "Tools"), Qt::LeftButton);
    testing::settle();
    QVERIFY(route->isVisible());
  }
  f.frame->homePage()->back();
  testing::settle(6);
  QVERIFY(route.isNull() || route->isPopping());
  QCOMPARE(f.backOrExit, 0);
  f.frame->homePage()->back();
  testing::settle(6);
  QCOMPARE(f.backOrExit, 1);
  // Going back to the first route closes what pages opened too.
  velmora::ui::PageRoute* again = velmora::ui::Navigator::push(tools, new QLabel("again"));
  testing::settle();
  QVERIFY(again);
  QPointer<velmora::ui::PageRoute> watched = again;
  f.frame->popToFirstRoute();
  testing::settle(6);
  QVERIFY(watched.isNull() || watched->isPopping());
}

// Narrowing the window while on a page the bottom bar lacks: the bar and the page agree on
// the first item; the stored page comes back when the window is wide again.
void TestFrame::pageOutsideItems() {
  FrameFixture f(QSize(1000, 700));
  QTest::mouseClick(destination(f.frame.get(), "Connections"), Qt::LeftButton);
  testing::settle();
  auto* view = f.frame->homePage()->pageView();
  QCOMPARE(view->currentPage()->objectName(), QString("emptyPage_connections"));
  f.resize(QSize(500, 700));
  QVERIFY(f.store().app().pageLabel == PageLabel::connections);
  QCOMPARE(selectedIndex(f.frame.get()), 0);
  QCOMPARE(view->currentPage()->objectName(), QString("emptyPage_dashboard"));
  f.resize(QSize(1000, 700));
  QCOMPARE(view->currentPage()->objectName(), QString("emptyPage_connections"));
  QCOMPARE(selectedIndex(f.frame.get()), destinationNames(f.frame.get()).indexOf("Connections"));
}

void TestFrame::messageDialogs_data() {
  QTest::addColumn<bool>("cancelable");
  QTest::addColumn<QString>("press");  // "Confirm", "Cancel" or "" (the dimmed area)
  QTest::addColumn<int>("expected");   // 1 true, 0 false, -1 none
  QTest::newRow("confirm") << true << "Confirm" << 1;
  QTest::newRow("cancel") << true << "Cancel" << 0;
  QTest::newRow("only confirm") << false << "Confirm" << 1;
  QTest::newRow("dismissed") << true << "" << -1;
}

// Message dialogs appear over the window with their styled text and give their answer.
void TestFrame::messageDialogs() {
  QFETCH(bool, cancelable);
  QFETCH(QString, press);
  QFETCH(int, expected);
  FrameFixture f(QSize(1000, 700));
  velmora::manager::ScreenPresenter presenter(f.status, f.frame->navigator());
  MessageRequest request;
  request.title = "Tip";
  request.message = {{"Do you want to pass", TextSpan::Style::body},
                     {" http://127.0.0.1/<b>x</b> ", TextSpan::Style::link},
                     {"create profile", TextSpan::Style::body}};
  request.confirmText = "Confirm";
  request.cancelText = "Cancel";
  request.cancelable = cancelable;
  int calls = 0;
  std::optional<bool> answer;
  presenter.showMessage(request, [&](std::optional<bool> a) {
    ++calls;
    answer = a;
  });
  testing::settle();
  auto* body = f.frame->findChild<QTextEdit*>("messageBody");
  QVERIFY(body);
  QVERIFY(body->isReadOnly());
  // Outside text stays text.
  QVERIFY(body->toPlainText().contains("<b>x</b>"));
  auto button = [&](const QString& name) -> QAbstractButton* {
    for (auto* b : f.frame->findChildren<velmora::ui::TextButton*>())
      if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
  };
  QCOMPARE(button("Cancel") != nullptr, cancelable);
  if (press == "Confirm" && cancelable) testing::saveScreenshot(f.frame.get(), "frame_message");
  if (press.isEmpty()) {
    QTest::mouseClick(f.frame->navigator()->overlay()->top(), Qt::LeftButton, {}, QPoint(5, 5));
  } else {
    QTest::mouseClick(button(press), Qt::LeftButton);
  }
  testing::settle(6);
  QCOMPARE(calls, 1);
  QCOMPARE(answer.has_value() ? int(*answer) : -1, expected);
  QVERIFY(!f.frame->navigator()->canPop());
  // Notices go to the status manager.
  presenter.showNotifier("Export Success", std::nullopt);
  QCOMPARE(f.status.shown().back().text, std::string("Export Success"));
}

void TestFrame::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestFrame::screenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  {
    FrameFixture f(QSize(1000, 700));
    f.store().set<Slice::Profiles>({profile("1700000000001")});
    for (bool labels : {true, false}) {
      f.store().update<Slice::AppSetting>([&](AppSettingProps s) {
        s.showLabel = labels;
        return s;
      });
      testing::settle();
      testing::saveScreenshot(f.frame.get(),
                              QString("frame_1000x700_labels_%1%2").arg(labels ? "on" : "off", suffix));
    }
  }
  {
    FrameFixture f(QSize(500, 700));
    f.store().set<Slice::Profiles>({profile("1700000000001")});
    f.store().startLoading();
    f.status.message("Profile applied: the engine took the new configuration");
    testing::settle();
    QVERIFY(f.frame->statusManager()->loading()->isShown());
    testing::saveScreenshot(f.frame.get(), "frame_500x700_loading_notice" + suffix);
  }
  testing::useTheme(false);
}

// The program's parts over the real stand-in engine: the sample profile is applied, the side
// bar switches pages, and an error line of the engine shows as a notice.
void TestFrame::endToEnd() {
  const ojson scenario = ojson::parse(R"({"events": [{"type": "log", "afterMs": 1500,
      "data": {"LogLevel": "error", "Payload": "engine says: rule set failed"}}]})");
  enginetest::EngineHome home(scenario, enginetest::engineOptions(30s, 20s));
  QTemporaryDir assets;
  for (const QString& name : velmora::core::CoreController::geoFileNames())
    QVERIFY(enginetest::writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8()));
  home.controller->setAssetRoot(assets.path());
  GlobalState global;
  global.isPre = false;
  QVERIFY(velmora::startup::importSampleProfile(global.store(), sourcePath("samples/sample-profile.yaml"))
              .isEmpty());
  AppWindow window(global, home, AppWindow::Pages::emptyStates);
  auto& app = window.app;
  auto& frame = window.frame;
  QVERIFY(window.show());
  app->start();
  QTRY_VERIFY_WITH_TIMEOUT(global.appState().isInit && global.appState().coreStatus == CoreStatus::connected,
                           30000);
  QTRY_VERIFY_WITH_TIMEOUT(!global.appState().groups.empty(), 30000);
  QCOMPARE(global.appState().viewSize.width, 1000.0);
  // The side bar switches pages by name.
  QTRY_VERIFY(destination(frame.get(), "Profiles"));
  QTest::mouseClick(destination(frame.get(), "Profiles"), Qt::LeftButton);
  testing::settle();
  QVERIFY(global.appState().pageLabel == PageLabel::profiles);
  QCOMPARE(frame->homePage()->pageView()->currentPage()->objectName(), QString("emptyPage_profiles"));
  // The engine's error line appears as a notice.
  QTRY_VERIFY_WITH_TIMEOUT(frame->statusManager()->card(), 15000);
  QCOMPARE(frame->statusManager()->card()->text(), QString("engine says: rule set failed"));
  testing::saveScreenshot(frame.get(), "frame_end_to_end");
  global.setPresenter(nullptr);
  frame.reset();
  app.reset();
}

int main(int argc, char** argv) {
  // Under a display (Xvfb in CI) the window is a real X11 window; without one, offscreen.
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
  // The update check and the address lookup stay on loopback (a closed port).
  qputenv("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
  qputenv("VELMORA_IP_URL", "http://127.0.0.1:9/");
  QApplication app(argc, argv);
  TestFrame test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_frame_window.moc"
