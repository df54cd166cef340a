/*
 * Lists every colour role once as an X-macro. Here it is expanded into the Role enum, the role
 * count and the role names, and color_scheme.h expands it into ColorScheme members. The listing
 * order fixes each Role's integer value, and arrays indexed by role rely on that order.
 */
#pragma once

// The colour roles of a scheme, in one table: name in code and in text.

#define VELMORA_COLOR_ROLES(X) \
  X(primary)                   \
  X(onPrimary)                 \
  X(primaryContainer)          \
  X(onPrimaryContainer)        \
  X(inversePrimary)            \
  X(secondary)                 \
  X(onSecondary)               \
  X(secondaryContainer)        \
  X(onSecondaryContainer)      \
  X(tertiary)                  \
  X(onTertiary)                \
  X(tertiaryContainer)         \
  X(onTertiaryContainer)       \
  X(error)                     \
  X(onError)                   \
  X(errorContainer)            \
  X(onErrorContainer)          \
  X(surface)                   \
  X(onSurface)                 \
  X(surfaceVariant)            \
  X(onSurfaceVariant)          \
  X(surfaceDim)                \
  X(surfaceBright)             \
  X(surfaceContainerLowest)    \
  X(surfaceContainerLow)       \
  X(surfaceContainer)          \
  X(surfaceContainerHigh)      \
  X(surfaceContainerHighest)   \
  X(inverseSurface)            \
  X(inverseOnSurface)          \
  X(outline)                   \
  X(outlineVariant)            \
  X(shadow)                    \
  X(scrim)                     \
  X(surfaceTint)

namespace velmora::theme {

enum class Role {
#define VELMORA_ROLE_ENUM(name) name,
  VELMORA_COLOR_ROLES(VELMORA_ROLE_ENUM)
#undef VELMORA_ROLE_ENUM
};

// Each listed role expands to "+1", so the count is 0 followed by one +1 per role, which is 35 for
// this list.
inline constexpr int kRoleCount = 0
#define VELMORA_ROLE_COUNT(name) +1
    VELMORA_COLOR_ROLES(VELMORA_ROLE_COUNT)
#undef VELMORA_ROLE_COUNT
    ;

// Each case returns the stringized role name, for example Role::onPrimary gives "onPrimary".
constexpr const char* roleName(Role role) {
  switch (role) {
#define VELMORA_ROLE_NAME(name) \
  case Role::name:              \
    return #name;
    VELMORA_COLOR_ROLES(VELMORA_ROLE_NAME)
#undef VELMORA_ROLE_NAME
  }
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace velmora::theme
