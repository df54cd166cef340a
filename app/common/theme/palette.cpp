/*
 * Builds a QPalette from a colour scheme so stock widgets take its colours. Each role gets one
 * colour for the Active and Inactive groups and a separate colour for Disabled; text-like roles
 * share one disabled colour and filled roles such as Button and Highlight another, both onSurface
 * at reduced alpha.
 */
#include "palette.h"

namespace velmora::theme {

namespace {

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

QPalette paletteFor(const ColorScheme& s)
{
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        // Inactive mirrors Active, so an unfocused window looks the same as a focused one.
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    // 97 of 255 is about 38 % opacity.
    const QColor disabledText = withAlpha(s.onSurface, 97);
    // 31 of 255 is about 12 % opacity, for backgrounds of disabled controls.
    const QColor disabledFill = withAlpha(s.onSurface, 31);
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

} // namespace velmora::theme
