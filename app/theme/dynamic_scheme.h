#pragma once

// Seed colour → tonal palettes of one scheme variant → the tone of every colour role, with
// the contrast requirements between foreground and background roles.

#include <array>
#include <optional>
#include <string_view>

#include "theme/color_roles.h"
#include "theme/hct.h"
#include "theme/tonal_palette.h"

namespace velmora::theme {

#define VELMORA_SCHEME_VARIANTS(X) \
  X(tonalSpot)                     \
  X(fidelity)                      \
  X(monochrome)                    \
  X(neutral)                       \
  X(vibrant)                       \
  X(expressive)                    \
  X(content)                       \
  X(rainbow)                       \
  X(fruitSalad)

enum class SchemeVariant {
#define VELMORA_VARIANT_ENUM(name) name,
  VELMORA_SCHEME_VARIANTS(VELMORA_VARIANT_ENUM)
#undef VELMORA_VARIANT_ENUM
};

inline constexpr std::array kSchemeVariants = {
#define VELMORA_VARIANT_VALUE(name) SchemeVariant::name,
    VELMORA_SCHEME_VARIANTS(VELMORA_VARIANT_VALUE)
#undef VELMORA_VARIANT_VALUE
};

std::string_view variantName(SchemeVariant variant);
std::optional<SchemeVariant> variantFromName(std::string_view name);

struct DynamicScheme {
  Hct source;
  SchemeVariant variant = SchemeVariant::tonalSpot;
  bool isDark = false;
  // −1 (reduced) … 0 (standard) … 1 (highest).
  double contrastLevel = 0.0;
  TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

  static DynamicScheme make(Argb seed, SchemeVariant variant, bool isDark, double contrastLevel = 0.0);
  // Same palettes, other brightness: skips the palette work (temperature search) for the pair.
  DynamicScheme withDark(bool dark) const;
};

using RoleColors = std::array<Argb, kRoleCount>;

// ARGB of every role of the scheme, indexed by Role.
RoleColors resolveRoles(const DynamicScheme& scheme);

}  // namespace velmora::theme
