#include "manager/proxy.h"

#include "base/guarded.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace velmora::manager {

Proxy::Proxy(std::unique_ptr<platform::SystemProxySetting> setting, QObject* parent)
    : QObject(parent), setting_(std::move(setting)) {
  // One thread and a FIFO queue: commands reach the system in the order given.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
}

Proxy::~Proxy() {
  worker_.waitForDone();
}

void Proxy::waitForDone() {
  worker_.waitForDone();
}

QCoro::Task<std::optional<bool>> Proxy::startProxy(int port, std::vector<std::string> bypassDomain) {
  auto setting = setting_;
  auto future =
      QtConcurrent::run(&worker_, [setting, port, bypass = std::move(bypassDomain)]() -> std::optional<bool> {
        try {
          return setting->apply(port, bypass);
        } catch (...) {
          logFailure(QStringLiteral("startProxy"), currentExceptionText());
          return std::nullopt;
        }
      });
  co_return co_await future;
}

QCoro::Task<std::optional<bool>> Proxy::stopProxy() {
  auto setting = setting_;
  auto future = QtConcurrent::run(&worker_, [setting]() -> std::optional<bool> {
    try {
      return setting->clear();
    } catch (...) {
      logFailure(QStringLiteral("stopProxy"), currentExceptionText());
      return std::nullopt;
    }
  });
  co_return co_await future;
}

}  // namespace velmora::manager
