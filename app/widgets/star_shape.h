#pragma once

// Rounded stars: the backdrops of the empty-state illustrations and the loading indicator.

#include <QPainterPath>
#include <QRectF>

namespace velmora::ui {

struct StarShape {
  double points = 5;         // may be fractional: the last point is then drawn in part
  double innerRatio = 0.5;   // valley radius as a part of the point radius
  double pointRounding = 0;  // 0 sharp .. 1 fully round
  double valleyRounding = 0;
  double squash = 0;    // 0: a regular star in the box's square; 1: stretched to the box
  double rotation = 0;  // degrees, clockwise
};

// The outline of star filling box (a point straight up before rotation).
QPainterPath starPath(const StarShape& star, const QRectF& box);

}  // namespace velmora::ui
