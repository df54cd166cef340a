#pragma once

// A ring of coloured arcs, one per value, separated by small gaps; the dashboard's traffic-usage
// tile feeds it the upload and download totals. A new data set blends in over 300 ms in
// logarithmic space, so totals of very different sizes still move smoothly. A set that draws
// the same ring as the one shown (totals that grow by a few bytes a second) is taken without
// a transition: the dashboard would otherwise replay it on every tick of the totals.

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

namespace velmora::ui {

class DonutChartData {
 public:
  // Stores value + 1, so a zero still gets an arc of its own.
  DonutChartData(double value, QColor color) : m_value(value + 1), m_color(color) {}

  double value() const { return m_value; }
  QColor color() const { return m_color; }
  bool operator==(const DonutChartData& o) const { return m_value == o.m_value && m_color == o.m_color; }
  // "DonutChartData{_value: 3}"
  QString toString() const;

 private:
  double m_value;
  QColor m_color;
};

size_t qHash(const DonutChartData& data, size_t seed = 0);

// Entry by entry between log10-based values (below 0.1 counts as 0); lists of different
// lengths, or an empty new list, are not blended: the new list is returned as it is.
std::vector<DonutChartData> donutInterpolate(const std::vector<DonutChartData>& old,
                                             const std::vector<DonutChartData>& data, double t);

// One arc: start and sweep in radians, measured clockwise on screen from the positive x axis.
struct DonutArc {
  double start = 0;
  double sweep = 0;
  QColor color;
};

struct DonutGeometry {
  QPointF centre;
  double stroke = 0;    // ring width
  double diameter = 0;  // of the ring's centre line
  double gap = 0;       // radians between neighbouring arcs
  std::vector<DonutArc> arcs;
};

// The ring for a box of `size`; no arcs for an empty list or a sum of 0 or less.
DonutGeometry donutGeometry(const std::vector<DonutChartData>& entries, QSizeF size, double stroke);

class DonutChart : public QWidget {
  Q_OBJECT
 public:
  explicit DonutChart(QWidget* parent = nullptr);

  // A new data set blends from the previous set (not from what is drawn). A set whose ring
  // looks like the current target's (same colours, no arc end moved by half a pixel) changes
  // nothing: the running transition goes on, a finished one is not replayed.
  void setData(std::vector<DonutChartData> data);
  // Whether two data sets draw the same ring at this chart's size (at least 64 × 64).
  bool looksAlike(const std::vector<DonutChartData>& a, const std::vector<DonutChartData>& b) const;
  const std::vector<DonutChartData>& data() const { return m_data; }
  void setDuration(int ms) { m_duration = ms; }

  double progress() const { return m_progress; }
  std::vector<DonutChartData> drawnData() const { return donutInterpolate(m_oldData, m_data, m_progress); }
  QVariantAnimation* controller() { return &m_controller; }

  void paintChart(QPainter& painter, QSizeF size) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<DonutChartData> m_data;
  std::vector<DonutChartData> m_oldData;
  bool m_hasData = false;
  int m_duration = 300;
  double m_progress = 0;
  QVariantAnimation m_controller;
};

}  // namespace velmora::ui
