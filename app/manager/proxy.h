#pragma once

// Sets and clears the operating system's proxy. Commands run on one worker thread strictly in
// the order they were given, so a clear never overtakes an earlier set (or the reverse).

#include "platform/system_proxy.h"

#include <QObject>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::manager {

class Proxy : public QObject {
  Q_OBJECT
 public:
  explicit Proxy(std::unique_ptr<platform::SystemProxySetting> setting, QObject* parent = nullptr);
  ~Proxy() override;

  // True when the system took the setting; none when it failed with an error.
  QCoro::Task<std::optional<bool>> startProxy(int port, std::vector<std::string> bypassDomain);
  QCoro::Task<std::optional<bool>> stopProxy();

  // Blocks until every command given so far has run (shut-down and tests).
  void waitForDone();

 private:
  std::shared_ptr<platform::SystemProxySetting> setting_;
  QThreadPool worker_;
};

}  // namespace velmora::manager
