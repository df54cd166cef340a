#pragma once

// System-wide hot keys: key combinations that reach the application while another program
// has the focus. Qt-free so the Windows implementation compiles with the mingw cross compiler.

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::platform {

enum HotKeyModifier : unsigned {
  kHotKeyControl = 1u << 0,
  kHotKeyShift = 1u << 1,
  kHotKeyAlt = 1u << 2,
  kHotKeyMeta = 1u << 3,
  kHotKeyCapsLock = 1u << 4,
  kHotKeyFn = 1u << 5,
};

class GlobalHotKeys {
 public:
  virtual ~GlobalHotKeys() = default;
  // Releases every combination this object holds.
  virtual void unregisterAll() = 0;
  // Holds `usage` (USB HID usage) with exactly `modifiers` (HotKeyModifier bits), whatever
  // the state of Num Lock and Caps Lock. `onKeyDown` runs on the UI thread once per press: a
  // combination held down does not repeat. False when the key cannot be used here or the
  // system refuses the combination (another program holds it); nothing is held then.
  virtual bool registerHotKey(std::uint32_t usage, unsigned modifiers, std::function<void()> onKeyDown) = 0;
};

// The implementation for this system and session; nullptr where the session offers no global
// keys (Linux without an X11 connection, such as a Wayland session or an offscreen run).
std::unique_ptr<GlobalHotKeys> makeGlobalHotKeys();

}  // namespace velmora::platform
