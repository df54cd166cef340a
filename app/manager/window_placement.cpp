/*
 * Pure geometry helpers for start-up placement: saneWindowProps bounds the stored values,
 * placeWindow picks centre, move or keep from them and the displays, centredTopLeft gives the
 * centring corner, and fitIntoArea pulls the final frame inside one screen's available area.
 */
#include "manager/window_placement.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// Half-open test: for origin (0,0) and size 1920 x 1080, (1919,1079) is held and (1920,0) is not.
bool DisplayArea::holds(QPointF point) const {
  return point.x() >= origin.x() && point.y() >= origin.y() && point.x() < origin.x() + size.width() &&
         point.y() < origin.y() + size.height();
}

WindowProps saneWindowProps(const WindowProps& props) {
  const auto position = [](std::optional<double> v) -> std::optional<double> {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(*v, -kMaxStoredWindowExtent, kMaxStoredWindowExtent);
  };
  const auto extent = [](double v) {
    return std::isfinite(v) && v > 0 ? std::min(v, kMaxStoredWindowExtent) : 0.0;
  };
  // Starts from a default WindowProps and copies only these four members.
  WindowProps out;
  out.left = position(props.left);
  out.top = position(props.top);
  out.width = extent(props.width);
  out.height = extent(props.height);
  return out;
}

WindowPlacement placeWindow(const WindowProps& props, const std::vector<DisplayArea>& displays) {
  const double left = props.left.value_or(0);
  const double top = props.top.value_or(0);
  // A stored position of exactly (0,0) therefore also centres.
  if (left == 0 && top == 0) return {WindowPlacement::Kind::centre, {}};
  const QPointF topLeft(left, top);
  // With a width of 0 the second corner equals topLeft. Example: left 2000, top 100, width 800,
  // one display at (0,0) of 1920 x 1080: neither (2000,100) nor (2800,100+height) is held, so
  // keep.
  const QPointF bottomRight(left + props.width, top + props.height);
  for (const DisplayArea& display : displays) {
    if (display.holds(topLeft) || display.holds(bottomRight)) return {WindowPlacement::Kind::moveTo, topLeft};
  }
  return {WindowPlacement::Kind::keep, {}};
}

QRect fitIntoArea(const QRect& window, const QRect& available, QSize minimum) {
  if (available.isEmpty()) return window;
  // Clamped to the available area, then raised to the minimum, so the minimum wins when the area
  // is smaller.
  const QSize size(qMax(minimum.width(), qMin(window.width(), available.width())),
                   qMax(minimum.height(), qMin(window.height(), available.height())));
  // Right and bottom edges in first, then the top-left corner (which wins when the window
  // cannot fit).
  const int left =
      qMax(available.left(), qMin(window.left(), available.left() + available.width() - size.width()));
  // Example: available (0,0,1000,800), window (900,700,400,300), minimum 400 x 300: size stays 400
  // x 300, left = max(0, min(900,600)) = 600, top = max(0, min(700,500)) = 500.
  const int top =
      qMax(available.top(), qMin(window.top(), available.top() + available.height() - size.height()));
  return {QPoint(left, top), size};
}

// Gives a corner above and left of the area's origin when size exceeds it.
QPointF centredTopLeft(QSizeF size, const QRectF& available) {
  return {available.x() + (available.width() - size.width()) / 2,
          available.y() + (available.height() - size.height()) / 2};
}

}  // namespace velmora
