/*
 * Adapts the helper service to the engine link's interface. Usability is the admin check, and
 * starting or stopping forwards to the request object's helper calls.
 */
#include "net/helper_core_link.h"

#include "base/print.h"

namespace velmora::net {

// Any std::exception from the check counts as unusable after a warning; other exception types
// propagate.
QCoro::Task<bool> HelperCoreLink::isUsable() {
  try {
    QCoro::Task<bool> check = m_system.checkIsAdmin();
    const bool usable = co_await std::move(check);
    co_return usable;
  } catch (const std::exception& e) {
    // No service manager to ask: the engine runs as a child.
    commonPrint().log(QStringLiteral("helper service check failed: ") + QString::fromUtf8(e.what()),
                      LogLevel::warning);
    co_return false;
  }
}

QCoro::Task<bool> HelperCoreLink::startCore(QString port) {
  QCoro::Task<bool> start = m_request.startCoreByHelper(std::move(port));
  const bool started = co_await std::move(start);
  co_return started;
}

QCoro::Task<bool> HelperCoreLink::stopCore() {
  QCoro::Task<bool> stop = m_request.stopCoreByHelper();
  const bool stopped = co_await std::move(stop);
  co_return stopped;
}

}  // namespace velmora::net
