// Debouncer, Throttler, retry, withTimeout, FixedList, identifiers and the guarded runner.
#include <QPromise>
#include <QRegularExpression>
#include <QtTest>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/fixed_list.h"
#include "base/function.h"
#include "base/future.h"
#include "base/guarded.h"
#include "base/ids.h"
#include "base/scheduler.h"
#include "base/taken_future.h"
#include "log_capture.h"

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

namespace {

// One call to drive, timed in virtual milliseconds. Without a duration, the two-argument call is
// made, so the default applies; the rows fix it at 600 ms for both the debouncer and the
// throttler. fire is only passed along with a duration.
struct Call {
  int at;  // ms
  FunctionTag tag;
  int value;  // what the function records
  std::optional<int> duration;
  bool fire = false;  // throttle only
};
struct Cancel {
  int at;
  FunctionTag tag;
};
// A function that actually ran, with the virtual time it ran at and its value. The defaulted ==
// lets QCOMPARE compare whole vectors of runs.
struct Run {
  int at;
  int value;
  bool operator==(const Run&) const = default;
};

// A debounce row: calls and cancels to drive at their times, and the runs expected once every
// timer has drained.
struct DebounceCase {
  const char* name;
  std::vector<Call> calls;
  std::vector<Cancel> cancels;
  std::vector<Run> expected;
};

// Each call restarts its tag's wait. In the burst row, the calls at 0 and 100 are replaced, and 3
// runs at 200 + 600 = 800. With 3000 ms, the second call at 1000 moves the run to 4000. A cancel
// at 500 removes the run due at 1200. After a cancel at 100, a new call at 400 runs at 700. Calls
// 700 ms apart outlast the 600 ms wait, so both run.
const std::vector<DebounceCase>& debounceCases() {
  static const std::vector<DebounceCase> cases = {
      {"burst runs the last call 600 ms after it",
       {{0, FunctionTag::applyProfile, 1, {}},
        {100, FunctionTag::applyProfile, 2, {}},
        {200, FunctionTag::applyProfile, 3, {}}},
       {},
       {{800, 3}}},
      {"two tags are independent",
       {{0, FunctionTag::applyProfile, 1, {}}, {0, FunctionTag::updateGroups, 2, {}}},
       {},
       {{600, 1}, {600, 2}}},
      {"own duration",
       {{0, FunctionTag::savePreferences, 7, 3000}, {1000, FunctionTag::savePreferences, 8, 3000}},
       {},
       {{4000, 8}}},
      {"cancel drops the pending run",
       {{0, FunctionTag::checkIp, 1, 1200}},
       {{500, FunctionTag::checkIp}},
       {}},
      {"a call after cancel arms again",
       {{0, FunctionTag::handleWill, 1, 300}, {400, FunctionTag::handleWill, 2, 300}},
       {{100, FunctionTag::handleWill}},
       {{700, 2}}},
      {"calls spaced beyond the delay all run",
       {{0, FunctionTag::changeProxy, 1, {}}, {700, FunctionTag::changeProxy, 2, {}}},
       {},
       {{600, 1}, {1300, 2}}},
  };
  return cases;
}

// refused holds what each call returned: true when the throttler turned the call down.
struct ThrottleCase {
  const char* name;
  std::vector<Call> calls;
  std::vector<Cancel> cancels;
  std::vector<bool> refused;  // per call, in order
  std::vector<Run> expected;
};

// With fire false, the accepted call at 0 runs at the end of its 600 ms window. The call at 300
// falls inside that window and is refused, and the one at 700 opens a new window that ends at
// 1300. With fire true, a call runs at once, and a call at exactly 300, where the window ends, is
// accepted. Cancelling at 500 drops the run due at 5000 and frees the tag, so the call at 1000 is
// accepted and runs at 6000.
const std::vector<ThrottleCase>& throttleCases() {
  static const std::vector<ThrottleCase> cases = {
      {"fire false: first runs at the end, inside refused, after accepted",
       {{0, FunctionTag::requests, 1, {}},
        {300, FunctionTag::requests, 2, {}},
        {700, FunctionTag::requests, 3, {}}},
       {},
       {false, true, false},
       {{600, 1}, {1300, 3}}},
      {"fire true runs at once",
       {{0, FunctionTag::logs, 1, 300, true},
        {100, FunctionTag::logs, 2, 300, true},
        {300, FunctionTag::logs, 3, 300, true}},
       {},
       {false, true, false},
       {{0, 1}, {300, 3}}},
      {"cancel opens the tag and drops the waiting function",
       {{0, FunctionTag::renderPause, 1, 5000}, {1000, FunctionTag::renderPause, 2, 5000}},
       {{500, FunctionTag::renderPause}},
       {false, false},
       {{6000, 2}}},
      {"tags are independent",
       {{0, FunctionTag::requests, 1, 300}, {0, FunctionTag::logs, 2, 300}},
       {},
       {false, false},
       {{300, 1}, {300, 2}}},
  };
  return cases;
}

}  // namespace

// Most tests drive a VirtualScheduler by hand, so every time they check is exact.
// qtSchedulerRunsAndCancels and the worker test run in real time.
class TimingTest : public QObject {
  Q_OBJECT

 private slots:
  void debounce_data();
  void debounce();
  void throttle_data();
  void throttle();
  void throttleFireRunsBeforeReturning();
  void debounceFailureIsLoggedNotThrown();
  void processWideInstancesFollowVirtualTime();
  void qtSchedulerRunsAndCancels();

  void retryCounts_data();
  void retryCounts();
  void retryErrorIsNotRetried();
  void withTimeout_data();
  void withTimeout();
  void withTimeoutPassesErrors();
  void completerCompletesOnce();
  void workerResultIsTakenNotCopied();

  void fixedList();
  void fixedListAdoptsAndSharesStore();

  void identifierFormats();
  void detachedFailureIsLogged();
};

void TimingTest::debounce_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(debounceCases().size()); ++i) QTest::newRow(debounceCases()[i].name) << i;
}

void TimingTest::debounce() {
  QFETCH(int, index);
  const auto& c = debounceCases()[index];
  VirtualScheduler clock;
  Debouncer debouncer(&clock);
  std::vector<Run> runs;

  // Merge calls and cancels by time, then drive the clock to each.
  std::multimap<int, std::function<void()>> steps;
  // std::multimap keeps entries with equal keys in insertion order. Calls at the same time
  // therefore run in table order, and since every call goes in before any cancel, a call and a
  // cancel at the same time run call first.
  for (const auto& call : c.calls)
    steps.emplace(call.at, [&, call] {
      // The function reads the clock when it fires, so it records the virtual time at which it
      // actually ran.
      auto fn = [&runs, &clock, v = call.value] { runs.push_back({int(clock.now().count()), v}); };
      if (call.duration)
        debouncer.call(call.tag, fn, ms(*call.duration));
      else
        debouncer.call(call.tag, fn);
    });
  for (const auto& cancel : c.cancels)
    steps.emplace(cancel.at, [&, cancel] { debouncer.cancel(cancel.tag); });
  for (auto& [at, step] : steps) {
    // advanceTo fires every timer due by then before the step runs, so each run lands at its exact
    // time.
    clock.advanceTo(ms(at));
    step();
  }
  // Ten seconds is past every delay in the table, so all pending runs fire. pending() then shows
  // that nothing, cancelled or not, was left armed.
  clock.advance(10s);
  QCOMPARE(runs, c.expected);
  QCOMPARE(clock.pending(), std::size_t(0));
}

void TimingTest::throttle_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(throttleCases().size()); ++i) QTest::newRow(throttleCases()[i].name) << i;
}

void TimingTest::throttle() {
  QFETCH(int, index);
  const auto& c = throttleCases()[index];
  VirtualScheduler clock;
  Throttler throttler(&clock);
  std::vector<Run> runs;
  std::vector<bool> refused;

  std::multimap<int, std::function<void()>> steps;
  for (const auto& call : c.calls)
    steps.emplace(call.at, [&, call] {
      auto fn = [&runs, &clock, v = call.value] { runs.push_back({int(clock.now().count()), v}); };
      // Without a duration, the two-argument call takes the default 600 ms window and runs the
      // function at the window's end.
      refused.push_back(call.duration ? throttler.call(call.tag, fn, ms(*call.duration), call.fire)
                                      : throttler.call(call.tag, fn));
    });
  for (const auto& cancel : c.cancels)
    steps.emplace(cancel.at, [&, cancel] { throttler.cancel(cancel.tag); });
  for (auto& [at, step] : steps) {
    clock.advanceTo(ms(at));
    step();
  }
  // Twenty seconds covers the 5000 ms windows of the cancel row.
  clock.advance(20s);
  QCOMPARE(refused, c.refused);
  QCOMPARE(runs, c.expected);
}

// With fire true, the function runs inside call(), before call() returns. The tag is already
// blocked while it runs, so the nested call is refused. The block lifts once 300 ms have passed.
void TimingTest::throttleFireRunsBeforeReturning() {
  VirtualScheduler clock;
  Throttler throttler(&clock);
  bool ran = false;
  bool refusedInside = false;
  const bool refused = throttler.call(
      FunctionTag::logs,
      [&] {
        ran = true;
        // A re-entrant call within the interval is refused.
        refusedInside = throttler.call(
            FunctionTag::logs, [] {}, 300ms, true);
      },
      300ms, true);
  QVERIFY(ran);
  QVERIFY(!refused);
  QVERIFY(refusedInside);
  QVERIFY(throttler.isBlocking(FunctionTag::logs));
  clock.advance(300ms);
  QVERIFY(!throttler.isBlocking(FunctionTag::logs));
}

// A throwing debounced function is caught and logged as "[APP] debounce <tag> ===> <message>". The
// other tag, due at the same 5 s, still runs, and only one line is logged.
void TimingTest::debounceFailureIsLoggedNotThrown() {
  LogCapture capture;
  VirtualScheduler clock;
  Debouncer debouncer(&clock);
  bool later = false;
  debouncer.call(
      FunctionTag::updateDelay, [] { throw std::runtime_error("boom"); }, 5s);
  debouncer.call(
      FunctionTag::loadedProvider, [&] { later = true; }, 5s);
  clock.advance(5s);
  QVERIFY(later);
  const QStringList lines = capture.appLines();
  QCOMPARE(lines.size(), 1);
  QCOMPARE(lines.first(), QStringLiteral("[APP] debounce updateDelay ===> boom"));
}

void TimingTest::processWideInstancesFollowVirtualTime() {
  // While time lives, the process-wide debouncer() and throttler() run on its virtual scheduler.
  ScopedVirtualTime time;
  int runs = 0;
  debouncer().call(FunctionTag::autoLaunch, [&] { ++runs; });
  QVERIFY(!throttler().call(
      FunctionTag::requests, [&] { ++runs; }, 300ms));
  // The throttled call (fire false, 300 ms) runs at 300 and the debounced one at the default 600,
  // so after 599 ms only one has run.
  time.scheduler.advance(599ms);
  QCOMPARE(runs, 1);
  time.scheduler.advance(1ms);
  QCOMPARE(runs, 2);
}

// QtScheduler runs on real Qt timers, so the QTRY macros spin the event loop until the condition
// holds or 30 s pass. A throwing callback is logged as "[APP] timer ===> <message>" and does not
// stop the others. A cancelled handle is no longer active, and its callback never runs.
void TimingTest::qtSchedulerRunsAndCancels() {
  LogCapture capture;
  QtScheduler scheduler;
  bool ran = false, cancelledRan = false, last = false;
  scheduler.start(10ms, [&] { ran = true; });
  const auto cancelled = scheduler.start(10ms, [&] { cancelledRan = true; });
  scheduler.start(5ms, [] { throw std::runtime_error("timer failed"); });
  QVERIFY(scheduler.isActive(cancelled));
  scheduler.cancel(cancelled);
  QVERIFY(!scheduler.isActive(cancelled));
  scheduler.start(60ms, [&] { last = true; });  // armed after: fires after the others
  QTRY_VERIFY_WITH_TIMEOUT(last, 30000);
  QVERIFY(ran);
  QVERIFY(!cancelledRan);
  QVERIFY(capture.appLines().contains(QStringLiteral("[APP] timer ===> timer failed")));
  // now() has moved on by at least the 60 ms the last timer waited.
  QVERIFY(scheduler.now() >= 60ms);

  // Timers are used again rather than made and deleted: a chain that re-arms from its own
  // callback, and a burst far over what is kept, run in order and leave no deletion to post.
  struct DeletionCounter : QObject {
    int deletions = 0;
    // An event filter on the application sees the DeferredDelete event that deleteLater() posts
    // for any object. Returning false lets each event through unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::DeferredDelete) ++deletions;
      return false;
    }
  } counter;
  QCoreApplication::instance()->installEventFilter(&counter);
  int chain = 0;
  // step re-arms itself from inside its own callback until it has run 30 times.
  std::function<void()> step = [&] {
    if (++chain < 30) scheduler.start(0ms, step);
  };
  scheduler.start(0ms, step);
  QTRY_COMPARE_WITH_TIMEOUT(chain, 30, 30000);
  std::vector<int> order;
  // Delays of i / 4 give four timers per millisecond, from 0 to 9 ms. The sorted check needs equal
  // delays to fire in the order they were armed.
  for (int i = 0; i < 40; ++i)
    scheduler.start(std::chrono::milliseconds(i / 4), [&order, i] { order.push_back(i); });
  const auto dropped = scheduler.start(1ms, [&] { order.push_back(-1); });
  scheduler.cancel(dropped);
  // The cancelled timer would add -1, so an exact count of 40 shows that it never ran.
  QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t(40), 30000);
  QVERIFY(std::is_sorted(order.begin(), order.end()));
  // Twelve more timers than are kept were armed at once; only those went.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY2(counter.deletions <= 40 - 16 + 1, qPrintable(QString::number(counter.deletions)));
  const int afterBurst = counter.deletions;
  // Ten timers armed one at a time after the burst must add no deletion.
  for (int i = 0; i < 10; ++i) {
    bool done = false;
    scheduler.start(0ms, [&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCOMPARE(counter.deletions, afterBurst);
  // counter lives on the stack, so the filter must come off before the test returns.
  QCoreApplication::instance()->removeEventFilter(&counter);
}

// Each run of the task returns the next value, and a result of 0 asks for another try. At most
// three runs are made, so the fourth value, 8, is never reached, and a third 0 ends in the "retry
// error" exception.
void TimingTest::retryCounts_data() {
  QTest::addColumn<QList<int>>("results");
  QTest::addColumn<int>("expectedRuns");
  QTest::addColumn<int>("expectedResult");  // -1: "retry error"
  QTest::newRow("first result passes") << QList<int>{5, 0, 0} << 1 << 5;
  QTest::newRow("second result passes") << QList<int>{0, 6, 0} << 2 << 6;
  QTest::newRow("third result passes") << QList<int>{0, 0, 7} << 3 << 7;
  QTest::newRow("three failures raise") << QList<int>{0, 0, 0, 8} << 3 << -1;
}

void TimingTest::retryCounts() {
  QFETCH(QList<int>, results);
  QFETCH(int, expectedRuns);
  QFETCH(int, expectedResult);
  int runs = 0;
  // runs both picks the next result and counts the runs.
  auto task = [&]() -> QCoro::Task<int> { co_return results[runs++]; };
  auto outcomeFn = [&]() -> QCoro::Task<int> {
    try {
      co_return co_await retry(task, [](int r) { return r == 0; });
    } catch (const std::runtime_error& e) {
      if (std::string(e.what()) == "retry error") co_return -1;
      // Any other runtime_error maps to -2, which no row expects.
      co_return -2;
    }
  };
  auto outcome = outcomeFn();
  // The task never suspends, so retry has finished by the time outcomeFn returns; no wait between
  // tries happens here.
  QVERIFY(outcome.isReady());
  QCOMPARE(QCoro::waitFor(outcome), expectedResult);
  QCOMPARE(runs, expectedRuns);
}

// An exception thrown by the task reaches the caller after one run, although the predicate asks
// for a retry on every result.
void TimingTest::retryErrorIsNotRetried() {
  int runs = 0;
  auto task = [&]() -> QCoro::Task<int> {
    ++runs;
    throw std::logic_error("task failed");
    // This line is unreachable, but a lambda is only a coroutine if its body uses co_return or
    // co_await.
    co_return 0;
  };
  auto outcomeFn = [&]() -> QCoro::Task<QString> {
    try {
      co_await retry(task, [](int) { return true; });
    } catch (const std::exception& e) {
      co_return QString::fromUtf8(e.what());
    }
    co_return QString();
  };
  auto outcome = outcomeFn();
  QCOMPARE(QCoro::waitFor(outcome), QStringLiteral("task failed"));
  QCOMPARE(runs, 1);
}

// In every row, the clean-up runs 300 ms after the limit, whether or not the result came in time:
// 1000 + 300 = 1300 and 180000 + 300 = 180300. A late operation yields the time-out value -1 at
// the limit itself.
void TimingTest::withTimeout_data() {
  QTest::addColumn<int>("finishAfter");  // ms; the operation's result is 42
  QTest::addColumn<int>("limit");        // ms; 0: none given (180 s)
  QTest::addColumn<int>("expected");     // the result
  QTest::addColumn<int>("resultAt");     // ms at which the result is there
  QTest::addColumn<int>("cleanupAt");    // ms at which the clean-up ran
  QTest::newRow("in time") << 50 << 1000 << 42 << 50 << 1300;
  QTest::newRow("late") << 2000 << 1000 << -1 << 1000 << 1300;
  // 200000 ms is past the 180 s default, so the result arrives at 180000.
  QTest::newRow("default limit, late") << 200000 << 0 << -1 << 180000 << 180300;
  QTest::newRow("default limit, in time") << 179000 << 0 << 42 << 179000 << 180300;
}

void TimingTest::withTimeout() {
  QFETCH(int, finishAfter);
  QFETCH(int, limit);
  QFETCH(int, expected);
  QFETCH(int, resultAt);
  QFETCH(int, cleanupAt);

  VirtualScheduler clock;
  int cleanups = 0;
  int cleanupTime = -1;
  auto operation = [&]() -> QCoro::Task<int> {
    co_await clock.sleep(ms(finishAfter));
    co_return 42;
  };
  std::optional<int> result;
  int resultTime = -1;
  // Coroutine lambdas are kept alive as named objects: their captures live in them.
  auto waiterFn = [&]() -> QCoro::Task<void> {
    // A zero limit passes nullopt, so withTimeout uses its own default.
    const auto time = limit ? std::optional<ms>(ms(limit)) : std::nullopt;
    // Inside this member, the name alone would find the test slot, so the leading :: selects the
    // free function.
    result = co_await ::withTimeout<int>(
        operation(), time, [] { return -1; },
        [&] {
          ++cleanups;
          cleanupTime = int(clock.now().count());
        },
        clock);
    resultTime = int(clock.now().count());
  };
  auto waiter = waiterFn();
  // 300 s of virtual time is past every finish, limit and clean-up in the table.
  clock.advance(ms(300000));
  QVERIFY(waiter.isReady());
  QCOMPARE(result, std::optional<int>(expected));
  QCOMPARE(resultTime, resultAt);
  QCOMPARE(cleanups, 1);
  QCOMPARE(cleanupTime, cleanupAt);
}

void TimingTest::withTimeoutPassesErrors() {
  VirtualScheduler clock;
  auto failing = [&](int after) -> QCoro::Task<int> {
    co_await clock.sleep(ms(after));
    throw std::runtime_error("socket done");
  };
  QString early, late;
  auto run = [&](int after, QString& out) -> QCoro::Task<void> {
    try {
      auto timed = ::withTimeout<int>(
          failing(after), ms(100), [] { return -1; }, nullptr, clock);
      out = QString::number(co_await std::move(timed));
    } catch (const std::exception& e) {
      out = QString::fromUtf8(e.what());
    }
  };
  auto a = run(50, early);  // fails in time: the error reaches the caller
  auto b = run(500, late);  // fails after the limit: the time-out value, the error is dropped
  // One second covers the 100 ms limit and both failures.
  clock.advance(1s);
  QCOMPARE(early, QStringLiteral("socket done"));
  QCOMPARE(late, QStringLiteral("-1"));
}

// Both waiters stay suspended on reply until safeCompleter gives it a value, and both receive that
// value during the call, with no event loop run.
void TimingTest::completerCompletesOnce() {
  Completer<QString> reply;
  std::vector<QString> seen;
  auto waitFn = [&]() -> QCoro::Task<void> { seen.push_back(co_await reply); };
  auto waiterA = waitFn();
  auto waiterB = waitFn();
  QVERIFY(!reply.isCompleted());
  safeCompleter(reply, QStringLiteral("first"));
  safeCompleter(reply, QString());  // already completed: ignored, no error
  // complete() returns false once a value is already set.
  QVERIFY(!reply.complete(QStringLiteral("again")));
  QCOMPARE(seen, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("first")}));
  // A late waiter gets the value at once.
  auto lateFn = [&]() -> QCoro::Task<QString> { co_return co_await reply; };
  auto late = lateFn();
  QVERIFY(late.isReady());
  QCOMPARE(QCoro::waitFor(late), QStringLiteral("first"));
}

namespace {
// A worker's large result: every copy is counted.
struct Counted {
  // This count is shared by every instance, so the test resets it before use.
  static inline int copies = 0;
  std::vector<int> data;
  Counted() = default;
  Counted(const Counted& other) : data(other.data) { ++copies; }
  // Moves are not counted and are noexcept, so only real copies show in the count.
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& other) {
    data = other.data;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
};
}  // namespace

// The promise moves into the worker thread, which moves the value into the future. takeResult must
// hand the value on by moves alone, so the copy count stays 0.
void TimingTest::workerResultIsTakenNotCopied() {
  Counted::copies = 0;
  QPromise<Counted> promise;
  QFuture<Counted> future = promise.future();
  // The lambda is mutable because the captured promise is changed by start, addResult and finish.
  std::thread worker([promise = std::move(promise)]() mutable {
    promise.start();
    Counted value;
    value.data.assign(1000, 7);
    promise.addResult(std::move(value));
    promise.finish();
  });
  std::size_t size = 0;
  auto take = [&]() -> QCoro::Task<void> {
    QCoro::Task<Counted> taking = takeResult(future);
    Counted got = co_await std::move(taking);
    size = got.data.size();
  };
  // waitFor runs an event loop until the task, and with it the worker's result, is done.
  QCoro::waitFor(take());
  // The thread must have ended before the test's locals go out of scope.
  worker.join();
  QCOMPARE(size, std::size_t(1000));
  QCOMPARE(Counted::copies, 0);
  // Nothing is left in the future to be freed by whoever drops it last.
  QCOMPARE(future.resultCount(), 0);
}

// The list keeps only the newest entries, up to its capacity: after adding 1 to 5 with capacity 3,
// it holds 3, 4, 5, and index 0 is the oldest kept. list() returns a copy. A capacity of 0 means
// no limit, so all 2000 entries stay.
void TimingTest::fixedList() {
  FixedList<int> list(3);
  for (int i = 1; i <= 5; ++i) list.add(i);
  QCOMPARE(list.list(), (std::vector<int>{3, 4, 5}));
  QCOMPARE(list[0], 3);

  const auto snapshot = list.list();
  list.add(6);
  QCOMPARE(snapshot, (std::vector<int>{3, 4, 5}));  // a snapshot does not follow
  QCOMPARE(list.list(), (std::vector<int>{4, 5, 6}));

  FixedList<int> unbounded(0);
  for (int i = 0; i < 2000; ++i) unbounded.add(i);
  QCOMPARE(unbounded.size(), std::size_t(2000));

  list.clear();
  QVERIFY(list.empty());
}

// An adopted store longer than the capacity is trimmed from the front in place. copyWith() gives a
// second list over the same store, so adding x through the copy shows in list, which still holds
// two entries: c and x. == compares identity, not contents.
void TimingTest::fixedListAdoptsAndSharesStore() {
  auto given = std::make_shared<std::deque<QString>>(std::deque<QString>{"a", "b", "c"});
  FixedList<QString> list(2, given);
  QCOMPARE(list.list(), (std::vector<QString>{"b", "c"}));
  QCOMPARE(*given, (std::deque<QString>{"b", "c"}));  // trimmed in place, not copied

  FixedList<QString> copy = list.copyWith();
  QVERIFY(!(copy == list));  // identity, not contents
  QVERIFY(copy == copy);
  QVERIFY(copy.sharesStoreWith(list));
  copy.add(QStringLiteral("x"));
  QCOMPARE(list.list().back(), QStringLiteral("x"));
  QCOMPARE(list.size(), std::size_t(2));
  QCOMPARE(list.capacity(), copy.capacity());
}

// Utils::id() must be the microseconds since the epoch in decimal, lying between the two clock
// reads, followed by eight lower-case letters. uuidV4() must be lower-case hex in the version-4
// layout, with a variant digit of 8, 9, a or b.
void TimingTest::identifierFormats() {
  static const QRegularExpression idPattern(QStringLiteral("^([0-9]+)([a-z]{8})$"));
  static const QRegularExpression uuidPattern(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string id = Utils::id();
    const auto after = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const auto m = idPattern.match(QString::fromStdString(id));
    QVERIFY2(m.hasMatch(), id.c_str());
    const qint64 micros = m.captured(1).toLongLong();
    QVERIFY(micros >= before && micros <= after);
    ids.insert(id);

    const QString uuid = QString::fromStdString(Utils::uuidV4());
    QCOMPARE(uuid.size(), 36);
    QVERIFY2(uuidPattern.match(uuid).hasMatch(), qPrintable(uuid));
    // Index 14 is the version digit, after the 8 + 1 + 4 + 1 characters before it.
    QCOMPARE(uuid[14], QLatin1Char('4'));
  }
  QVERIFY(ids.size() >= 195);  // random letters: ids in one microsecond still differ
}

// runGuarded returns true when the function returns normally. When the function throws, it logs
// the throw as "[APP] <label> ===> <message>" and returns false. A detached task's failure is
// logged the same way, under its label, when the failure happens; here that is at 10 ms, after the
// runGuarded line.
void TimingTest::detachedFailureIsLogged() {
  LogCapture capture;
  VirtualScheduler clock;
  bool after = false;
  auto failing = [&]() -> QCoro::Task<void> {
    co_await clock.sleep(10ms);
    throw std::runtime_error("sweep failed");
  };
  detach(failing(), QStringLiteral("orphan sweep"));
  QVERIFY(runGuarded(QStringLiteral("ok"), [&] { after = true; }));
  QVERIFY(!runGuarded(QStringLiteral("bad"), [] { throw std::logic_error("nope"); }));
  clock.advance(10ms);
  QVERIFY(after);
  const QStringList lines = capture.appLines();
  QCOMPARE(lines, (QStringList{QStringLiteral("[APP] bad ===> nope"),
                               QStringLiteral("[APP] orphan sweep ===> sweep failed")}));
}

// Timers and coroutines need only a QCoreApplication, so no GUI is created.
QTEST_GUILESS_MAIN(TimingTest)
#include "tst_common_timing.moc"
