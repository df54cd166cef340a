#pragma once

// Keeps the system-wide hot keys in step with the stored bindings, runs a binding's operation
// when its combination is pressed, and closes the window on Control+W inside it.

#include "manager/shell_actions.h"
#include "models/config.h"
#include "platform/global_hot_keys.h"
#include "providers/selector.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QShortcut;
class QWidget;

namespace velmora::manager {

// The operation a binding's action runs.
void runHotAction(HotAction action, const ShellActions& actions);

// The platform's modifier bits for a stored modifier set.
unsigned hotKeyModifiers(const OrderedSet<KeyboardModifier>& modifiers);

class HotKeyManager : public QObject {
  Q_OBJECT
 public:
  // `service` nullptr: no global keys in this session (only Control+W works). With the first
  // call the current list is registered.
  HotKeyManager(Selector<std::vector<HotKeyAction>>& bindings,
                std::unique_ptr<platform::GlobalHotKeys> service, ShellActions actions,
                QObject* parent = nullptr);
  ~HotKeyManager() override;

  // Control+W in `window` runs handleBackOrExit.
  void attachWindow(QWidget* window);

  // The live manager of the running application (nullptr when there is none), for the hot-key
  // recorder.
  static HotKeyManager* current();

  // While a combination is being recorded, nothing is held and Control+W is off, so the keys
  // reach the recorder; resume() registers the current list again.
  void suspend();
  void resume();
  bool suspended() const { return suspended_; }

  // Combinations the service accepted in the last update, and how many updates ran.
  int registered() const { return registered_; }
  int updates() const { return updates_; }

 private:
  void updateHotKeys(const std::vector<HotKeyAction>& list);

  Selector<std::vector<HotKeyAction>>& bindings_;
  std::unique_ptr<platform::GlobalHotKeys> service_;
  ShellActions actions_;
  QPointer<QShortcut> closeShortcut_;
  bool suspended_ = false;
  int registered_ = 0;
  int updates_ = 0;
};

}  // namespace velmora::manager
