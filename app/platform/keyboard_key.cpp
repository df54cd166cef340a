/*
 * Answers key lookups from one static table built by expanding the VM_KEYBOARD_KEYS list. Each row
 * pairs a HID usage with its evdev code, Windows virtual key and label. Every lookup is a linear
 * scan of the table, and the reverse lookups return the first row with a matching code.
 */
#include "platform/keyboard_key.h"

#include "platform/keyboard_key_table.h"

#include "enum/enum.h"

#include <array>

namespace velmora::platform {
namespace {

struct Row {
  std::uint32_t usage;
  int evdev;
  int vk;
  const char* label;
};

// The qt column of the list is not kept in the table.
#define VM_KEY_ROW(usage, evdev, vk, qt, label) Row{usage, evdev, vk, label},
constexpr std::array kRows{VM_KEYBOARD_KEYS(VM_KEY_ROW)};
#undef VM_KEY_ROW

constexpr std::uint32_t kKeyboardPage = 0x00070000;

const Row* find(std::uint32_t usage) {
  for (const Row& r : kRows)
    if (r.usage == usage) return &r;
  return nullptr;
}

}  // namespace

std::string_view keyLabel(std::uint32_t usage) {
  const Row* r = find(usage);
  return r && r->label ? std::string_view(r->label) : std::string_view("Unknown");
}

int labelledKeyCount() {
  int n = 0;
  for (const Row& r : kRows) n += r.label != nullptr;
  return n;
}

std::optional<std::uint32_t> normalizeKeyUsage(std::int64_t stored) {
  if (stored < 0 || stored > 0xFFFFFFFFll) return std::nullopt;
  const auto usage = static_cast<std::uint32_t>(stored);
  if (find(usage)) return usage;
  // For example, a stored 0x04 that is not itself a known usage becomes 0x00070004 when the table
  // has that keyboard-page row.
  if (usage < 0x10000 && find(kKeyboardPage | usage)) return kKeyboardPage | usage;
  return usage;  // a key this table does not know: it reads "Unknown" and cannot be grabbed
}

int evdevCode(std::uint32_t usage) {
  const Row* r = find(usage);
  return r ? r->evdev : 0;
}

std::optional<std::uint32_t> usageFromEvdev(int code) {
  if (code <= 0) return std::nullopt;
  for (const Row& r : kRows)
    if (r.evdev == code) return r.usage;
  return std::nullopt;
}

int windowsVirtualKey(std::uint32_t usage) {
  const Row* r = find(usage);
  return r ? r->vk : 0;
}

std::optional<std::uint32_t> usageFromWindowsVirtualKey(int vk) {
  if (vk <= 0) return std::nullopt;
  for (const Row& r : kRows)
    if (r.vk == vk) return r.usage;
  return std::nullopt;
}

bool isModifierKey(std::uint32_t usage) {
  // A key counts as a modifier when it appears among the physical keys of any KeyboardModifier
  // value.
  for (KeyboardModifier m : enumValues<KeyboardModifier>())
    for (const auto& k : physicalKeys(m))
      if (k.usage == usage) return true;
  return false;
}

}  // namespace velmora::platform
