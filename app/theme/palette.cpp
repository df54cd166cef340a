/*
 * Builds a QPalette from a ColorScheme, giving each listed role one colour in the Active and
 * Inactive groups and another in Disabled. Disabled content and fills are precomputed as opaque
 * blends of onSurface over surface, so each disabled role either takes one of those two colours or
 * keeps its normal one. Roles not listed keep the default palette's colours.
 */
#include "theme/palette.h"

namespace velmora::theme {

namespace {

// top at opacity over bottom, as one opaque colour: styles shade button fills from the
// palette colour and lose a translucent one.
QColor over(const QColor& bottom, const QColor& top, double opacity) {
  // Per-channel linear blend, rounded; alphas are ignored so the result is opaque. Example: bottom
  // 255, top 0, opacity 0.38 gives 255 − 96.9 = 158.1, so 158.
  auto mix = [opacity](int b, int t) { return qRound(b + (t - b) * opacity); };
  return QColor(mix(bottom.red(), top.red()), mix(bottom.green(), top.green()),
                mix(bottom.blue(), top.blue()));
}

}  // namespace

QPalette paletteFor(const ColorScheme& s) {
  QPalette p;
  auto set = [&p](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
    p.setColor(QPalette::Active, role, active);
    // Inactive matches Active, so unfocused windows look the same as focused ones.
    p.setColor(QPalette::Inactive, role, active);
    p.setColor(QPalette::Disabled, role, disabled);
  };
  // Disabled content at 38 % and disabled containers at 12 % of onSurface.
  const QColor disabledText = over(s.surface, s.onSurface, 0.38);
  const QColor disabledFill = over(s.surface, s.onSurface, 0.12);
  set(QPalette::Window, s.surface, s.surface);
  set(QPalette::WindowText, s.onSurface, disabledText);
  set(QPalette::Base, s.surfaceContainerLowest, s.surfaceContainerLowest);
  set(QPalette::AlternateBase, s.surfaceContainerLow, s.surfaceContainerLow);
  set(QPalette::Text, s.onSurface, disabledText);
  set(QPalette::PlaceholderText, s.onSurfaceVariant, disabledText);
  set(QPalette::Button, s.surfaceContainerHigh, disabledFill);
  set(QPalette::ButtonText, s.onSurface, disabledText);
  set(QPalette::BrightText, s.error, disabledText);
  set(QPalette::ToolTipBase, s.inverseSurface, s.inverseSurface);
  set(QPalette::ToolTipText, s.inverseOnSurface, s.inverseOnSurface);
  set(QPalette::Light, s.surfaceBright, s.surfaceBright);
  set(QPalette::Midlight, s.surfaceContainerHighest, s.surfaceContainerHighest);
  set(QPalette::Mid, s.outlineVariant, s.outlineVariant);
  set(QPalette::Dark, s.outline, s.outline);
  set(QPalette::Shadow, s.shadow, s.shadow);
  set(QPalette::Highlight, s.primary, disabledFill);
  set(QPalette::HighlightedText, s.onPrimary, disabledText);
  set(QPalette::Link, s.primary, disabledText);
  set(QPalette::LinkVisited, s.tertiary, disabledText);
  return p;
}

}  // namespace velmora::theme
