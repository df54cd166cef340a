#pragma once

// The colours that screens read: every role of the generated scheme as a QColor.

#include <QColor>

#include "theme/color_roles.h"
#include "theme/dynamic_scheme.h"

namespace velmora::theme {

struct ColorScheme {
  bool dark = false;
#define VELMORA_ROLE_MEMBER(name) QColor name;
  VELMORA_COLOR_ROLES(VELMORA_ROLE_MEMBER)
#undef VELMORA_ROLE_MEMBER

  const QColor& get(Role role) const;
  QColor& get(Role role);

  bool operator==(const ColorScheme&) const = default;

  // The scheme of a seed colour (opaque ARGB; the alpha byte is ignored).
  static ColorScheme generate(Argb seed, SchemeVariant variant, bool dark, double contrastLevel = 0.0);
  static ColorScheme fromScheme(const DynamicScheme& scheme);

  // Black surface, surface container darkened by 5 % lightness; unchanged when off.
  ColorScheme toPureBlack(bool on) const;
};

// The colour with its HSL lightness reduced by amount / 100 (0 or less: unchanged; above 100: black).
QColor darken(const QColor& color, int amount = 10);

}  // namespace velmora::theme
