/*
 * Maps stored hot-key bindings onto a platform global hot-key service and routes presses to the
 * shell actions. While not suspended, each bindings change unregisters everything and registers
 * the usable bindings again, counting the successes. suspend() drops them all and disables the
 * window's Control+W shortcut. resume() restores both from the selector's current value. The
 * manager constructed last is published through current() until it is destroyed.
 */
#include "manager/hot_key_manager.h"

#include "base/guarded.h"
#include "common/utils.h"
#include "platform/keyboard_key.h"

#include <QShortcut>
#include <QWidget>

namespace velmora::manager {

void runHotAction(HotAction action, const ShellActions& actions) {
  switch (action) {
    case HotAction::start:
      // runAction gets the operation's name with its callback, so the start action runs
      // updateStart under the name "updateStart".
      runAction("updateStart", actions.updateStart);
      break;
    case HotAction::view:
      runAction("updateVisible", actions.updateVisible);
      break;
    case HotAction::mode:
      runAction("updateMode", actions.updateMode);
      break;
    case HotAction::proxy:
      runAction("updateSystemProxy", actions.updateSystemProxy);
      break;
    case HotAction::tun:
      runAction("updateTun", actions.updateTun);
      break;
  }
}

// Each modifier ORs in its platform bit: {control, shift} gives kHotKeyControl | kHotKeyShift, and
// an empty set gives 0.
unsigned hotKeyModifiers(const OrderedSet<KeyboardModifier>& modifiers) {
  unsigned bits = 0;
  for (KeyboardModifier m : modifiers) {
    switch (m) {
      case KeyboardModifier::alt:
        bits |= platform::kHotKeyAlt;
        break;
      case KeyboardModifier::capsLock:
        bits |= platform::kHotKeyCapsLock;
        break;
      case KeyboardModifier::control:
        bits |= platform::kHotKeyControl;
        break;
      case KeyboardModifier::fn:
        bits |= platform::kHotKeyFn;
        break;
      case KeyboardModifier::meta:
        bits |= platform::kHotKeyMeta;
        break;
      case KeyboardModifier::shift:
        bits |= platform::kHotKeyShift;
        break;
    }
  }
  return bits;
}

namespace {
// Set by the latest constructor and cleared only by that instance's destructor, so destroying an
// older manager leaves a newer one published.
HotKeyManager* currentManager = nullptr;
}

HotKeyManager* HotKeyManager::current() {
  return currentManager;
}

HotKeyManager::HotKeyManager(Selector<std::vector<HotKeyAction>>& bindings,
                             std::unique_ptr<platform::GlobalHotKeys> service, ShellActions actions,
                             QObject* parent)
    : QObject(parent), bindings_(bindings), service_(std::move(service)), actions_(std::move(actions)) {
  // The selector reports only lists that differ element by element; the first call counts too.
  bindings_.listen(
      this,
      [this](const std::optional<std::vector<HotKeyAction>>&, const std::vector<HotKeyAction>& next) {
        if (!suspended_) updateHotKeys(next);
      },
      true);
  currentManager = this;
}

HotKeyManager::~HotKeyManager() {
  if (currentManager == this) currentManager = nullptr;
  // closeShortcut_ is a QPointer, so a shortcut already destroyed with its window is not deleted
  // again.
  if (closeShortcut_) delete closeShortcut_.data();
  // The handlers point at this object.
  if (service_) runGuarded(QStringLiteral("unregisterHotKeys"), [this] { service_->unregisterAll(); });
}

void HotKeyManager::attachWindow(QWidget* window) {
  // Attaching another window replaces the shortcut; only the latest window gets Control+W.
  if (closeShortcut_) delete closeShortcut_.data();
  closeShortcut_ =
      new QShortcut(Utils::controlSingleActivator(), window, nullptr, nullptr, Qt::WindowShortcut);
  // A window attached during recording keeps the shortcut off until resume().
  closeShortcut_->setEnabled(!suspended_);
  connect(closeShortcut_, &QShortcut::activated, this,
          [this] { runAction("handleBackOrExit", actions_.handleBackOrExit); });
}

void HotKeyManager::suspend() {
  if (suspended_) return;
  suspended_ = true;
  if (closeShortcut_) closeShortcut_->setEnabled(false);
  if (service_) runGuarded(QStringLiteral("unregisterHotKeys"), [this] { service_->unregisterAll(); });
  // While suspended, the count reads zero registered combinations.
  registered_ = 0;
}

void HotKeyManager::resume() {
  if (!suspended_) return;
  suspended_ = false;
  if (closeShortcut_) closeShortcut_->setEnabled(true);
  // The listener skipped changes during suspension, so registration uses the selector's current
  // value.
  updateHotKeys(bindings_.value());
}

void HotKeyManager::updateHotKeys(const std::vector<HotKeyAction>& list) {
  // Every call counts as an update, even without a service, and the count resets before the
  // service check, so a missing service reads zero.
  ++updates_;
  registered_ = 0;
  if (!service_) return;
  runGuarded(QStringLiteral("updateHotKeys"), [&] {
    // Everything is unregistered first, so a removed or changed binding does not stay active.
    service_->unregisterAll();
    for (const HotKeyAction& binding : list) {
      // Without a key or without a modifier a binding is not a global hot key.
      if (!binding.key || binding.modifiers.empty()) continue;
      const auto usage = platform::normalizeKeyUsage(*binding.key);
      // A stored combination of modifiers alone would take every press of them.
      if (!usage || platform::isModifierKey(*usage)) continue;
      // The action is copied into the handler, so each registered key runs its own binding's
      // operation.
      const HotAction action = binding.action;
      // A refused combination (taken by another program) leaves the others registered.
      if (service_->registerHotKey(*usage, hotKeyModifiers(binding.modifiers),
                                   [this, action] { runHotAction(action, actions_); }))
        ++registered_;
    }
  });
}

}  // namespace velmora::manager
