/*
 * Builds the shutdown path. armForcedExit starts a detached timer thread that ends the process.
 * runExitSequence arms that timer before awaiting the save, stopProxy and destroy steps in that
 * order, so a step that never completes still ends in the forced exit.
 */
#include "controller/exit.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/guarded.h"
#include "base/print.h"

namespace velmora::controller {

void armForcedExit(std::chrono::milliseconds delay, int code) {
  static std::atomic<bool> armed{false};
  // exchange returns the previous value, so only the first caller sees false and starts the
  // thread.
  if (armed.exchange(true)) return;
  std::thread([delay, code] {
    std::this_thread::sleep_for(delay);
    // No flush: a user-interface thread blocked inside a write holds the stream's lock.
    std::_Exit(code);
  }).detach();
}

QCoro::Task<void> runExitSequence(ExitSteps steps) {
  if (steps.armForcedExit) {
    runGuarded(QStringLiteral("armForcedExit"), steps.armForcedExit);
  } else {
    armForcedExit();
  }
  const std::pair<const char*, std::function<QCoro::Task<void>()>*> awaited[] = {
      {"savePreferences", &steps.save}, {"stopProxy", &steps.stopProxy}, {"destroy", &steps.destroy}};
  for (const auto& [name, step] : awaited) {
    // Steps left empty are skipped; a throwing step is logged under its name and the loop
    // continues.
    if (!*step) continue;
    try {
      auto running = (*step)();
      co_await std::move(running);
    } catch (...) {
      logFailure(QString::fromLatin1(name), currentExceptionText());
    }
  }
  commonPrint().log(QStringLiteral("exit"));
  if (steps.exit) runGuarded(QStringLiteral("exit"), steps.exit);
}

}  // namespace velmora::controller
