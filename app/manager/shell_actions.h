#pragma once

// The application operations that the tray and the hot keys start. Each one is optional (an
// absent one does nothing), which lets tests record what ran.

#include "enum/enum.h"

#include <functional>

namespace velmora::controller {
class AppController;
}

namespace velmora::manager {

struct ShellActions {
  std::function<void()> showWindow;
  std::function<void()> updateStart;  // start when stopped, stop when running
  std::function<void(Mode)> changeMode;
  std::function<void()> updateMode;  // the next mode: rule, global, direct, rule
  std::function<void()> updateTun;
  std::function<void()> updateSystemProxy;
  std::function<void()> updateAutoLaunch;
  std::function<void()> updateVisible;  // hide when visible, else show
  std::function<void()> updateTray;     // send the current tray state to the tray
  std::function<void()> handleBackOrExit;
  std::function<void()> handleExit;
  std::function<void()> resumeDrawing;  // wakes the drawing up for a while (absent: nothing)
};

// The operations of `controller`, with `showWindow` for bringing the window up.
ShellActions controllerActions(controller::AppController& controller, std::function<void()> showWindow);

// Runs an optional operation, logging a failure instead of letting it escape.
void runAction(const char* name, const std::function<void()>& action);

}  // namespace velmora::manager
