#pragma once

// The Linux tray-host watch (see tray_hosts.h): a receiver for the signals that tell of a host.

#include <QObject>

#include "platform/tray_hosts.h"

class QDBusServiceWatcher;

namespace velmora::platform {

class LinuxTrayHostWatch final : public QObject, public TrayHostWatch {
  Q_OBJECT
 public:
  explicit LinuxTrayHostWatch(std::function<void()> onChange);
  ~LinuxTrayHostWatch() override;

  // Whether any source of news is followed.
  bool following() const { return x11_ || bus_; }

 private slots:
  void hostsChanged();

 private:
  std::function<void()> onChange_;
  bool x11_ = false;
  bool bus_ = false;
};

}  // namespace velmora::platform
