#include "platform/tray_hosts_linux.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QScreen>

namespace velmora::platform {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

}  // namespace

LinuxTrayHostWatch::LinuxTrayHostWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
  // X11: once Qt was asked whether a tray is there, its X11 layer follows the tray selection
  // (a host announcing itself on the root window, the host's window being destroyed) and tells
  // of it through the native interface. That class's header is not public; it is a QObject.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (auto* native = static_cast<QObject*>(static_cast<void*>(QGuiApplication::platformNativeInterface()));
        native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
      x11_ = connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(hostsChanged()));
  }
  // Status notifiers: the watcher's name changing hands, and hosts registering with it.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    auto* names =
        new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this, &LinuxTrayHostWatch::hostsChanged);
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
      bus.connect(kWatcherService, kWatcherPath, kWatcherService, QLatin1String(signal), this,
                  SLOT(hostsChanged()));
    bus_ = true;
  }
}

LinuxTrayHostWatch::~LinuxTrayHostWatch() = default;

void LinuxTrayHostWatch::hostsChanged() {
  if (onChange_) onChange_();
}

std::unique_ptr<TrayHostWatch> watchTrayHosts(std::function<void()> onChange) {
  auto watch = std::make_unique<LinuxTrayHostWatch>(std::move(onChange));
  if (!watch->following()) return nullptr;
  return watch;
}

}  // namespace velmora::platform
