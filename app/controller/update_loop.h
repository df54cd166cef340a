#pragma once

// The refresh loop that runs while the proxy runs: a pass runs the tasks one
// after the other, and the next pass starts one period after the previous one
// ended (never at a fixed rate). Its state lives on GlobalState (start time,
// tasks, timer) so that every controller instance shares it. Passes go on while
// drawing is paused (the window hidden or in the tray): traffic is still sampled
// and an engine that stops answering the polls is still noticed; only the
// drawing of the figures waits.

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/timings.h"
#include "providers/global_state.h"

class Scheduler;

namespace velmora::core {
class CoreController;
}

namespace velmora::controller {

class UpdateLoop {
 public:
  using TaskFn = std::function<QCoro::Task<void>()>;
  // How a start ended: the loop runs; a stop came first; or the engine did not answer the start
  // of its listener within its start-up reply limit (nothing started then).
  enum class StartResult { running, stopped, unanswered };

  // `scheduler` nullptr: the process-wide one. Not owned.
  UpdateLoop(GlobalState& global, core::CoreController& core, Scheduler* scheduler = nullptr,
             ControllerTimings timings = {});
  ~UpdateLoop();
  UpdateLoop(const UpdateLoop&) = delete;
  UpdateLoop& operator=(const UpdateLoop&) = delete;

  // Starts the engine's event listener; once the engine has answered, records the start time
  // when none is set and starts the loop (given tasks replace the held ones only when no loop
  // runs).
  QCoro::Task<StartResult> handleStart(std::optional<std::vector<TaskFn>> tasks = std::nullopt);
  void startUpdateTasks(std::optional<std::vector<TaskFn>> tasks = std::nullopt);
  void stopUpdateTasks();
  // Clears the start time, stops the listener and the loop; a pass under way finishes
  // and arms nothing.
  QCoro::Task<void> handleStop();

  // A start time is set and lies before now.
  bool isStart() const;
  bool isPassRunning() const { return passRunning_; }
  // Changes at every stop: work that began before it must not publish its results.
  std::uint64_t epoch() const { return epoch_; }

 private:
  QCoro::Task<void> runPass();
  Scheduler& scheduler() const;

  GlobalState& global_;
  core::CoreController& core_;
  Scheduler* scheduler_;
  ControllerTimings timings_;
  bool running_ = false;
  bool passRunning_ = false;
  std::uint64_t epoch_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora::controller
