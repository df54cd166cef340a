#pragma once

// Icons of the bundled icon font, looked up by their snake_case names ("push_pin", "close").

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <string_view>

class QPainter;

namespace velmora::theme {

// The code point of the named icon, or 0 when the font has no such icon. Names with an
// "_outlined", "_rounded" or "_sharp" suffix fall back to the plain icon (the font has one style).
char32_t iconCodepoint(std::string_view name);
// The icon as one-character text in the icon font; empty when unknown.
QString iconText(std::string_view name);
// The icon font at the given size in logical pixels.
QFont iconFont(double size = 24);
// Draws the named icon centred in rect at size (logical pixels); false when unknown.
bool drawIcon(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color,
              double size = 24);

}  // namespace velmora::theme
