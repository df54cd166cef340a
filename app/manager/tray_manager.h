#pragma once

// Keeps the tray in step with the tray state and turns its clicks into application operations:
// a left click shows the window, a menu row runs its operation. Rows never change themselves:
// the operation changes the state, and the changed state sends the whole tray again.

#include "manager/shell_actions.h"
#include "manager/tray.h"
#include "providers/selector.h"

#include <QObject>

namespace velmora::manager {

class TrayManager : public QObject {
  Q_OBJECT
 public:
  // `state`'s changes (an equal state is no change) run actions.updateTray; the first tray is
  // sent by the application's start-up.
  TrayManager(Tray& tray, Selector<TrayState>& state, ShellActions actions, QObject* parent = nullptr);

  // What a menu row does (also reachable without a menu, for the tests).
  void runCommand(TrayCommand command);

 private:
  Tray& tray_;
  Selector<TrayState>& state_;
  ShellActions actions_;
};

}  // namespace velmora::manager
