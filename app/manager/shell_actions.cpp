/*
 * Builds the shell operations from an application controller and runs any one of them guarded.
 * Each controller operation is wrapped so that it does nothing once the controller has been
 * destroyed. runAction skips an absent operation and hands a present one to runGuarded under a
 * readable name.
 */
#include "manager/shell_actions.h"

#include "base/guarded.h"
#include "common/render.h"
#include "controller/app_controller.h"

#include <QPointer>

namespace velmora::manager {

ShellActions controllerActions(controller::AppController& controller, std::function<void()> showWindow) {
  // QPointer becomes null when the controller is destroyed, so a tray click or hot key that
  // arrives after that skips the call instead of reaching a dead object.
  QPointer<controller::AppController> c(&controller);
  ShellActions a;
  a.showWindow = std::move(showWindow);
  a.updateStart = [c] {
    if (c) c->updateStart();
  };
  a.changeMode = [c](Mode mode) {
    if (c) c->changeMode(mode);
  };
  a.updateMode = [c] {
    if (c) c->updateMode();
  };
  a.updateTun = [c] {
    if (c) c->updateTun();
  };
  a.updateSystemProxy = [c] {
    if (c) c->updateSystemProxy();
  };
  a.updateAutoLaunch = [c] {
    if (c) c->updateAutoLaunch();
  };
  a.updateVisible = [c] {
    // Unlike the plain calls, this result and the two exit results below are passed to detach
    // together with a label.
    if (c) detach(c->updateVisible(), QStringLiteral("updateVisible"));
  };
  a.updateTray = [c] {
    if (c) c->updateTray();
  };
  a.handleBackOrExit = [c] {
    if (c) detach(c->handleBackOrExit(), QStringLiteral("handleBackOrExit"));
  };
  a.handleExit = [c] {
    if (c) detach(c->handleExit(), QStringLiteral("handleExit"));
  };
  // After a tray click: draw now, pause again 5 s later.
  a.resumeDrawing = [] { velmora::render().active(); };
  return a;
}

void runAction(const char* name, const std::function<void()>& action) {
  // An empty std::function is skipped here, so an operation left unset in ShellActions never
  // reaches runGuarded.
  if (action) runGuarded(QString::fromLatin1(name), action);
}

}  // namespace velmora::manager
