#pragma once

// The desktop services the controller drives. Each one is optional: an absent
// service (no window, no tray, no launch at login) is skipped.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "models/selector_state.h"

namespace velmora::controller {

struct DesktopServices {
  // Window
  std::function<QCoro::Task<std::optional<bool>>()> isWindowVisible;  // none: unknown
  std::function<void()> showWindow;
  std::function<void()> hideWindow;
  // Tray
  std::function<void(const TrayState&)> updateTray;
  // Whether a system tray shows the icon now (none: it does). Without one the window is never
  // hidden to it: closing exits and a silent launch shows the window.
  std::function<bool()> trayAvailable;
  // Launch at login (absent where the platform has none)
  std::function<void(bool)> updateAutoLaunch;
  // Deep links: registers the handler that gets the "url" of every install link.
  std::function<void(std::function<void(const QString&)>)> listenAppLinks;
  // Work of the profile side, started but not waited for (none: the controller's own).
  std::function<void()> autoUpdateProfiles;
  std::function<void()> autoCheckUpdate;
  std::function<void(const QString&)> addProfileFormURL;
  // Ends the process the clean way (none: the controller's own exit sequence).
  std::function<void()> handleExit;
  // The last step of the exit sequence (none: the event loop ends with code 0), and the
  // forced exit armed at its start (none: a watchdog thread ends the process 3 s later).
  std::function<void()> exitProcess;
  std::function<void()> armForcedExit;
  // Clears the operating system's proxy setting (absent where there is none).
  std::function<QCoro::Task<void>()> stopProxy;
  // Closes every page and dialog above the home page.
  std::function<void()> popToFirstRoute;
  // Opens a web address with the system's handler; raises when it cannot (none: the
  // desktop's own opener).
  std::function<void(const QUrl&)> openUrl;
  // Whether the stored preferences are readable; none: take them as readable.
  std::function<bool()> preferencesReadable;
  // The stored preferences' file (deleted when the user agrees to clear it).
  QString preferencesFile;
  // Installs the handler for errors the toolkit reports while building, laying out or
  // drawing views; the handler gets the error and its stack trace.
  std::function<void(std::function<void(const QString& error, const QString& stack)>)> installErrorHook;
  // Platform brightness and the hook that runs work after the next frame.
  std::function<Brightness()> platformBrightness;
  std::function<void(std::function<void()>)> afterNextFrame;
};

}  // namespace velmora::controller
