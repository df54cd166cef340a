#pragma once

// Fonts bundled as resources: the sans text font, the editor's monospaced font, the colour
// emoji font and the icon font.

#include <QStringList>

namespace velmora::theme {

inline constexpr const char* kSansFamily = "Roboto";
inline constexpr const char* kMonoFamily = "JetBrains Mono";
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";
inline constexpr const char* kIconFamily = "Material Icons";

// Registers the bundled fonts once per process (needs a QGuiApplication) and maps the names
// "JetBrainsMono", "Twemoji" and "Icons" onto them; returns the bundled families.
QStringList loadBundledFonts();

}  // namespace velmora::theme
