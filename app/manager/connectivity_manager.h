#pragma once

// Tells a handler when the machine's network connections change, with the kinds of the
// connections now up (wifi, ethernet, mobile, vpn; none when there is no connection).
// Qt's network information knows no VPN, so the kinds come from the network interfaces.

#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class Scheduler;

namespace velmora::platform {
class NetworkLinkWatch;
}

namespace velmora::manager {

enum class ConnectionKind { none, wifi, ethernet, mobile, vpn, other };

QString connectionKindName(ConnectionKind kind);

struct InterfaceInfo {
  QString name;
  QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
  bool up = false;
  bool running = false;
  bool loopback = false;
};

// The kinds of the interfaces that are up and running (loopback left out), each once, in the
// interfaces' order; [none] when there is none. Tunnels carry no type of their own on every
// system: names starting with tun, tap, wg, ppp or utun, and point-to-point links, are vpn.
QList<ConnectionKind> connectionKinds(const QList<InterfaceInfo>& interfaces);

QList<InterfaceInfo> currentInterfaces();
QList<ConnectionKind> currentConnectionKinds();

class ConnectivityManager : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const QList<ConnectionKind>&)>;
  using Source = std::function<QList<InterfaceInfo>()>;
  // Follows the system's links, calling its argument on news; nullptr: there is none to follow.
  using Watch = std::function<std::unique_ptr<platform::NetworkLinkWatch>(std::function<void()>)>;

  static constexpr std::chrono::milliseconds kPollInterval{5000};

  // Reports whenever the interfaces' kinds differ from the last ones seen (checked when the
  // system tells of a change of its links or addresses, every 5 s where it cannot) and, once
  // watchSystem() ran, after a change of the system's network information. The state at
  // creation is the starting point; watchSystem() reports it once.
  // `source` none: the machine's interfaces; `watch` none: platform::watchNetworkLinks;
  // `scheduler` nullptr: the process-wide one.
  ConnectivityManager(Handler handler, Source source = {}, Watch watch = {}, Scheduler* scheduler = nullptr,
                      QObject* parent = nullptr);
  ~ConnectivityManager() override;

  // Reports the current kinds, then loads the system's network-information backend and follows
  // its changes (once). Loading it takes a plug-in and a system-bus connection, so the program
  // does it after start-up.
  void watchSystem();

  // Reads the interfaces now; `force` reports even an unchanged list (the system said so).
  void check(bool force = false);

 private:
  void arm();
  Scheduler& scheduler() const;

  Handler handler_;
  Source source_;
  std::unique_ptr<platform::NetworkLinkWatch> watch_;
  Scheduler* scheduler_;
  QList<ConnectionKind> last_;
  std::optional<std::uint64_t> timer_;
  bool watching_ = false;
};

}  // namespace velmora::manager
