/*
 * Builds the desktop pieces around the application. createShellServices makes the tray, the
 * tray-presence watch and the system-proxy worker under owner, and fills desktop's service
 * callbacks. shellChain then returns factories that each build one manager from the Application
 * when the chain runs. The callbacks and factories hold QPointer copies of the tray, proxy and
 * window, so after those objects are deleted they do nothing or return null instead of using them.
 * The store and selectors are taken from GlobalState by address, so they must outlive the chain.
 */
#include "shell_services.h"

#include "common/path.h"
#include "desktop_shell.h"
#include "manager/connectivity_manager.h"
#include "manager/hot_key_manager.h"
#include "manager/main_window.h"
#include "manager/proxy.h"
#include "manager/proxy_manager.h"
#include "manager/shell_actions.h"
#include "manager/tray.h"
#include "manager/tray_manager.h"
#include "manager/tray_presence.h"
#include "platform/global_hot_keys.h"
#include "platform/system_proxy.h"
#include "providers/global_state.h"

namespace velmora::app {
namespace {

QCoro::Task<void> stopSystemProxy(QPointer<manager::Proxy> proxy) {
  // The proxy worker may already be gone at exit; then there is nothing to clear.
  if (!proxy) co_return;
  auto stopping = proxy->stopProxy();
  co_await std::move(stopping);
}

}  // namespace

ShellServices createShellServices(controller::DesktopServices& desktop, QWidget* window, QObject* owner) {
  ShellServices shell;
  shell.tray = new manager::Tray(owner);
  desktop.trayAvailable = &manager::systemTrayAvailable;
  // A window hidden to a tray that goes away could not be reached any more.
  auto* presence = new manager::TrayPresence({}, {}, nullptr, owner);
  QPointer<QWidget> shown(window);
  QObject::connect(presence, &manager::TrayPresence::changed, owner,
                   [shown, show = desktop.showWindow](bool available) {
                     // Acts only when the tray has gone, the window still exists and is hidden,
                     // and a showWindow callback was set; a tray that comes back does nothing.
                     if (!available && shown && !shown->isVisible() && show) show();
                   });
  shell.proxy = new manager::Proxy(platform::makeSystemProxySetting(), owner,
                                   AppPath::instance().homeDirPath() + QStringLiteral("/system_proxy"));
  QPointer<manager::Tray> tray(shell.tray);
  desktop.updateTray = [tray](const TrayState& state) {
    if (tray) tray->update(state);
  };
  QPointer<manager::Proxy> proxy(shell.proxy);
  // A plain function holds the coroutine, so its frame owns what it uses.
  desktop.stopProxy = [proxy] { return stopSystemProxy(proxy); };
  return shell;
}

ShellChain shellChain(const ShellServices& shell, GlobalState& global, DesktopShell& desktop,
                      std::function<void()> showWindow) {
  ShellChain chain;
  StateSelectors* selectors = &global.selectors();
  Store* store = &global.store();
  // desktop is captured by reference, so it must outlive every use of this factory.
  chain.window = [store, &desktop](Application& app) {
    return desktop.makeWindowManager(*store, app.controller());
  };
  // When createShellServices made no tray, no tray factory is set; the check inside covers a tray
  // deleted later.
  if (QPointer<manager::Tray> tray = shell.tray) {
    chain.tray = [tray, selectors, showWindow](Application& app) -> std::unique_ptr<QObject> {
      if (!tray) return nullptr;
      return std::make_unique<manager::TrayManager>(*tray, selectors->trayState,
                                                    manager::controllerActions(app.controller(), showWindow));
    };
  }
  QPointer<QWidget> window(desktop.mainWindow());
  chain.hotKeys = [selectors, window, showWindow](Application& app) {
    auto hotKeys =
        std::make_unique<manager::HotKeyManager>(selectors->hotKeyActions, platform::makeGlobalHotKeys(),
                                                 manager::controllerActions(app.controller(), showWindow));
    // The window may have been deleted since shellChain ran; then the hot keys are built without
    // it.
    if (window) hotKeys->attachWindow(window);
    return hotKeys;
  };
  if (QPointer<manager::Proxy> proxy = shell.proxy) {
    chain.proxy = [proxy, selectors](Application&) -> std::unique_ptr<QObject> {
      if (!proxy) return nullptr;
      return std::make_unique<manager::ProxyManager>(selectors->proxyState, *proxy);
    };
  }
  // The manager ends before the application, so the handler may hold it. The system's
  // notifications are followed once start-up is done (the interfaces are polled from the start).
  chain.connectivity = [](Application& app) {
    auto manager = std::make_unique<manager::ConnectivityManager>(
        [&app](const QList<manager::ConnectionKind>& kinds) { app.onConnectivityChanged(kinds); });
    QObject::connect(&app, &Application::startUpFinished, manager.get(),
                     &manager::ConnectivityManager::watchSystem);
    return manager;
  };
  return chain;
}

}  // namespace velmora::app
