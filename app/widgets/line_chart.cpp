/*
 * Draws a filled line chart whose points are scaled into the unit square, animating from the
 * previous line to the new one. setPoints normalises the points, keeps the raw ones and starts the
 * controller, whose value is the blend progress. paintChart blends the old and new points, bends a
 * path through them, fills a cached gradient under it and then strokes it.
 */
#include "widgets/line_chart.h"

#include "widgets/motion.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

namespace {
double normalised(double v, double lo, double hi) {
  // A flat range gives 0/0, and the NaN is mapped to 0, so values that are all equal lie on the
  // bottom edge.
  const double r = (v - lo) / (hi - lo);
  return std::isnan(r) ? 0.0 : r;
}
}  // namespace

std::vector<Point> normalizePoints(const std::vector<Point>& points) {
  if (points.empty()) return {};
  double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
  for (const Point& p : points) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  std::vector<Point> out;
  out.reserve(points.size());
  for (const Point& p : points)
    out.emplace_back(normalised(p.x(), minX, maxX), normalised(p.y(), minY, maxY));
  return out;
}

std::vector<Point> interpolatePoints(const std::vector<Point>& old, const std::vector<Point>& current,
                                     double t) {
  std::vector<Point> out = current;
  // A point with no old counterpart takes its new place at once. At t = 0.25, a point moving from
  // y 0 to y 1 sits at 0.25.
  for (size_t i = 0; i < out.size() && i < old.size(); ++i) out[i] = old[i] * (1 - t) + current[i] * t;
  return out;
}

QPainterPath linePath(const std::vector<Point>& points, QSizeF size) {
  QPainterPath path;
  if (points.empty()) return path;
  // The line keeps to the top 70% of the height, and y is flipped because screen y grows downward.
  const double w = size.width(), band = size.height() * 0.7;
  auto at = [&](const Point& p) { return QPointF(p.x() * w, (1 - p.y()) * band); };
  path.moveTo(at(points.front()));
  // Each inner point acts as a control point, and the curve passes through the midpoints between
  // neighbours. The result is smooth but misses the inner points, and a final straight piece
  // reaches the last point.
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const QPointF c = at(points[i]);
    path.quadTo(c, (c + at(points[i + 1])) / 2);
  }
  path.lineTo(at(points.back()));
  return path;
}

QPainterPath lineArea(const QPainterPath& line, QSizeF size) {
  QPainterPath area = line;
  // Closes the area 4 px below the widget, the same depth the gradient runs to.
  area.lineTo(size.width(), size.height() + 4);
  area.lineTo(0, size.height() + 4);
  area.closeSubpath();
  return area;
}

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  m_controller.setStartValue(0.0);
  m_controller.setEndValue(1.0);
  connect(&m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_progress = v.toDouble();
    update();
  });
}

void LineChart::setPoints(std::vector<Point> points) {
  std::vector<Point> render = normalizePoints(points);
  m_points = std::move(points);
  // The same line again (a quiet link brings zeros every second): nothing moves, nothing to draw.
  if (render == m_renderPoints && m_controller.state() == QAbstractAnimation::Stopped) return;
  m_oldRenderPoints = std::move(m_renderPoints);
  m_renderPoints = std::move(render);
  m_controller.stop();
  // A duration of zero or less shows the new line at once.
  if (m_duration <= 0) {
    m_progress = 1;
  } else {
    m_progress = 0;
    motion::run(&m_controller, m_duration);
  }
  update();
}

void LineChart::setColor(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

std::vector<Point> LineChart::drawnPoints() const {
  return interpolatePoints(m_oldRenderPoints, m_renderPoints, m_progress);
}

void LineChart::paintChart(QPainter& painter, QSizeF size) {
  if (m_renderPoints.empty()) return;
  const QPainterPath line = linePath(drawnPoints(), size);
  // Rebuilds the gradient brush only when the size or the colour has changed since it was last
  // built.
  if (m_fillSize != size || m_fillColor != m_color) {
    QLinearGradient gradient(size.width() / 2, 0, size.width() / 2, size.height() + 4);
    QColor top = m_color, bottom = m_color;
    top.setAlpha(97);
    bottom.setAlpha(15);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    m_fill = QBrush(gradient);
    m_fillSize = size;
    m_fillColor = m_color;
  }
  // The stroke covers the area's only slanted edge, so the area needs no anti-aliasing; the
  // stroke goes as the flattened curve's segments, which the rasteriser draws many times
  // faster than one wide outline of the whole curve (the traffic chart repaints every second).
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(lineArea(line, size), m_fill);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(m_color, 2);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  // Strokes only the first subpath; the line has just one, since its only moveTo is at the start.
  const QPolygonF flat = line.toSubpathPolygons().value(0);
  QVarLengthArray<QLineF, 1024> segments;
  for (qsizetype i = 1; i < flat.size(); ++i) segments.append(QLineF(flat[i - 1], flat[i]));
  painter.drawLines(segments.data(), int(segments.size()));
  painter.restore();
}

void LineChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintChart(painter, size());
}

}  // namespace velmora::ui
