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

// The ring's colour on a control filled with `fill`: `ring` where it stands out from the fill
// (a contrast of 3:1, the least a focus indicator needs), else `onFill`, the colour of the
// control's own icon or text. A filled button whose fill is close to the ring's colour (a
// dark scheme's primary container against its secondary) would otherwise hide the ring.
QColor ringColorOn(const QColor& fill, const QColor& ring, const QColor& onFill);

}  // namespace velmora::ui
