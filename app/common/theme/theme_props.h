#pragma once

// The stored theme record as the theme service's settings.

#include "theme.h"

#include "models/config.h"

namespace velmora::theme {

SchemeVariant variantFrom(::DynamicSchemeVariant variant);
ThemeMode modeFrom(::ThemeMode mode);
ThemeSettings settingsFrom(const ::ThemeProps& props);
// The desktop's brightness as the application state records it.
::Brightness platformBrightness(const Theme& theme);

} // namespace velmora::theme
