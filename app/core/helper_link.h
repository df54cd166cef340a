#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace velmora::core {

// Starting and stopping the engine through the privileged helper service. The HTTP client
// that implements it arrives with the helper-service work; until then the link runs without
// one (the engine is always a child process).
class CoreHelperLink {
 public:
  virtual ~CoreHelperLink() = default;
  // The helper is installed, running and answers with the expected engine digest.
  virtual QCoro::Task<bool> isUsable() = 0;
  // Asks the helper to start the engine with `port` as its argument; true on success.
  virtual QCoro::Task<bool> startCore(QString port) = 0;
  // Asks the helper to stop the engine it started; gives up after its own short limit.
  virtual QCoro::Task<bool> stopCore() = 0;
};

}  // namespace velmora::core
