/*
 * Tests UpdateLoop on virtual time. LoopRig connects the fixture's core and gives the loop a
 * VirtualScheduler, so pauses end only when advance moves the clock. Tasks built by task record
 * their name and virtual start in runs, may sleep on that clock and may throw. Each test starts
 * the loop, steps virtual time in fixed amounts and compares the recorded starts with the expected
 * schedule.
 */
#include "controller_fixture.h"

// The update loop on virtual time: the engine's listener calls go to the real stand-in
// engine, every pause of the loop and of the tasks goes through a virtual clock.

using namespace ctltest;
using velmora::controller::UpdateLoop;

namespace {

struct LoopRig {
  Fixture f;
  VirtualScheduler clock;
  std::unique_ptr<UpdateLoop> loop;
  std::vector<std::pair<QString, long long>> runs;  // task name, virtual ms at its start

  LoopRig() {
    await(f.controller->connectCore());
    loop = std::make_unique<UpdateLoop>(*f.global, *f.core, &clock);
  }
  UpdateLoop::TaskFn task(QString name, std::chrono::milliseconds takes = 0ms, bool fails = false) {
    return [this, name, takes, fails]() -> QCoro::Task<void> {
      runs.emplace_back(name, clock.now().count());
      // The sleep is on the virtual clock, so a 3000 ms task ends only once advance has moved the
      // clock that far.
      if (takes.count() > 0) co_await clock.sleep(takes);
      if (fails) throw std::runtime_error("task broke");
    };
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    // Processing events lets the coroutines resumed by the clock step run before the test inspects
    // runs.
    QCoreApplication::processEvents();
  }
  std::vector<long long> startsOf(const QString& name) const {
    std::vector<long long> out;
    for (const auto& [n, at] : runs)
      if (n == name) out.push_back(at);
    return out;
  }
};

}  // namespace

class TestControllerLoop : public QObject {
  Q_OBJECT
 private slots:
  void passesFollowThePreviousEnd_data();
  void passesFollowThePreviousEnd();
  void secondStartChangesNothing();
  void stopDuringAPassEndsTheLoop();
  void noTasksNoPass();
  void failingTaskIsLoggedAndTheLoopGoesOn();
};

void TestControllerLoop::passesFollowThePreviousEnd_data() {
  QTest::addColumn<int>("slowMs");
  QTest::addColumn<std::vector<long long>>("secondTaskStarts");
  QTest::newRow("quick tasks") << 0 << std::vector<long long>{0, 1000, 2000};
  // With a 3000 ms first task, the second starts at 3000. The next pass begins 1000 ms after that
  // pass ends, at 4000, so the second task starts at 7000 and then at 11000. Quick tasks give 0,
  // 1000 and 2000.
  QTest::newRow("a task of 3 s") << 3000 << std::vector<long long>{3000, 7000, 11000};
}

void TestControllerLoop::passesFollowThePreviousEnd() {
  QFETCH(int, slowMs);
  QFETCH(std::vector<long long>, secondTaskStarts);
  LoopRig r;
  await(r.loop->handleStart(
      std::vector<UpdateLoop::TaskFn>{r.task("first", std::chrono::milliseconds(slowMs)), r.task("second")}));
  QVERIFY(r.f.global->startTime);
  QCOMPARE(r.f.count("startListener"), 1);
  // First pass at once, tasks in order.
  QVERIFY(!r.runs.empty());
  QCOMPARE(r.runs.front().first, QStringLiteral("first"));
  // 24 steps of 500 ms reach 12000 virtual ms, just past the third expected start of the slow row.
  for (int i = 0; i < 24; ++i) r.advance(500ms);
  auto seconds = r.startsOf("second");
  // The quick row collects more than three starts in 12000 ms, so only the first three are
  // compared.
  seconds.resize(std::min<std::size_t>(seconds.size(), 3));
  QCOMPARE(seconds, secondTaskStarts);
}

void TestControllerLoop::secondStartChangesNothing() {
  LoopRig r;
  await(r.loop->handleStart(std::vector<UpdateLoop::TaskFn>{r.task("a")}));
  const QDateTime first = *r.f.global->startTime;
  // The real wait makes a rewritten startTime differ from the first one.
  QTest::qWait(20);
  r.advance(300ms);
  await(r.loop->handleStart(std::vector<UpdateLoop::TaskFn>{r.task("b")}));
  QCOMPARE(*r.f.global->startTime, first);
  for (int i = 0; i < 4; ++i) r.advance(500ms);
  QVERIFY(r.startsOf("b").empty());
  QCOMPARE(r.startsOf("a"), (std::vector<long long>{0, 1000, 2000}));
}

void TestControllerLoop::stopDuringAPassEndsTheLoop() {
  LoopRig r;
  await(r.loop->handleStart(std::vector<UpdateLoop::TaskFn>{r.task("slow", 2000ms), r.task("after")}));
  r.advance(500ms);
  QVERIFY(r.loop->isPassRunning());
  await(r.loop->handleStop());
  QVERIFY(!r.loop->isStart());  // at once
  QVERIFY(!r.f.global->startTime);
  r.advance(2000ms);
  QVERIFY(!r.loop->isPassRunning());
  // The slow task's 2000 ms sleep still ends after the stop, and the rest of its pass runs.
  QCOMPARE(r.startsOf("after"), std::vector<long long>{2000});  // the pass finished
  for (int i = 0; i < 6; ++i) r.advance(1000ms);
  QCOMPARE(r.runs.size(), std::size_t(2));  // and nothing further ran
  // No pending timers shows that no further pass was scheduled after the stop.
  QCOMPARE(r.clock.pending(), std::size_t(0));
}

void TestControllerLoop::noTasksNoPass() {
  LoopRig r;
  await(r.loop->handleStart());
  QVERIFY(r.f.global->startTime);
  QCOMPARE(r.f.count("startListener"), 1);
  r.advance(3000ms);
  QVERIFY(r.runs.empty());
  QCOMPARE(r.clock.pending(), std::size_t(0));
}

void TestControllerLoop::failingTaskIsLoggedAndTheLoopGoesOn() {
  LoopRig r;
  coretest::LogCapture logs;
  await(r.loop->handleStart(std::vector<UpdateLoop::TaskFn>{r.task("broken", 0ms, true), r.task("fine")}));
  for (int i = 0; i < 5; ++i) r.advance(500ms);
  QCOMPARE(r.startsOf("fine"), (std::vector<long long>{0, 1000, 2000}));
  // Within 2500 ms the broken task runs at 0, 1000 and 2000, so it logs at least three warnings.
  QVERIFY(logs.count("task broke", LogLevel::warning) >= 3);
}

QTEST_MAIN(TestControllerLoop)
#include "tst_controller_loop.moc"
