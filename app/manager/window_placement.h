#pragma once

// Where the main window goes at start: the saved position when a display still shows it,
// centred when none was saved, else wherever the system puts it.

#include "models/config.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace velmora {

// A display as the placement sees it: the top-left corner of its visible area and its
// full size.
struct DisplayArea {
  QPointF origin;
  QSizeF size;
  // Left and top edges belong to the display, right and bottom edges do not.
  bool holds(QPointF point) const;
};

struct WindowPlacement {
  enum class Kind { centre, moveTo, keep };
  Kind kind = Kind::keep;
  QPointF topLeft;  // for moveTo

  bool operator==(const WindowPlacement&) const = default;
};

// The largest stored size, and distance of a stored corner from the origin, that placement
// takes as it is: beyond any display, and far inside the range of a window coordinate.
inline constexpr double kMaxStoredWindowExtent = 100000;

// Stored geometry made safe to place: a position that is not finite is none, else it is
// clamped to +/- kMaxStoredWindowExtent; a width or height that is not finite or not above 0
// is 0 (the default size), else it is clamped to kMaxStoredWindowExtent.
WindowProps saneWindowProps(const WindowProps& props);

// Stored left and top both 0 (or absent): centre. Otherwise move to (left, top) when a
// display holds that corner or the bottom-right one (left + stored width, top + stored
// height); else keep the system's placement.
WindowPlacement placeWindow(const WindowProps& props, const std::vector<DisplayArea>& displays);

// `window` fitted into `available` (the available area of a present screen): no larger than
// it, though never below `minimum`, and moved in as far as needed, its top-left corner last.
QRect fitIntoArea(const QRect& window, const QRect& available, QSize minimum);

// The top-left corner that centres a window of `size` in `available`.
QPointF centredTopLeft(QSizeF size, const QRectF& available);

}  // namespace velmora
