#pragma once

// Sets and clears the operating system's proxy. Commands run on one worker thread strictly in
// the order they were given, so a clear never overtakes an earlier set (or the reverse).
// A set that took effect is recorded in a file of the data folder until it is cleared, so a
// later start can tell a setting of its own (left by a crash) from another program's, or from
// that of another instance with its own data folder.

#include "platform/system_proxy.h"

#include <QObject>
#include <QString>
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
  // `markFile`: where the set that took effect is recorded (empty: nowhere, so nothing counts
  // as this program's own for clearIfOwn).
  explicit Proxy(std::unique_ptr<platform::SystemProxySetting> setting, QObject* parent = nullptr,
                 QString markFile = {});
  ~Proxy() override;

  // True when the system took the setting; none when it failed with an error.
  QCoro::Task<std::optional<bool>> startProxy(int port, std::vector<std::string> bypassDomain);
  // Clears the setting only when this program set it (its record says so) and it still points
  // at the port this program set on this machine; true when it was cleared, false when it was
  // left alone. Another instance's setting, or one changed since by someone else, stays.
  // Without a record file (none given) every stop clears.
  QCoro::Task<std::optional<bool>> stopProxy();
  // The same at start-up, for what a crashed earlier run left behind; without a record file
  // nothing counts as this program's own.
  QCoro::Task<std::optional<bool>> clearIfOwn();

  // Blocks until every command given so far has run (shut-down and tests).
  void waitForDone();

 private:
  QCoro::Task<std::optional<bool>> clearOwn(QString what, bool withoutRecordFile);

  std::shared_ptr<platform::SystemProxySetting> setting_;
  QString markFile_;
  QThreadPool worker_;
};

}  // namespace velmora::manager
