#include "shell_services.h"

#include "application.h"
#include "manager/connectivity_manager.h"
#include "manager/hot_key_manager.h"
#include "manager/proxy.h"
#include "manager/proxy_manager.h"
#include "manager/shell_actions.h"
#include "manager/tray.h"
#include "manager/tray_manager.h"
#include "platform/global_hot_keys.h"
#include "platform/system_proxy.h"
#include "providers/global_state.h"

namespace velmora::app {
namespace {

QCoro::Task<void> stopSystemProxy(QPointer<manager::Proxy> proxy) {
  if (!proxy) co_return;
  auto stopping = proxy->stopProxy();
  co_await std::move(stopping);
}

}  // namespace

ShellServices createShellServices(controller::DesktopServices& desktop, QObject* owner) {
  ShellServices shell;
  shell.tray = new manager::Tray(owner);
  shell.proxy = new manager::Proxy(platform::makeSystemProxySetting(), owner);
  QPointer<manager::Tray> tray(shell.tray);
  desktop.updateTray = [tray](const TrayState& state) {
    if (tray) tray->update(state);
  };
  QPointer<manager::Proxy> proxy(shell.proxy);
  // A plain function holds the coroutine, so its frame owns what it uses.
  desktop.stopProxy = [proxy] { return stopSystemProxy(proxy); };
  return shell;
}

void startShellManagers(const ShellServices& shell, Application& application, GlobalState& global,
                        QWidget* window, std::function<void()> showWindow) {
  const manager::ShellActions actions =
      manager::controllerActions(application.controller(), std::move(showWindow));
  StateSelectors& selectors = global.selectors();
  if (shell.tray) new manager::TrayManager(*shell.tray, selectors.trayState, actions, &application);
  auto* hotKeys = new manager::HotKeyManager(selectors.hotKeyActions, platform::makeGlobalHotKeys(), actions,
                                             &application);
  if (window) hotKeys->attachWindow(window);
  if (shell.proxy) new manager::ProxyManager(selectors.proxyState, *shell.proxy, &application);
  QPointer<Application> app(&application);
  new manager::ConnectivityManager(
      [app](const QList<manager::ConnectionKind>& kinds) {
        if (app) app->onConnectivityChanged(kinds);
      },
      {}, nullptr, &application);
}

}  // namespace velmora::app
