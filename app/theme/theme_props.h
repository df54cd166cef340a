#pragma once

// The stored theme record as the theme service's settings.

#include "models/config.h"
#include "theme/theme.h"

namespace velmora::theme {

SchemeVariant variantFrom(::DynamicSchemeVariant variant);
ThemeMode modeFrom(::ThemeMode mode);
ThemeSettings settingsFrom(const ::ThemeProps& props);
// The desktop's brightness as the application state records it.
::Brightness platformBrightness(const Theme& theme);

}  // namespace velmora::theme
