#pragma once

// Shapes shared by the custom-painted building blocks: rectangles whose top and bottom corners
// round differently (rows of a joined group), and the keyboard focus ring.

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace velmora::ui {

// rect with its two top corners rounded by `top` and its two bottom corners by `bottom`.
QPainterPath roundedRectPath(const QRectF& rect, double top, double bottom);

// The focus ring: a 2 px line in `color` just inside the outline of `path`'s bounding shape.
void paintFocusRing(QPainter& painter, const QRectF& rect, double top, double bottom, const QColor& color);
inline void paintFocusRing(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
  paintFocusRing(painter, rect, radius, radius, color);
}

}  // namespace velmora::ui
