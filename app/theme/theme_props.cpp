/*
 * Converts the stored configuration's theme record and its enums into the theme service's own
 * settings types, and reports the service's brightness back in the configuration's type. Each enum
 * is mapped case by case, and settingsFrom copies the remaining fields as they are.
 */
#include "theme/theme_props.h"

namespace velmora::theme {

SchemeVariant variantFrom(::DynamicSchemeVariant variant) {
  switch (variant) {
    case ::DynamicSchemeVariant::tonalSpot:
      return SchemeVariant::tonalSpot;
    case ::DynamicSchemeVariant::fidelity:
      return SchemeVariant::fidelity;
    case ::DynamicSchemeVariant::monochrome:
      return SchemeVariant::monochrome;
    case ::DynamicSchemeVariant::neutral:
      return SchemeVariant::neutral;
    case ::DynamicSchemeVariant::vibrant:
      return SchemeVariant::vibrant;
    case ::DynamicSchemeVariant::expressive:
      return SchemeVariant::expressive;
    case ::DynamicSchemeVariant::content:
      return SchemeVariant::content;
    case ::DynamicSchemeVariant::rainbow:
      return SchemeVariant::rainbow;
    case ::DynamicSchemeVariant::fruitSalad:
      return SchemeVariant::fruitSalad;
  }
  // A value outside the listed cases, such as one cast from a stored integer, falls back to
  // content, which is also the ThemeSettings default.
  return SchemeVariant::content;
}

ThemeMode modeFrom(::ThemeMode mode) {
  switch (mode) {
    case ::ThemeMode::system:
      return ThemeMode::system;
    case ::ThemeMode::light:
      return ThemeMode::light;
    case ::ThemeMode::dark:
      return ThemeMode::dark;
  }
  // A mode outside the listed cases falls back to dark, the ThemeSettings default mode.
  return ThemeMode::dark;
}

ThemeSettings settingsFrom(const ::ThemeProps& props) {
  ThemeSettings s;
  // The stored number is a 32-bit ARGB value; a signed 32-bit form reads the same.
  if (props.primaryColor) s.primaryColor = Argb(std::uint64_t(*props.primaryColor) & 0xffffffffu);
  s.schemeVariant = variantFrom(props.schemeVariant);
  s.themeMode = modeFrom(props.themeMode);
  s.pureBlack = props.pureBlack;
  s.textScaleEnabled = props.textScale.enable;
  s.textScale = props.textScale.scale;
  return s;
}

::Brightness platformBrightness(const Theme& theme) {
  // platformDark uses the desktop's answer when there is one, else the palette the process started
  // with.
  return theme.platformDark() ? ::Brightness::dark : ::Brightness::light;
}

}  // namespace velmora::theme
