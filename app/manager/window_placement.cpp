#include "manager/window_placement.h"

namespace velmora {

bool DisplayArea::holds(QPointF point) const {
  return point.x() >= origin.x() && point.y() >= origin.y() && point.x() < origin.x() + size.width() &&
         point.y() < origin.y() + size.height();
}

WindowPlacement placeWindow(const WindowProps& props, const std::vector<DisplayArea>& displays) {
  const double left = props.left.value_or(0);
  const double top = props.top.value_or(0);
  if (left == 0 && top == 0) return {WindowPlacement::Kind::centre, {}};
  const QPointF topLeft(left, top);
  const QPointF bottomRight(left + props.width, top + props.height);
  for (const DisplayArea& display : displays) {
    if (display.holds(topLeft) || display.holds(bottomRight)) return {WindowPlacement::Kind::moveTo, topLeft};
  }
  return {WindowPlacement::Kind::keep, {}};
}

QPointF centredTopLeft(QSizeF size, const QRectF& available) {
  return {available.x() + (available.width() - size.width()) / 2,
          available.y() + (available.height() - size.height()) / 2};
}

}  // namespace velmora
