#pragma once

// The application's fonts: the sans text font, the editor's monospaced font, the colour emoji
// font and the icon font. Linux uses the installed ones; other systems get them bundled.

#include <QStringList>

namespace velmora::theme {

inline constexpr const char* kSansFamily = "Roboto";
inline constexpr const char* kMonoFamily = "JetBrains Mono";
inline constexpr const char* kEmojiFamily = "Noto Color Emoji";
inline constexpr const char* kIconFamily = "Material Icons";

// Makes the fonts available once per process (needs a QGuiApplication) and maps the names
// "JetBrainsMono", "Twemoji" and "Icons" onto them; returns the families available.
QStringList loadBundledFonts();

}  // namespace velmora::theme
