#pragma once

// Whether a system tray can show the icon. Without one, hiding the window would leave nothing
// to bring it back: closing exits and a silent launch shows the window. The presence is asked
// again when the system tells of a tray host coming or going (every 2 s where it cannot); a
// window hidden while the tray goes away is shown again.

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Scheduler;

namespace velmora::platform {
class TrayHostWatch;
}

namespace velmora::manager {

// Whether a system tray is there now (QSystemTrayIcon::isSystemTrayAvailable).
bool systemTrayAvailable();

class TrayPresence : public QObject {
  Q_OBJECT
 public:
  using Probe = std::function<bool()>;
  // Follows the tray hosts, calling its argument on news; nullptr: there is none to follow.
  using Watch = std::function<std::unique_ptr<platform::TrayHostWatch>(std::function<void()>)>;
  static constexpr std::chrono::milliseconds kPollInterval{2000};

  // `probe` none: systemTrayAvailable; `watch` none: platform::watchTrayHosts; `scheduler`
  // nullptr: the process-wide one, which runs the probe every kPollInterval when there is no
  // watch.
  explicit TrayPresence(Probe probe = {}, Watch watch = {}, Scheduler* scheduler = nullptr,
                        QObject* parent = nullptr);
  ~TrayPresence() override;

  // The last answer of the probe.
  bool available() const { return available_; }

 signals:
  void changed(bool available);

 private:
  void arm();
  void check();
  Scheduler& scheduler() const;

  Probe probe_;
  std::unique_ptr<platform::TrayHostWatch> watch_;
  Scheduler* scheduler_;
  bool available_ = false;
  std::optional<std::uint64_t> timer_;
};

}  // namespace velmora::manager
