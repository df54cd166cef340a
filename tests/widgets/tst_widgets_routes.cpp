// Routes, navigator and back handling: results, transitions per view mode, the order in which
// a back request is offered, pop guards, counted back blocks, and no nested event loops.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "l10n/l10n.h"
#include "widget_test_support.h"
#include "widgets/dialog.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/overlay.h"
#include "widgets/pop_scope.h"
#include "widgets/route_await.h"

using namespace velmora::ui;

namespace {
// The least coroutine type: runs at once, nobody waits for it.
struct Detached {
  // The promise never suspends, at the start or at the end, so the coroutine body runs during the
  // call up to its first co_await. Its frame frees itself when the body finishes, and the caller
  // gets an empty object with nothing to wait on or destroy.
  struct promise_type {
    Detached get_return_object() { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    // An exception that escapes the coroutine ends the test process, because no caller holds the
    // frame to rethrow it.
    void unhandled_exception() { std::terminate(); }
  };
};

// Shows a common dialog over context and suspends until its route completes, then appends the
// RouteResult to out. out must outlive the dialog, because the write happens after awaitDialog has
// already returned.
Detached awaitDialog(QWidget* context, QList<RouteResult>* out) {
  out->append(co_await routeResult(showCommonDialog(context, new QLabel(QStringLiteral("d")))));
}

// A plain red block of 200 x 100: what a dialog shows, so its size and opacity can be read.
class RedBlock : public QWidget {
 public:
  // A fixed hint makes the content 200 px wide at full scale, which is the width that
  // dialogFadesAndScales compares with 200 * scale.
  QSize sizeHint() const override { return {200, 100}; }

 protected:
  // A pure red fill gives a large red-minus-green difference, which seenBlock looks for against
  // the dimmed background.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// The red block's width on the middle row of the picture and its opacity, from how far its
// green channel falls below the dimmed window beside it.
struct SeenBlock {
  // Logical pixels; it stays 0 when no column on the middle row is red enough.
  int width = 0;
  // Stays 0 when the background beside the block has no green to compare against.
  double opacity = 0;
};
// Scans only the middle row of the grabbed window and takes the pixel at x = 5 as the dimmed
// background, so the block must not reach that column. Opacity is read at the image centre, which
// must lie inside the block.
SeenBlock seenBlock(QWidget* window) {
  // Converting to RGB32 gives pixelColor one known format, whatever format grab produced.
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // grab works in device pixels, and dpr turns the measured width back into logical pixels.
  const qreal dpr = window->devicePixelRatio();
  const int y = int(image.height() / 2);
  const QColor beside = image.pixelColor(5, y);
  int left = -1, right = -1;
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, y);
    // The margin of 12 keeps antialiased edges and noise out. For example, a grey background has a
    // difference of 0, while red at full opacity has 255.
    if (c.red() - c.green() > beside.red() - beside.green() + 12) {
      if (left < 0) left = x;
      right = x;
    }
  }
  SeenBlock seen;
  // Example: at dpr 2, device columns 300 to 699 are 400 pixels, which rounds to 200 logical
  // pixels.
  if (left >= 0) seen.width = int(std::lround((right - left + 1) / dpr));
  const QColor middle = image.pixelColor(image.width() / 2, y);
  // Red has no green, so drawing it with opacity a leaves (1 - a) of the background's green. With
  // 100 beside and 60 in the middle, that gives 1 - 0.6 = 0.4.
  if (beside.green() > 0) seen.opacity = 1.0 - double(middle.green()) / beside.green();
  return seen;
}
}  // namespace
using testing::makeWindow;
using testing::settle;

// Registers the enum with the meta-type system so that QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(PageRoute::Transition)

class TstWidgetsRoutes : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { testing::startWidgetTests(); }
  // Runs after every test function. It clears the global root handler and back-block listener so
  // their lambdas, which capture a finished test's locals, are never called again. It then drains
  // pending events and fails if any event loop was counted.
  void cleanup() {
    back::setRootHandler({});
    SystemBackBlock::setListener({});
    settle();
    QCOMPARE(testing::nestedLoops(), 0);
  }

  // Checks the detector itself: one run of a QEventLoop must count as 1. The count is reset
  // afterwards so that cleanup's check for zero still passes.
  void nestedLoopDetectorCountsEveryLoop() {
    QEventLoop loop;
    // The queued quit makes exec return after a single pass over events.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(testing::nestedLoops(), 1);
    testing::resetNestedLoops();
  }

  // No component may start an event loop of its own: no exec() calls in their sources.
  void sourcesStartNoEventLoop_data() {
    QTest::addColumn<QString>("path");
    // The root comes from VELMORA_SOURCE_DIR, and each header and source file under app/widgets
    // becomes one row.
    const QDir dir(qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/app/widgets"));
    const QStringList files = dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files);
    // Fails when the directory is wrong or empty; otherwise there would be no rows and nothing
    // would be checked.
    QVERIFY(files.size() > 10);
    for (const QString& f : files) QTest::newRow(qPrintable(f)) << dir.filePath(f);
  }
  void sourcesStartNoEventLoop() {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // This is a plain text search, so a mention in a comment also fails. The \b keeps names ending
    // in exec from matching, and QDialog\b lets longer names such as QDialogButtonBox through.
    static const QRegularExpression loop(
        QStringLiteral(R"((\bexec\s*\(|QEventLoop|QDialog\b|QMessageBox|processEvents))"));
    const auto match = loop.match(text);
    // On failure, the message shows the text that matched.
    QVERIFY2(!match.hasMatch(), qPrintable(match.captured()));
  }

  void pushAndPopWithResult_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<PageRoute::Transition>("transition");
    QTest::addColumn<QVariant>("result");
    // The window width selects the view mode and with it the transition: 600 gives sharedAxis,
    // while 700 and 1200 give fade.
    QTest::newRow("mobile 600, value") << 600 << PageRoute::Transition::sharedAxis << QVariant(42);
    QTest::newRow("laptop 700, value")
        << 700 << PageRoute::Transition::fade << QVariant(QStringLiteral("ok"));
    QTest::newRow("desktop 1200, none") << 1200 << PageRoute::Transition::fade << QVariant();
  }
  void pushAndPopWithResult() {
    QFETCH(int, width);
    QFETCH(PageRoute::Transition, transition);
    QFETCH(QVariant, result);
    auto w = makeWindow(QSize(width, 500));
    int calls = 0;
    RouteResult got;
    PageRoute* route = Navigator::push(w.root, new QLabel(QStringLiteral("page")), [&](RouteResult r) {
      ++calls;
      got = r;
    });
    QVERIFY(route);
    QCOMPARE(route->transition(), transition);
    QVERIFY(w.navigator->canPop());
    QVERIFY(route->content()->isVisible());
    QVERIFY(!w.root->isVisible());  // covered by the opaque page
    // Rows with an invalid QVariant pop with std::nullopt, so the callback must receive no value.
    w.navigator->pop(result.isValid() ? RouteResult(result) : std::nullopt);
    settle();
    QCOMPARE(calls, 1);
    QCOMPARE(got.has_value(), result.isValid());
    if (result.isValid()) QCOMPARE(*got, result);
    QVERIFY(w.root->isVisible());
    QVERIFY(!w.navigator->canPop());
    QVERIFY(!w.navigator->overlay()->isVisible());
    // A second pop of a finished route changes nothing.
    route = nullptr;
    // Nothing is left to pop, so the callback count must stay at 1.
    w.navigator->pop(QVariant(1));
    settle();
    QCOMPARE(calls, 1);
  }

  void transitionRunsOnPicturesThenShowsLivePage_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("ms");
    // Rows: 500 px wide uses the 300 ms shared axis, and 900 px wide uses the 200 ms fade.
    QTest::newRow("shared axis") << 500 << 300;
    QTest::newRow("fade") << 900 << 200;
  }
  void transitionRunsOnPicturesThenShowsLivePage() {
    QFETCH(int, width);
    QFETCH(int, ms);
    auto w = makeWindow(QSize(width, 400));
    // Under this scope the route's animation does not run by itself and is stepped through
    // setCurrentTime.
    motion::Scope manual(1.0, true);
    PageRoute* route = Navigator::push(w.root, new QLabel(QStringLiteral("page")));
    QCOMPARE(route->animation()->duration(), ms);
    // While the transition runs, the live content stays hidden and the root stays shown; it swaps
    // only at the end.
    QVERIFY(!route->content()->isVisible());
    QVERIFY(w.root->isVisible());
    route->animation()->setCurrentTime(ms / 2);
    QVERIFY(route->value() > 0 && route->value() < 1);
    route->animation()->setCurrentTime(ms);
    QCOMPARE(route->value(), 1.0);
    QVERIFY(route->content()->isVisible());
    QVERIFY(!w.root->isVisible());
  }

  // Which parts hear a back request, by how it comes (a page's back action, Escape, the mouse's
  // back button), what is open and how the guards answer. Escape and the mouse's back button
  // close what lies on top and never reach the root's back-or-exit action.
  void backRequestOrder_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("withRoute");
    // -1 means no CommonPopScope is installed. 0 and 1 are the answers the guard gives at once.
    QTest::addColumn<int>("routeGuard");  // -1 none, 0 refuses, 1 allows
    QTest::addColumn<int>("rootGuard");
    QTest::addColumn<bool>("routeClosed");
    QTest::addColumn<int>("routeAsked");
    QTest::addColumn<int>("rootAsked");
    QTest::addColumn<int>("rootHandler");
    for (const QString& way :
         {QStringLiteral("request"), QStringLiteral("escape"), QStringLiteral("mouse")}) {
      // Only a back request reaches the root handler; the escape and mouse rows expect no handler
      // call.
      const int reachesRoot = way == QStringLiteral("request") ? 1 : 0;
      const auto row = [&](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(way + QStringLiteral(": ") + QLatin1String(name)));
      };
      row("route without guard closes") << way << true << -1 << 0 << true << 0 << 0 << 0;
      // Once the route's guard refuses, the request stops there, so the root guard is never asked
      // even though it would allow.
      row("route guard refuses") << way << true << 0 << 1 << false << 1 << 0 << 0;
      row("route guard allows") << way << true << 1 << 1 << true << 1 << 0 << 0;
      // With no route open, the root guard is asked, and a refusal keeps the handler from running.
      row("root guard refuses") << way << false << -1 << 0 << false << 0 << 1 << 0;
      row("root guard allows") << way << false << -1 << 1 << false << 0 << 1 << reachesRoot;
      row("nothing: root handler") << way << false << -1 << -1 << false << 0 << 0 << reachesRoot;
    }
  }
  void backRequestOrder() {
    QFETCH(QString, way);
    QFETCH(bool, withRoute);
    QFETCH(int, routeGuard);
    QFETCH(int, rootGuard);
    QFETCH(bool, routeClosed);
    QFETCH(int, routeAsked);
    QFETCH(int, rootAsked);
    QFETCH(int, rootHandler);
    auto w = makeWindow(QSize(800, 600));
    back::install(w.window.get());
    int rootCalls = 0;
    back::setRootHandler([&] { ++rootCalls; });
    int rootAsks = 0, routeAsks = 0;
    if (rootGuard >= 0)
      new CommonPopScope(w.root, [&, rootGuard](std::function<void(bool)> answer) {
        ++rootAsks;
        answer(rootGuard == 1);
      });
    int done = 0;
    QPointer<DialogRoute> route;
    if (withRoute) {
      auto* content = new QLabel(QStringLiteral("dialog"));
      if (routeGuard >= 0)
        new CommonPopScope(content, [&, routeGuard](std::function<void(bool)> answer) {
          ++routeAsks;
          answer(routeGuard == 1);
        });
      route = showCommonDialog(w.root, content, {}, [&](RouteResult) { ++done; });
      settle();
    }
    if (way == QStringLiteral("request"))
      QVERIFY(back::request(w.window.get()));
    else if (way == QStringLiteral("escape"))
      QTest::keyClick(w.window.get(), Qt::Key_Escape);
    else
      QTest::mouseClick(route ? static_cast<QWidget*>(route) : w.root, Qt::BackButton, {}, QPoint(5, 5));
    settle();
    QCOMPARE(routeAsks, routeAsked);
    QCOMPARE(rootAsks, rootAsked);
    QCOMPARE(rootCalls, rootHandler);
    QCOMPARE(done, routeClosed ? 1 : 0);
    // A closed route may be deleted already or still running its way out; both count as closed.
    QCOMPARE(route.isNull() || route->isPopping(), !withRoute || routeClosed);
  }

  // A dialog comes in over 150 ms: it fades in during the first 30 % and grows from 80 % of
  // its size, decelerating; it leaves over 75 ms, fading at its full size. Sampled on the
  // window's picture at set times.
  void dialogFadesAndScales_data() {
    QTest::addColumn<bool>("leaving");
    QTest::addColumn<int>("ms");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");
    QTest::newRow("in 0 ms") << false << 0 << 0.0 << 0.8;
    // Opacity rises linearly over the first 30 %, or 45 ms, so 21 / 45 = 0.4667. The scale eases
    // as 1 - (1 - t)^2: at t = 0.14 this gives 0.8 + 0.2 * 0.2604 = 0.852.
    QTest::newRow("in 21 ms") << false << 21 << 0.4667 << 0.8 + 0.2 * (1 - 0.86 * 0.86);
    // At 45 ms, t = 0.3, so 1 - 0.49 = 0.51 and the scale is 0.902.
    QTest::newRow("in 45 ms") << false << 45 << 1.0 << 0.8 + 0.2 * (1 - 0.7 * 0.7);
    QTest::newRow("in 75 ms") << false << 75 << 1.0 << 0.95;
    QTest::newRow("in 150 ms") << false << 150 << 1.0 << 1.0;
    // Leaving counts down from 75 ms to 0: opacity is ms / 75, here 60 / 75 = 0.8, at full scale.
    QTest::newRow("out 60 of 75 ms") << true << 60 << 0.8 << 1.0;
    QTest::newRow("out 30 of 75 ms") << true << 30 << 0.4 << 1.0;
    QTest::newRow("out 0 of 75 ms") << true << 0 << 0.0 << 1.0;
  }
  void dialogFadesAndScales() {
    QFETCH(bool, leaving);
    QFETCH(int, ms);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    auto w = makeWindow(QSize(800, 600));
    velmora::ui::motion::Scope manual(1.0, true);
    DialogOptions options;
    options.filter = false;
    int done = 0;
    QPointer<DialogRoute> route =
        showCommonDialog(w.root, new RedBlock, options, [&](RouteResult) { ++done; });
    QCOMPARE(route->animation()->duration(), DialogRoute::kDurationMs);
    if (leaving) {
      // The dialog is first fully shown, so that pop starts its way out from the end.
      route->animation()->setCurrentTime(DialogRoute::kDurationMs);
      settle();
      // pop switches the animation to the 75 ms way out, which runs backwards; time 0 means gone.
      route->pop();
      QCOMPARE(route->animation()->duration(), DialogRoute::kReverseMs);
    }
    const int duration = route->animation()->duration();
    route->animation()->setCurrentTime(ms);
    settle();
    // lookAt takes progress as a fraction, for example 21 / 150 = 0.14 for an entering dialog.
    const DialogRoute::Look look = DialogRoute::lookAt(double(ms) / duration, leaving);
    QVERIFY2(std::abs(look.opacity - opacity) < 0.01, qPrintable(QString::number(look.opacity)));
    QVERIFY2(std::abs(look.scale - scale) < 0.01, qPrintable(QString::number(look.scale)));
    const SeenBlock seen = seenBlock(w.window.get());
    // Below 5 % opacity the block is too faint to pass the red threshold, so no width is expected.
    if (opacity < 0.05) {
      QCOMPARE(seen.width, 0);
    } else {
      // The 2.5 px tolerance covers rounding of the scaled width, for example 200 * 0.852 = 170.4
      // px.
      QVERIFY2(std::abs(seen.width - 200 * scale) <= 2.5, qPrintable(QString::number(seen.width)));
      QVERIFY2(std::abs(seen.opacity - opacity) < 0.04, qPrintable(QString::number(seen.opacity)));
    }
    if (!leaving && ms == 21)
      testing::saveScreenshot(w.window.get(), QStringLiteral("widgets_dialog_entering_21ms"));
    // Gone once the way out has run.
    QCOMPARE(done, leaving && ms == 0 ? 1 : 0);
    // Entering rows end here, and so does a leaving row whose route is already deleted.
    if (!leaving || !route) return;
    // Running the way out to 0 completes the route and reports its result exactly once.
    route->animation()->setCurrentTime(0);
    settle();
    QCOMPARE(done, 1);
  }

  // The dimmed area behind a dialog is named for assistive tools, in the current language.
  void dialogBarrierIsNamedDismiss() {
    auto w = makeWindow(QSize(800, 600));
    DialogRoute* route = showCommonDialog(w.root, new QLabel(QStringLiteral("d")));
    settle();
    QCOMPARE(route->accessibleName(), appLocalizations().dismiss());
    // This also pins the test's language to English.
    QCOMPARE(route->accessibleName(), QStringLiteral("Dismiss"));
    route->pop();
  }

  // A dialog that may not be dismissed answers only through its own buttons: a press on the
  // dimmed area, Escape, the mouse's back button and a back request leave it open.
  void undismissibleDialogKeepsOpen() {
    auto w = makeWindow(QSize(800, 600));
    back::install(w.window.get());
    int rootCalls = 0;
    back::setRootHandler([&] { ++rootCalls; });
    DialogOptions options;
    options.dismissible = false;
    QList<RouteResult> results;
    auto* content = new RedBlock;
    auto* button = new QPushButton(QStringLiteral("Agree"), content);
    // Route::popOf closes the route that holds the button, with true. This is the only way out for
    // this dialog.
    connect(button, &QPushButton::clicked, button, [button] { Route::popOf(button, true); });
    DialogRoute* route =
        showCommonDialog(w.root, content, options, [&](RouteResult result) { results.append(result); });
    settle();
    // (5, 5) lies on the dimmed area, outside the centred content.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    QTest::mouseClick(route, Qt::BackButton, {}, QPoint(5, 5));
    // The request still reports itself as handled, yet it neither closes the dialog nor calls the
    // root handler.
    QVERIFY(back::request(w.window.get()));
    settle();
    QVERIFY(!route->isPopping());
    QVERIFY(results.isEmpty());
    QCOMPARE(rootCalls, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    QCOMPARE(results.size(), 1);
    QVERIFY(results[0] && results[0]->toBool());
  }

  void escapeAndMouseBackReachTheTopRoute() {
    auto w = makeWindow(QSize(800, 600));
    back::install(w.window.get());
    int done = 0;
    // The callbacks add 1 and 10, so the total shows which dialogs closed.
    showCommonDialog(w.root, new QLabel(QStringLiteral("a")), {}, [&](RouteResult) { ++done; });
    showCommonDialog(w.root, new QLabel(QStringLiteral("b")), {}, [&](RouteResult) { done += 10; });
    settle();
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    settle();
    QCOMPARE(done, 10);  // the top one only
    // With the second dialog gone, top() returns the first one.
    QTest::mouseClick(w.navigator->overlay()->top(), Qt::BackButton, {}, QPoint(5, 5));
    settle();
    QCOMPARE(done, 11);
  }

  // What a control opened gives it the focus back when it closes, however it was pressed: a
  // click does not give a control that Tab reaches the focus, the route still knows it.
  void focusGoesBackToTheOpener_data() {
    QTest::addColumn<bool>("byClick");
    QTest::newRow("key") << false;
    QTest::newRow("click") << true;
  }
  void focusGoesBackToTheOpener() {
    QFETCH(bool, byClick);
    auto w = makeWindow(QSize(800, 600));
    auto* other = new QPushButton(QStringLiteral("other"), w.root);
    auto* opener = new QPushButton(QStringLiteral("open"), w.root);
    // With TabFocus only, a click gives the opener no focus, so the route cannot rely on the focus
    // widget to know its opener.
    opener->setFocusPolicy(Qt::TabFocus);
    opener->move(0, 100);
    other->show();
    opener->show();
    connect(opener, &QPushButton::clicked, w.root,
            [&] { showCommonDialog(w.root, new QLabel(QStringLiteral("d"))); });
    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // Focus starts on another control, so a return to that control cannot be mistaken for a return
    // to the opener.
    other->setFocus(Qt::OtherFocusReason);
    if (byClick) {
      QTest::mouseClick(opener, Qt::LeftButton);
    } else {
      opener->setFocus(Qt::TabFocusReason);
      QTest::keyClick(opener, Qt::Key_Space);
    }
    settle();
    Route* route = w.navigator->overlay()->top();
    QVERIFY(route);
    // The open dialog holds the focus, so the opener must get it back from the route.
    QVERIFY(QApplication::focusWidget() != opener);
    route->pop();
    settle();
    QCOMPARE(QApplication::focusWidget(), opener);
  }

  void guardAnswerAfterThePageWentDoesNothing() {
    auto w = makeWindow(QSize(800, 600));
    int rootCalls = 0;
    back::setRootHandler([&] { ++rootCalls; });
    std::function<void(bool)> pending;
    auto* page = new QLabel(QStringLiteral("page"));
    // The answer is stored and not called, so the route keeps waiting for it.
    new CommonPopScope(page, [&](std::function<void(bool)> answer) { pending = std::move(answer); });
    int done = 0;
    PageRoute* route = Navigator::push(w.root, page, [&](RouteResult) { ++done; });
    // maybePop asks the guard instead of closing.
    route->maybePop();
    QVERIFY(pending);
    QVERIFY(!route->isPopping());  // waits for the answer
    // A direct pop goes past the guard and finishes the route.
    route->pop();                  // gone some other way
    settle();
    QCOMPARE(done, 1);
    // A late answer for a finished route yields neither a second result nor a fall-through to the
    // root handler.
    pending(true);
    settle();
    QCOMPARE(done, 1);
    QCOMPARE(rootCalls, 0);
  }

  void guardAllowsOnceOnly() {
    auto w = makeWindow(QSize(800, 600));
    auto* page = new QLabel(QStringLiteral("page"));
    std::function<void(bool)> pending;
    new CommonPopScope(page, [&](std::function<void(bool)> answer) { pending = std::move(answer); });
    int done = 0;
    Navigator::push(w.root, page, [&](RouteResult) { ++done; });
    // The second request asks the guard again while the first answer is pending, so pending now
    // holds the second answer.
    back::request(w.window.get());
    auto first = pending;
    back::request(w.window.get());
    // Two permissions for one route finish it only once.
    first(true);
    pending(true);
    settle();
    QCOMPARE(done, 1);
  }

  void backBlocksAreCounted() {
    QList<bool> events;
    SystemBackBlock::setListener([&](bool on) { events.append(on); });
    int rootCalls = 0;
    back::setRootHandler([&] { ++rootCalls; });
    auto* a = new SystemBackBlock;
    auto* b = new SystemBackBlock;
    // Blocks count only after the current event, so both still read 0 here.
    QCOMPARE(SystemBackBlock::count(), 0);  // takes effect after the current event
    settle();
    QCOMPARE(SystemBackBlock::count(), 2);
    // The listener hears the change from unblocked to blocked once, not once per block.
    QCOMPARE(events, QList<bool>{true});
    // While any block is counted, a close request does not reach the root handler.
    back::requestClose(nullptr);
    QCOMPARE(rootCalls, 0);
    delete a;
    settle();
    QVERIFY(SystemBackBlock::isBlocked());  // the second still blocks
    QCOMPARE(events, QList<bool>{true});
    back::requestClose(nullptr);
    QCOMPARE(rootCalls, 0);
    delete b;
    settle();
    QVERIFY(!SystemBackBlock::isBlocked());
    // The listener hears false only when the last block goes.
    QCOMPARE(events, (QList<bool>{true, false}));
    back::requestClose(nullptr);
    // With no blocks left, the close request reaches the root handler.
    QCOMPARE(rootCalls, 1);
  }

  void blockShownAndGoneWithinOneEventEndsCleared() {
    QList<bool> events;
    SystemBackBlock::setListener([&](bool on) { events.append(on); });
    // A block created and deleted within one event still reports on and then off, and the count
    // ends at 0.
    delete new SystemBackBlock;
    settle();
    QCOMPARE(events, (QList<bool>{true, false}));
    QCOMPARE(SystemBackBlock::count(), 0);
  }

  void coroutinesAwaitTheResult() {
    auto w = makeWindow(QSize(600, 400));
    QList<RouteResult> results;
    // The coroutine suspends at once, so results stays empty until the dialog closes.
    awaitDialog(w.root, &results);
    QVERIFY(results.isEmpty());
    w.navigator->pop(QVariant(5));
    settle();
    QCOMPARE(results.size(), 1);
    QCOMPARE(*results.first(), QVariant(5));
    awaitDialog(w.root, &results);
    // A back request closes the dialog without a value, so the second result holds nothing.
    back::request(w.window.get());
    settle();
    QCOMPARE(results.size(), 2);
    QVERIFY(!results.last().has_value());
  }

  void overlayTakesNoInputWhileEmpty() {
    auto w = makeWindow(QSize(400, 300));
    QVERIFY(!w.navigator->overlay()->isVisible());
    // OverlayHost::of finds the navigator's overlay starting from a widget under the root.
    QCOMPARE(OverlayHost::of(w.root), w.navigator->overlay());
    auto* route = showCommonDialog(w.root, new QLabel(QStringLiteral("x")));
    QVERIFY(w.navigator->overlay()->isVisible());
    // Route::of goes from a route's content to the route that shows it.
    QCOMPARE(Route::of(route->content()), route);
    route->pop();
    settle();
    QVERIFY(!w.navigator->overlay()->isVisible());
  }

  // A click on the window while a route is shown goes to the route; once every route is on its
  // way out, it reaches the page they uncover (a tap on the navigation right after "Back").
  void clicksReachThePageWhileRoutesLeave_data() {
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("leaving");
    QTest::addColumn<int>("rootClicks");
    QTest::newRow("dialog shown") << false << false << 0;
    QTest::newRow("dialog leaving") << false << true << 1;
    QTest::newRow("page shown") << true << false << 0;
    QTest::newRow("page leaving") << true << true << 1;
  }
  void clicksReachThePageWhileRoutesLeave() {
    QFETCH(bool, page);
    QFETCH(bool, leaving);
    QFETCH(int, rootClicks);
    auto* button = new QPushButton(QStringLiteral("root"));
    int clicks = 0;
    connect(button, &QPushButton::clicked, button, [&] { ++clicks; });
    // The button is the window's content, so any click that passes through the routes is counted
    // here.
    auto w = makeWindow(QSize(500, 400), button);
    motion::Scope manual(1.0, true);
    Route* route = page ? static_cast<Route*>(Navigator::push(w.root, new QLabel(QStringLiteral("page"))))
                        : showCommonDialog(w.root, new QLabel(QStringLiteral("dialog")));
    // Jumps to the end of the way in, so the route is fully shown before any click.
    route->animation()->setCurrentTime(route->animation()->duration());
    QCOMPARE(route->value(), 1.0);
    settle();
    if (leaving) {
      // The leaving route keeps the overlay visible while it animates out.
      route->pop();
      QVERIFY(route->isPopping());
      QVERIFY(w.navigator->overlay()->isVisible());
    }
    // A corner of the window: outside a dialog's content, under a page's.
    const QPoint corner(8, w.window->height() - 8);
    // The click goes through the window handle, so Qt's own hit testing picks the widget that
    // receives it.
    QTest::mouseClick(w.window->windowHandle(), Qt::LeftButton, {}, corner);
    settle();
    QCOMPARE(clicks, rootClicks);
    // A dialog shown is closed by the click beside it; a page shown stays.
    QCOMPARE(route->isPopping(), leaving || !page);
  }
};

QTEST_MAIN(TstWidgetsRoutes)
#include "tst_widgets_routes.moc"
