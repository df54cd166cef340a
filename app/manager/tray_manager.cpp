/*
 * Connects a Tray to the shell operations. Each change of the tray-state selector runs updateTray,
 * and a left click shows the window. A menu command is queued and then dispatched by runCommand to
 * the matching operation. resumeDrawing follows every command except none.
 */
#include "manager/tray_manager.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velmora::manager {

TrayManager::TrayManager(Tray& tray, Selector<TrayState>& state, ShellActions actions, QObject* parent)
    : QObject(parent), tray_(tray), state_(state), actions_(std::move(actions)) {
  // The old and new states passed in are ignored; updateTray is expected to read the current state
  // itself.
  state_.listen(this, [this](const std::optional<TrayState>&, const TrayState&) {
    runAction("updateTray", actions_.updateTray);
  });
  connect(&tray_, &Tray::leftClicked, this, [this] { runAction("showWindow", actions_.showWindow); });
  connect(&tray_, &Tray::commandTriggered, this, [this](TrayCommand command) {
    // Started after the menu has finished closing; not waited for.
    QMetaObject::invokeMethod(
        this, [this, command] { runCommand(command); }, Qt::QueuedConnection);
  });
}

void TrayManager::runCommand(TrayCommand command) {
  switch (command) {
    case TrayCommand::show:
      runAction("showWindow", actions_.showWindow);
      break;
    case TrayCommand::startStop:
      runAction("updateStart", actions_.updateStart);
      break;
    case TrayCommand::rule:
    case TrayCommand::global:
    case TrayCommand::direct: {
      const Mode mode = command == TrayCommand::rule     ? Mode::rule
                        : command == TrayCommand::global ? Mode::global
                                                         : Mode::direct;
      // changeMode takes a mode, so it is wrapped in a call without arguments. That wrapper is
      // never empty, so the check for an unset changeMode has to happen here rather than in
      // runAction.
      if (actions_.changeMode) runAction("changeMode", [this, mode] { actions_.changeMode(mode); });
      break;
    }
    case TrayCommand::tun:
      runAction("updateTun", actions_.updateTun);
      break;
    case TrayCommand::systemProxy:
      runAction("updateSystemProxy", actions_.updateSystemProxy);
      break;
    case TrayCommand::autoLaunch:
      runAction("updateAutoLaunch", actions_.updateAutoLaunch);
      break;
    case TrayCommand::copyEnvVar:
      if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(envCommand(state_.value().port));
      break;
    case TrayCommand::exit:
      runAction("handleExit", actions_.handleExit);
      break;
    case TrayCommand::none:
      // none returns before resumeDrawing, so a row without a command wakes nothing.
      return;
  }
  runAction("resumeDrawing", actions_.resumeDrawing);
}

}  // namespace velmora::manager
