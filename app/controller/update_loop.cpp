#include "controller/update_loop.h"

#include "base/guarded.h"
#include "base/print.h"
#include "base/scheduler.h"
#include "core/core_controller.h"

namespace velmora::controller {

UpdateLoop::UpdateLoop(GlobalState& global, core::CoreController& core, Scheduler* scheduler,
                       ControllerTimings timings)
    : global_(global), core_(core), scheduler_(scheduler), timings_(timings) {}

Scheduler& UpdateLoop::scheduler() const {
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}

UpdateLoop::~UpdateLoop() {
  *alive_ = false;
  stopUpdateTasks();
}

bool UpdateLoop::isStart() const {
  return global_.startTime && *global_.startTime <= QDateTime::currentDateTimeUtc();
}

QCoro::Task<UpdateLoop::StartResult> UpdateLoop::handleStart(std::optional<std::vector<TaskFn>> tasks) {
  const bool wasRunning = running_;
  running_ = true;
  const auto alive = alive_;
  const std::uint64_t epoch = epoch_;
  const std::optional<bool> answer = co_await core_.startListener();
  // A stop while the engine was still answering ends this start: no pass may follow it.
  if (!*alive || epoch != epoch_ || !running_) co_return StartResult::stopped;
  if (!answer) {
    // An engine that hangs: nothing runs on it (no timer, no desktop proxy).
    running_ = wasRunning;
    co_return StartResult::unanswered;
  }
  // In UTC: the run time read every second then needs no time-zone lookup.
  if (!global_.startTime) global_.startTime = QDateTime::currentDateTimeUtc();
  startUpdateTasks(std::move(tasks));
  co_return StartResult::running;
}

void UpdateLoop::startUpdateTasks(std::optional<std::vector<TaskFn>> tasks) {
  const bool armed = global_.updateTimer && scheduler().isActive(*global_.updateTimer);
  if (armed || passRunning_) return;
  if (tasks) global_.updateTasks = std::move(*tasks);
  if (global_.updateTasks.empty()) return;
  passRunning_ = true;
  detach(runPass(), QStringLiteral("updateTasks"));
}

QCoro::Task<void> UpdateLoop::runPass() {
  // A copy: a caller that changes the list meanwhile does not disturb this pass.
  const auto tasks = global_.updateTasks;
  const auto alive = alive_;
  for (const auto& task : tasks) {
    // One failing task must not freeze the dashboard: log it and go on.
    try {
      co_await task();
    } catch (...) {
      commonPrint().log(QStringLiteral("updateTask===> ") + currentExceptionText(), LogLevel::warning);
    }
  }
  if (!*alive) co_return;
  passRunning_ = false;
  global_.updateTimer.reset();
  if (!running_) co_return;  // stopped while the pass ran
  global_.updateTimer = scheduler().start(timings_.updatePeriod, [this] {
    global_.updateTimer.reset();
    startUpdateTasks();
  });
}

void UpdateLoop::stopUpdateTasks() {
  if (global_.updateTimer) {
    scheduler().cancel(*global_.updateTimer);
    global_.updateTimer.reset();
  }
}

QCoro::Task<void> UpdateLoop::handleStop() {
  global_.startTime.reset();
  running_ = false;
  ++epoch_;
  stopUpdateTasks();
  // Without a link there is no listener to stop (the call would only wait for a connection).
  if (core_.isCompleted()) co_await core_.stopListener();
}

}  // namespace velmora::controller
