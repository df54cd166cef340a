#include "widgets/star_shape.h"

#include <QLineF>

#include <cmath>
#include <numbers>
#include <vector>

namespace velmora::ui {

namespace {

struct Vertex {
  QPointF at;
  double rounding;
};

}  // namespace

QPainterPath starPath(const StarShape& star, const QRectF& box) {
  QPainterPath path;
  if (box.isEmpty() || star.points <= 0) return path;
  const double n = std::max(star.points, 1.0);
  const double pi = std::numbers::pi;
  const double step = pi / n;  // from a point to the next valley
  const double side = std::min(box.width(), box.height()) / 2;
  const double squash = std::max(0.0, std::min(star.squash, 1.0));
  const double rx = side + (box.width() / 2 - side) * squash;
  const double ry = side + (box.height() / 2 - side) * squash;
  const QPointF c = box.center();
  const double start = -pi / 2 + star.rotation * pi / 180;
  const double inner = std::max(0.0, std::min(star.innerRatio, 1.0));
  const auto place = [&](double angle, double radius) {
    return QPointF(c.x() + std::cos(angle) * rx * radius, c.y() + std::sin(angle) * ry * radius);
  };
  // Alternate points and valleys around the full turn; a fractional count cuts the last point.
  std::vector<Vertex> vertices;
  for (int k = 0;; ++k) {
    const double angle = k * step;
    if (angle >= 2 * pi - 1e-9) break;
    const bool point = k % 2 == 0;
    vertices.push_back(
        {place(start + angle, point ? 1.0 : inner), point ? star.pointRounding : star.valleyRounding});
  }
  if (vertices.size() < 3) {
    path.addEllipse(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry));
    return path;
  }
  const std::size_t count = vertices.size();
  // Each corner is cut back along both edges by up to half the shorter edge and joined by a
  // quadratic curve through the corner.
  std::vector<QPointF> inPts(count), outPts(count);
  for (std::size_t i = 0; i < count; ++i) {
    const QPointF prev = vertices[(i + count - 1) % count].at;
    const QPointF cur = vertices[i].at;
    const QPointF next = vertices[(i + 1) % count].at;
    const double a = QLineF(cur, prev).length();
    const double b = QLineF(cur, next).length();
    const double cut = std::max(0.0, std::min(vertices[i].rounding, 1.0)) * std::min(a, b) / 2;
    inPts[i] = a > 0 ? cur + (prev - cur) * (cut / a) : cur;
    outPts[i] = b > 0 ? cur + (next - cur) * (cut / b) : cur;
  }
  path.moveTo(outPts[0]);
  for (std::size_t j = 1; j <= count; ++j) {
    const std::size_t i = j % count;
    path.lineTo(inPts[i]);
    path.quadTo(vertices[i].at, outPts[i]);
  }
  path.closeSubpath();
  return path;
}

}  // namespace velmora::ui
