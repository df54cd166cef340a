/*
 * Stores a generated scheme as one QColor per role. The roles are resolved to ARGB in enum order
 * and copied into the members through get(Role), which maps each Role to its member. It also
 * supports a pure-black variant and HSL darkening.
 */
#include "theme/color_scheme.h"

#include <algorithm>

namespace velmora::theme {

const QColor& ColorScheme::get(Role role) const {
  switch (role) {
#define VELMORA_ROLE_GET(name) \
  case Role::name:             \
    return name;
    VELMORA_COLOR_ROLES(VELMORA_ROLE_GET)
#undef VELMORA_ROLE_GET
  }
  // Fallback for values outside the enumerators.
  return primary;
}

QColor& ColorScheme::get(Role role) {
  // The const_cast is sound here because this overload runs only on a non-const object.
  return const_cast<QColor&>(std::as_const(*this).get(role));
}

ColorScheme ColorScheme::fromScheme(const DynamicScheme& scheme) {
  const RoleColors colors = resolveRoles(scheme);
  ColorScheme out;
  out.dark = scheme.isDark;
  // Relies on resolveRoles filling its array in Role order, from 0 to kRoleCount - 1.
  for (int i = 0; i < kRoleCount; ++i) out.get(Role(i)) = QColor::fromRgba(colors[std::size_t(i)]);
  return out;
}

ColorScheme ColorScheme::generate(Argb seed, SchemeVariant variant, bool dark, double contrastLevel) {
  // Forces the alpha byte to 0xff, so any alpha in the seed is ignored.
  return fromScheme(DynamicScheme::make(seed | 0xff000000u, variant, dark, contrastLevel));
}

ColorScheme ColorScheme::toPureBlack(bool on) const {
  if (!on) return *this;
  ColorScheme out = *this;
  out.surface = QColor(0, 0, 0);
  out.surfaceContainer = darken(surfaceContainer, 5);
  return out;
}

QColor darken(const QColor& color, int amount) {
  if (amount <= 0) return color;
  if (amount > 100) return QColor(0, 0, 0);
  const QColor hsl = color.toHsl();
  // Example: lightness 0.50 with amount 5 gives 0.45; the clamp stops at 0.
  const float lightness = std::clamp(hsl.lightnessF() - float(amount) / 100.0f, 0.0f, 1.0f);
  // Qt reports a hue of -1 for achromatic colours, so the hue is clamped to 0 before rebuilding
  // the colour.
  return QColor::fromHslF(std::max(0.0f, hsl.hslHueF()), hsl.hslSaturationF(), lightness, hsl.alphaF())
      .toRgb();
}

}  // namespace velmora::theme
