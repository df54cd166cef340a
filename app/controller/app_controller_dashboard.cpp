// The dashboard's entries of the application controller: memory in use and the engine's
// garbage collection.

#include "controller/app_controller.h"

#include <algorithm>

#include "base/guarded.h"
#include "core/core_controller.h"
#include "platform/process_memory.h"

namespace velmora::controller {

QCoro::Task<qint64> AppController::getMemory() {
  qint64 bytes = qint64(platform::residentBytes());
  if (d_.core.isCompleted()) {
    try {
      auto asking = d_.core.getMemory();
      bytes += std::max<qint64>(0, co_await std::move(asking));
    } catch (...) {
      // A reply that is no number counts as no answer.
      logFailure(QStringLiteral("getMemory"), currentExceptionText());
    }
  }
  co_return bytes;
}

void AppController::requestGc() {
  if (!d_.core.isCompleted()) return;
  detach(d_.core.requestGc(), QStringLiteral("requestGc"));
}

}  // namespace velmora::controller
