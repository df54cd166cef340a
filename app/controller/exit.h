#pragma once

// The exit sequence shared by the desktop application and the headless run.

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace velmora::controller {

inline constexpr std::chrono::milliseconds kForcedExitDelay{3000};

// Ends the process with `code` after `delay` on a thread of its own, so a blocked
// user-interface thread cannot keep the process alive. Only the first call arms it.
void armForcedExit(std::chrono::milliseconds delay = kForcedExitDelay, int code = 0);

struct ExitSteps {
  std::function<void()> armForcedExit;           // none: armForcedExit() above
  std::function<QCoro::Task<void>()> save;       // the configuration
  std::function<QCoro::Task<void>()> stopProxy;  // absent where there is no system proxy
  std::function<QCoro::Task<void>()> destroy;    // the engine link
  std::function<void()> exit;                    // ends the process with code 0
};

// Arms the forced exit, then saves, clears the system proxy, destroys the engine link,
// logs "exit" and ends the process. A failing step is logged and the next one runs: the
// process ends in every case.
QCoro::Task<void> runExitSequence(ExitSteps steps);

}  // namespace velmora::controller
