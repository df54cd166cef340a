#pragma once

// What a key event of the window means for a hot key: the physical key (its USB HID usage, as
// bindings store it) and the modifiers held with it. X11 and Windows report the physical key
// (scan code, virtual key); events without one (synthetic events) are read by their Qt key.

#include <QKeyEvent>

#include <cstdint>
#include <optional>
#include <set>

#include "models/config.h"

namespace velmora::views {

// The physical key of the event, or none for a key no binding can name.
std::optional<std::uint32_t> physicalKeyOf(const QKeyEvent& event);
// The first physical key of that Qt key, or none.
std::optional<std::uint32_t> usageFromQtKey(int key);

// Follows the keys held in the window while a combination is recorded.
class HeldKeys {
 public:
  // Notes a press or a release; gives the binding a press records (none for a release, a key
  // without a usage or a repeat of nothing).
  std::optional<HotKeyAction> onEvent(const QKeyEvent& event, HotAction action);
  const std::set<std::uint32_t>& held() const { return m_held; }

 private:
  std::set<std::uint32_t> m_held;
};

// The row text of a binding: "No HotKey", or the modifiers' labels joined by blanks, "+" when
// there is one, and the key's label ("CTRL SHIFT+A"); any stored code that names no key reads
// "Unknown".
QString hotKeySubtitle(const HotKeyAction& binding);
QString keyLabelOf(std::int64_t stored);
QString modifierKeyLabel(KeyboardModifier m);

}  // namespace velmora::views
