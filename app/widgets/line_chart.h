#pragma once

// A series drawn as a smooth line with a gradient-filled area below it; the dashboard's
// network-speed tile feeds it the recent traffic rates once a second.

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace velmora::ui {

using Point = QPointF;

// x and y scaled independently onto 0..1; a coordinate whose values are all equal becomes 0.
std::vector<Point> normalizePoints(const std::vector<Point>& points);
// Point by point from old to current at progress t; points without an old partner stay put.
std::vector<Point> interpolatePoints(const std::vector<Point>& old, const std::vector<Point>& current,
                                     double t);
// The curve over the top 70 % of size: quadratic segments through the midpoints of
// neighbours, a straight end to the last point.
QPainterPath linePath(const std::vector<Point>& normalized, QSizeF size);
// The path closed 4 px below the bottom edge.
QPainterPath lineArea(const QPainterPath& line, QSizeF size);

class LineChart : public QWidget {
  Q_OBJECT
 public:
  explicit LineChart(QWidget* parent = nullptr);

  // Every call is a new series; the change takes `duration` ms (0: at once).
  void setPoints(std::vector<Point> points);
  const std::vector<Point>& points() const { return m_points; }
  void setColor(const QColor& color);
  QColor color() const { return m_color; }
  void setDuration(int ms) { m_duration = ms; }

  // The normalised series drawn now (interpolated while a change runs).
  std::vector<Point> drawnPoints() const;
  QVariantAnimation* controller() { return &m_controller; }

  // Paints the chart into a box of `size` (the widget's whole area in paintEvent).
  void paintChart(QPainter& painter, QSizeF size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Point> m_points;
  std::vector<Point> m_renderPoints;
  std::vector<Point> m_oldRenderPoints;
  QColor m_color;
  int m_duration = 0;
  double m_progress = 1;
  QVariantAnimation m_controller;
  // The gradient is made again only for another size or colour.
  QBrush m_fill;
  QSizeF m_fillSize;
  QColor m_fillColor;
};

}  // namespace velmora::ui
