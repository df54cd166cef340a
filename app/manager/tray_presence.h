#pragma once

// Whether a system tray can show the icon. Without one, hiding the window would leave nothing
// to bring it back: closing exits and a silent launch shows the window. Qt tells of no tray
// host coming or going, so the presence is checked every 2 s; a window hidden while the tray
// goes away is shown again.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class Scheduler;

namespace velmora::manager {

// Whether a system tray is there now (QSystemTrayIcon::isSystemTrayAvailable).
bool systemTrayAvailable();

class TrayPresence : public QObject {
  Q_OBJECT
 public:
  using Probe = std::function<bool()>;
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  // `probe` none: systemTrayAvailable; `scheduler` nullptr: the process-wide one.
  explicit TrayPresence(Probe probe = {}, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
  ~TrayPresence() override;

  // The last answer of the probe.
  bool available() const { return available_; }

 signals:
  void changed(bool available);

 private:
  void arm();
  Scheduler& scheduler() const;

  Probe probe_;
  Scheduler* scheduler_;
  bool available_ = false;
  std::optional<std::uint64_t> timer_;
};

}  // namespace velmora::manager
