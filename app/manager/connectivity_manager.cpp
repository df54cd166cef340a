/*
 * Turns the machine's network interfaces into a list of connection kinds, each kind once, and
 * tells a handler when that list changes. The manager reads interfaces through a replaceable
 * source and compares each reading with the last list. A platform link watch wakes it or, when
 * none can be made, a self-rearming 5 s timer does. After watchSystem(), Qt's network information
 * also forces reports, and every check runs under runGuarded.
 */
#include "manager/connectivity_manager.h"

#include "base/guarded.h"
#include "base/scheduler.h"
#include "platform/network_links.h"

#include <QNetworkInformation>

namespace velmora::manager {

QString connectionKindName(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::none:
      return QStringLiteral("none");
    case ConnectionKind::wifi:
      return QStringLiteral("wifi");
    case ConnectionKind::ethernet:
      return QStringLiteral("ethernet");
    case ConnectionKind::mobile:
      return QStringLiteral("mobile");
    case ConnectionKind::vpn:
      return QStringLiteral("vpn");
    case ConnectionKind::other:
      return QStringLiteral("other");
  }
  // Reached only for a value outside the enumerators.
  return QStringLiteral("other");
}

QList<ConnectionKind> connectionKinds(const QList<InterfaceInfo>& interfaces) {
  QList<ConnectionKind> kinds;
  for (const InterfaceInfo& nic : interfaces) {
    if (!nic.up || !nic.running || nic.loopback) continue;
    const QString name = nic.name.toLower();
    ConnectionKind kind = ConnectionKind::other;
    // Names are lowercased and tested before the type, so a tunnel reporting an Ethernet type
    // still counts as vpn: "WG0" of type Ethernet gives vpn, "wlan0" of type Unknown gives wifi.
    if (name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("tap")) ||
        name.startsWith(QLatin1String("wg")) || name.startsWith(QLatin1String("ppp")) ||
        name.startsWith(QLatin1String("utun")) || nic.type == QNetworkInterface::Ppp)
      kind = ConnectionKind::vpn;
    else if (nic.type == QNetworkInterface::Wifi || name.startsWith(QLatin1String("wl")))
      kind = ConnectionKind::wifi;
    else if (nic.type == QNetworkInterface::Ethernet)
      kind = ConnectionKind::ethernet;
    else if (nic.type == QNetworkInterface::Phonet || nic.type == QNetworkInterface::Ieee802154)
      kind = ConnectionKind::mobile;
    // Only the first interface of each kind adds it: ethernet, wifi, ethernet in that order give
    // [ethernet, wifi].
    if (!kinds.contains(kind)) kinds << kind;
  }
  // When every interface is down, not running or loopback, the result is [none], so the handler
  // never gets an empty list.
  if (kinds.isEmpty()) kinds << ConnectionKind::none;
  return kinds;
}

QList<InterfaceInfo> currentInterfaces() {
  QList<InterfaceInfo> out;
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    const auto flags = nic.flags();
    out << InterfaceInfo{nic.name(), nic.type(), flags.testFlag(QNetworkInterface::IsUp),
                         flags.testFlag(QNetworkInterface::IsRunning),
                         flags.testFlag(QNetworkInterface::IsLoopBack)};
  }
  return out;
}

QList<ConnectionKind> currentConnectionKinds() {
  return connectionKinds(currentInterfaces());
}

ConnectivityManager::ConnectivityManager(Handler handler, Source source, Watch watch, Scheduler* scheduler,
                                         QObject* parent)
    : QObject(parent),
      handler_(std::move(handler)),
      source_(source ? std::move(source) : Source(&currentInterfaces)),
      scheduler_(scheduler) {
  // The first reading is stored without calling the handler; later unforced checks report only a
  // difference from it.
  last_ = connectionKinds(source_());
  if (!watch) watch = &platform::watchNetworkLinks;
  watch_ = watch([this] { check(false); });
  // A null watch means no link news will come, so polling starts; with a watch, no timer runs.
  if (!watch_) arm();
}

void ConnectivityManager::watchSystem() {
  if (watching_) return;
  watching_ = true;
  // The handler's first reading: the local address shown starts from it.
  check(true);
  // If no backend loads, the link watch or polling still reports; the forced first report has
  // already happened.
  if (!QNetworkInformation::loadDefaultBackend()) return;
  if (auto* info = QNetworkInformation::instance()) {
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { check(true); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { check(true); });
  }
}

ConnectivityManager::~ConnectivityManager() {
  // The pending callback captures this, so it is cancelled before the object goes.
  if (timer_) scheduler().cancel(*timer_);
}

Scheduler& ConnectivityManager::scheduler() const {
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}

void ConnectivityManager::arm() {
  // Each round clears the id, checks, then schedules the next one, so timer_ holds only the
  // pending round.
  timer_ = scheduler().start(kPollInterval, [this] {
    timer_.reset();
    check(false);
    arm();
  });
}

void ConnectivityManager::check(bool force) {
  runGuarded(QStringLiteral("connectivity"), [&] {
    QList<ConnectionKind> kinds = connectionKinds(source_());
    // force skips only this comparison; last_ is still replaced, so the next unforced check
    // compares with the latest list.
    if (!force && kinds == last_) return;
    last_ = kinds;
    if (handler_) handler_(kinds);
  });
}

}  // namespace velmora::manager
