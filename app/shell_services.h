#pragma once

// The tray, global hot keys, operating-system proxy and connectivity, put together for the
// running program.

#include "application.h"
#include "controller/desktop.h"

#include <functional>

class GlobalState;
class QObject;
class QWidget;

namespace velmora::manager {
class Proxy;
class Tray;
}  // namespace velmora::manager

namespace velmora::app {

class DesktopShell;

struct ShellServices {
  manager::Tray* tray = nullptr;
  manager::Proxy* proxy = nullptr;
};

// Creates the tray, the watch on the tray's presence and the system-proxy worker (owned by
// `owner`) and gives `desktop` their services: the controller's tray updates, whether a tray
// is there, and the exit sequence's clearing of the proxy. `window` is shown again when the
// tray goes away while it is hidden (through desktop.showWindow, set before).
ShellServices createShellServices(controller::DesktopServices& desktop, QWidget* window, QObject* owner);

// The desktop elements of the application's wrapper chain: the window's events (through
// `desktop`), the tray's clicks, the global hot keys (and Control+W in the main window), the
// operating-system proxy (whose first state clears it) and the connectivity changes handed to
// the application.
ShellChain shellChain(const ShellServices& shell, GlobalState& global, DesktopShell& desktop,
                      std::function<void()> showWindow);

}  // namespace velmora::app
