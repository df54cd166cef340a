// What the application does with pushed engine events: log lines and notices, debounced group
// reloads, provider refreshes, and crash handling that never tears down a newer link.

#include "base/function.h"
#include "base/scheduler.h"
#include "core/core_controller.h"
#include "core/event_handler.h"
#include "core_test_support.h"

using namespace velmora::core;
using namespace coretest;
using namespace std::chrono_literals;

namespace {

// Stands in for the application: each call the handler makes is recorded in a public field, and
// the state fields (status, restarting, active) are set by a test before the handler reads or
// changes them.
class FakeTarget : public CoreEventTarget {
 public:
  std::vector<Log> logs;
  std::vector<TrackerInfo> requests;
  std::vector<ExternalProvider> providers;
  std::vector<Delay> delays;
  QStringList notices;
  int reloads = 0;
  // Counts addLogs calls, not lines, so a test can tell how many batches a burst was split into.
  int logChanges = 0;
  CoreStatus status = CoreStatus::connected;
  bool restarting = false;
  bool active = true;

  void addLog(const Log& l) override { logs.push_back(l); }
  void addRequest(const TrackerInfo& t) override { requests.push_back(t); }
  // Each call is one change however many lines it carries; the lines are copied out of the
  // pointers so they outlive the batch.
  void addLogs(const std::vector<const Log*>& ls) override {
    ++logChanges;
    for (const Log* l : ls) logs.push_back(*l);
  }
  void setProvider(const ExternalProvider& p) override { providers.push_back(p); }
  void setDelay(const Delay& d) override { delays.push_back(d); }
  // The tests show this is reached only when the handler's debouncer fires, not on each event, so
  // reloads counts fired reloads.
  void updateGroupsDebounce() override { ++reloads; }
  CoreStatus coreStatus() const override { return status; }
  void setCoreStatus(CoreStatus s) override { status = s; }
  bool pendingCoreRestart() const override { return restarting; }
  void setPendingCoreRestart(bool p) override { restarting = p; }
  bool isAppActive() const override { return active; }
  void showNotice(const QString& text) override { notices << text; }
};

// One handler over a link with no engine (calls give their defaults quickly) and a debouncer
// on virtual time.
struct Fixture {
  CoreEventManager events;
  CountingHelper helper;
  CoreService service{engineRunOptions(), &helper, &events};
  CoreController controller{&service};
  // Time moves only through advance(), so a debounce deadline can be hit to the millisecond.
  VirtualScheduler clock;
  Debouncer debouncer{&clock};
  FakeTarget target;
  // Declared last so it is built after, and destroyed before, the debouncer, target, controller
  // and event manager it refers to.
  CoreEventHandler handler{target, controller, events, &debouncer};
};

// Only level and payload are set; every other field keeps its default.
Log logLine(LogLevel level, const char* payload) {
  Log l;
  l.logLevel = level;
  l.payload = payload;
  return l;
}

}  // namespace

class TestCoreEvents : public QObject {
  Q_OBJECT
 private slots:
  void logLinesAndNotices_data();
  void logLinesAndNotices();
  void burstOfLinesIsOneChangePerSlice();
  void delayBurstReloadsGroupsOnce();
  void loadedProviderIsFetchedThenGroupsReload();
  void goneHandlerTouchesNothing();
  void crashHandling_data();
  void crashHandling();
};

// The level is stored as int because the data table needs a type Qt can hold; the test casts it
// back.
void TestCoreEvents::logLinesAndNotices_data() {
  QTest::addColumn<int>("level");
  QTest::addColumn<bool>("notice");
  QTest::newRow("error shows a notice") << int(LogLevel::error) << true;
  QTest::newRow("warning only adds the line") << int(LogLevel::warning) << false;
  QTest::newRow("info only adds the line") << int(LogLevel::info) << false;
}

// One line at any level reaches the log exactly once; only the error row also shows its payload as
// a notice.
void TestCoreEvents::logLinesAndNotices() {
  QFETCH(int, level);
  QFETCH(bool, notice);
  Fixture f;
  const Log line = logLine(LogLevel(level), "dial tcp: refused");
  f.handler.onLog(line);
  // Without this call the line stays held and the size check below would see 0.
  f.handler.onDelivered();  // the slice is over: its lines go on
  QCOMPARE(int(f.target.logs.size()), 1);
  const QStringList expected = notice ? QStringList{"dial tcp: refused"} : QStringList{};
  QVERIFY2(f.target.notices == expected, qPrintable(f.target.notices.join("|")));
}

void TestCoreEvents::burstOfLinesIsOneChangePerSlice() {
  // A burst handed out in one slice reaches the application as one change, in order, with the
  // notice of its error line.
  Fixture f;
  // A one-hour budget keeps all 3000 events in a single slice, which is why exactly one addLogs
  // change is expected.
  f.events.setSliceBudget(std::chrono::hours(1));
  std::vector<velmora::core::CoreEvent> run;
  for (int i = 0; i < 3000; ++i) {
    velmora::core::CoreEvent& e = run.emplace_back();
    e.type = CoreEventType::log;
    e.record = logLine(i == 1500 ? LogLevel::error : LogLevel::info, std::to_string(i).c_str());
  }
  f.events.sendEvents(std::move(run));
  // Waits until the manager has handed out everything it queued.
  QTRY_COMPARE(f.events.queued(), std::size_t(0));
  QCOMPARE(f.target.logChanges, 1);
  QCOMPARE(int(f.target.logs.size()), 3000);
  // Samples indices 0, 499, 998, 1497, 1996, 2495 and 2994 to check the order survived the batch.
  for (int i = 0; i < 3000; i += 499) QCOMPARE(f.target.logs[std::size_t(i)].payload, std::to_string(i));
  // Only event 1500 was an error, so its payload is the only notice.
  QCOMPARE(f.target.notices, QStringList{"1500"});
}

// Each delay result pushes the reload deadline back, so ten results in a burst give one reload.
void TestCoreEvents::delayBurstReloadsGroupsOnce() {
  Fixture f;
  for (int i = 0; i < 10; ++i) {
    const Delay d{QStringLiteral("P%1").arg(i).toStdString(), std::string("http://u"), 100 + i};
    f.handler.onDelay(d);
    QCoreApplication::sendPostedEvents();  // each result arrives in a turn of its own
    // The tenth result arrives at 2700 ms and the loop ends at 3000 ms.
    f.clock.advance(300ms);                // ten results within 3 s
  }
  QCOMPARE(int(f.target.delays.size()), 10);
  QCOMPARE(f.target.reloads, 0);
  // 3000 + 4699 = 7699 ms, that is 4999 ms after the tenth result at 2700 ms, so no reload yet;
  // the next 2 ms cross the 5 s mark.
  f.clock.advance(5000ms - 300ms - 1ms);  // just before 5 s after the tenth
  QCOMPARE(f.target.reloads, 0);
  f.clock.advance(2ms);
  QCOMPARE(f.target.reloads, 1);
  // A long quiet spell afterwards adds no second reload.
  f.clock.advance(20s);
  QCOMPARE(f.target.reloads, 1);
}

void TestCoreEvents::loadedProviderIsFetchedThenGroupsReload() {
  // The update time carries nanoseconds and an offset, and the subscription info has no download
  // field; the test only checks that total reads as 10.
  const ojson provider = {{"name", "prov"},
                          {"type", "Proxy"},
                          {"path", nullptr},
                          {"count", 3},
                          {"subscription-info", {{"Upload", 1}, {"Total", 10}}},
                          {"vehicle-type", "HTTP"},
                          {"update-at", "2024-05-01T10:00:00.123456789+02:00"}};
  EngineFiles files(ojson{{"methods", {{"getExternalProvider", {{"reply", provider.dump()}}}}}});
  Fixture f;
  // An empty string from preload means the engine connected.
  QCOMPARE(await(f.controller.preload()), QString());
  // A loaded event makes the handler request the provider by name, then set it on the target.
  f.handler.onLoaded("prov");
  QTRY_COMPARE(int(f.target.providers.size()), 1);
  QCOMPARE(f.target.providers.front().name, std::string("prov"));
  QCOMPARE(f.target.providers.front().subscriptionInfo->total, std::int64_t(10));
  QCOMPARE(files.lastRequest("getExternalProvider")["data"].get<std::string>(), std::string("prov"));
  // The provider is set at once, but the group reload still waits out the debounce.
  QCOMPARE(f.target.reloads, 0);
  f.clock.advance(5s);
  QCOMPARE(f.target.reloads, 1);
}

// Work a handler started may end after the handler is gone (the debouncer is shared, the
// engine answers late): it must not reach the handler's target any more.
void TestCoreEvents::goneHandlerTouchesNothing() {
  const ojson provider = {{"name", "prov"},         {"type", "Proxy"},
                          {"path", nullptr},        {"count", 3},
                          {"vehicle-type", "HTTP"}, {"update-at", "2024-05-01T10:00:00.123456789+02:00"}};
  // The 500 ms delay keeps the provider's answer in flight when the handler is destroyed.
  EngineFiles files(
      ojson{{"methods", {{"getExternalProvider", {{"delayMs", 500}, {"reply", provider.dump()}}}}}});
  CoreEventManager events;
  CountingHelper helper;
  CoreService service{engineRunOptions(), &helper, &events};
  CoreController controller{&service};
  VirtualScheduler clock;
  Debouncer debouncer{&clock};
  FakeTarget target;
  QCOMPARE(await(controller.preload()), QString());
  // Held by pointer so it can be destroyed in the middle of the test.
  auto handler = std::make_unique<CoreEventHandler>(target, controller, events, &debouncer);
  handler->onDelay(Delay{std::string("P"), std::string("http://u"), 100});
  QCoreApplication::sendPostedEvents();
  QCOMPARE(int(target.delays.size()), 1);
  handler->onLoaded("prov");
  QTRY_VERIFY(!files.lastRequest("getExternalProvider").is_null());
  // At this point a debounced reload and a provider answer are both still pending.
  handler.reset();
  clock.advance(10s);  // the delay burst's reload is due
  // Real time, since the engine's 500 ms delay runs on a real clock, not the virtual one.
  QTest::qWait(1500);  // the provider's answer has come
  clock.advance(10s);
  QCOMPARE(int(target.providers.size()), 0);
  QCOMPARE(target.reloads, 0);
}

void TestCoreEvents::crashHandling_data() {
  QTest::addColumn<bool>("restarting");
  QTest::addColumn<bool>("active");
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("superseded");
  QTest::addColumn<bool>("notice");
  QTest::addColumn<int>("statusAfter");
  QTest::addColumn<int>("helperStops");  // the link was shut down when the helper was asked to stop
  const int connected = int(CoreStatus::connected), disconnected = int(CoreStatus::disconnected);
  // Rows: a notice only when not restarting, the app is active and the link is not superseded; the
  // helper is stopped and the status set to disconnected only when connected and not superseded.
  QTest::newRow("engine died while active")
      << false << true << connected << false << true << disconnected << 1;
  QTest::newRow("restart by the application")
      << true << true << connected << false << false << disconnected << 1;
  QTest::newRow("window not active") << false << false << connected << false << false << disconnected << 1;
  QTest::newRow("already disconnected")
      << false << true << disconnected << false << true << disconnected << 0;
  QTest::newRow("end of a replaced connection")
      << true << true << connected << true << false << connected << 0;
}

void TestCoreEvents::crashHandling() {
  QFETCH(bool, restarting);
  QFETCH(bool, active);
  QFETCH(int, status);
  QFETCH(bool, superseded);
  QFETCH(bool, notice);
  QFETCH(int, statusAfter);
  QFETCH(int, helperStops);
  Fixture f;
  f.target.restarting = restarting;
  f.target.active = active;
  f.target.status = CoreStatus(status);
  f.handler.onCrash("socket done", superseded);
  // The wait is followed by a pause and a recheck, so a stop that comes late would still fail the
  // row.
  QTRY_COMPARE(f.helper.stops, helperStops);
  QTest::qWait(50);
  QCOMPARE(f.helper.stops, helperStops);
  const QStringList expected = notice ? QStringList{"socket done"} : QStringList{};
  QVERIFY2(f.target.notices == expected, qPrintable(f.target.notices.join("|")));
  QVERIFY(f.target.status == CoreStatus(statusAfter));
  // The pending-restart flag is cleared in every row, including a superseded end.
  QCOMPARE(f.target.restarting, false);
}

// Runs the tests with a non-GUI application object, which is enough for the event loop and timers.
QTEST_GUILESS_MAIN(TestCoreEvents)
#include "tst_core_events.moc"
