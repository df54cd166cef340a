#pragma once

// Physical keys of global hot keys: the USB HID usage a stored binding names, and what
// each system calls the same key. Qt-free so the Windows layer can use it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::platform {

// The label a binding shows for a key: "A", "ENTER", "CTRL", "→"..., or "Unknown".
std::string_view keyLabel(std::uint32_t usage);
// How many keys have a label of their own.
int labelledKeyCount();

// A stored key code read tolerantly: the full usage as stored documents write it, or a bare
// keyboard-page usage id (below 0x10000) that is not itself a known full code. Negative or
// oversized values give none.
std::optional<std::uint32_t> normalizeKeyUsage(std::int64_t stored);
// Whether the key stands for a modifier (control, shift, alt, meta, fn, caps lock): such a key
// completes no combination, since a grab of it would take every press of the modifiers.
bool isModifierKey(std::uint32_t usage);

// Linux input code of the key (X11 keycode = code + 8); 0 where there is none.
int evdevCode(std::uint32_t usage);
std::optional<std::uint32_t> usageFromEvdev(int code);
// Windows virtual key; 0 where there is none.
int windowsVirtualKey(std::uint32_t usage);
std::optional<std::uint32_t> usageFromWindowsVirtualKey(int vk);

}  // namespace velmora::platform
