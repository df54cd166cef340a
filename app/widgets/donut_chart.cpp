/*
 * Turns a list of values into a ring of arcs. donutInterpolate blends two lists in a log10-based
 * space, donutGeometry spreads 2π less one gap per entry over the arcs in proportion to their
 * values, and paintChart strokes the arcs with round caps. The DonutChart widget keeps the
 * previous and the target lists and runs m_controller from 0 to 1. Each animation step stores the
 * progress and repaints with the blended list.
 */
#include "widgets/donut_chart.h"

#include "theme/theme.h"
#include "widgets/motion.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::ui {

namespace {
double logTransform(double v) {
  // log10(v) + 1, with 0 below 0.1. Example: 100 maps to 3 and 1 maps to 1. Since stored values
  // are at least 1 for non-negative inputs, they never reach the 0 branch.
  return v < 0.1 ? 0.0 : std::log(v) / std::numbers::ln10 + 1;
}
}  // namespace

QString DonutChartData::toString() const {
  return QStringLiteral("DonutChartData{_value: %1}").arg(m_value);
}

size_t qHash(const DonutChartData& data, size_t seed) {
  return ::qHash(data.value(), seed) ^ ::qHash(data.color().rgba(), seed);
}

std::vector<DonutChartData> donutInterpolate(const std::vector<DonutChartData>& old,
                                             const std::vector<DonutChartData>& data, double t) {
  if (data.empty() || data.size() != old.size()) return data;
  std::vector<DonutChartData> out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const double from = logTransform(old[i].value());
    const double l = from + (logTransform(data[i].value()) - from) * t;
    // Blending happens on the log scale and is mapped back with 10^(l − 1). Example: 10 (l = 2) to
    // 1000 (l = 4) at t = 0.5 gives l = 3, that is 100 rather than the linear 505.
    out.emplace_back(l <= 0 ? 0.0 : std::pow(10.0, l - 1), data[i].color());
  }
  return out;
}

DonutGeometry donutGeometry(const std::vector<DonutChartData>& entries, QSizeF size, double stroke) {
  DonutGeometry g;
  g.centre = QPointF(size.width() / 2, size.height() / 2);
  g.stroke = stroke;
  const double r = std::min(size.width() / 2, size.height() / 2);
  // The ring's centre line is drawn half a stroke inside the box, so the whole stroke fits.
  g.diameter = (r - stroke / 2) * 2;
  // 2·asin(stroke / diameter) is the angle of a chord one stroke long, which is the arc the two
  // round caps of neighbouring arcs fill; × 1.2 leaves a visible space. Example: a 64 box with
  // stroke 10 gives diameter 54 and gap ≈ 2 × 0.186 × 1.2 ≈ 0.447 rad.
  g.gap = std::asin(std::min(1.0, stroke / g.diameter)) * 2 * 1.2;
  double sum = 0;
  for (const DonutChartData& e : entries) sum += e.value();
  if (entries.empty() || sum <= 0 || g.diameter <= 0) return g;
  const double shared = 2 * std::numbers::pi - double(entries.size()) * g.gap;
  // −π/2 is the top of the ring in these clockwise screen angles; starting half a gap past it
  // centres one gap at the top.
  double start = g.gap / 2 - std::numbers::pi / 2;
  for (const DonutChartData& e : entries) {
    const double sweep = e.value() / sum * shared;
    // An entry with no positive share gets no arc and moves the start on by nothing, although its
    // gap was already taken out of shared.
    if (sweep <= 0) continue;
    g.arcs.push_back({start, sweep, e.color()});
    start += sweep + g.gap;
  }
  return g;
}

DonutChart::DonutChart(QWidget* parent) : QWidget(parent) {
  m_controller.setStartValue(0.0);
  m_controller.setEndValue(1.0);
  connect(&m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_progress = v.toDouble();
    update();
  });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool DonutChart::looksAlike(const std::vector<DonutChartData>& a,
                            const std::vector<DonutChartData>& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].color() != b[i].color()) return false;
  // Drawn as at the end of a transition; a chart not laid out yet counts as a small one.
  constexpr double kSmallest = 64;
  const QSizeF box(std::max<double>(width(), kSmallest), std::max<double>(height(), kSmallest));
  const double stroke = theme::ap(10);
  // Both lists go through the same blend at t = 1, so they are compared exactly as they would be
  // drawn at the end of a transition.
  const DonutGeometry ga = donutGeometry(donutInterpolate(a, a, 1), box, stroke);
  const DonutGeometry gb = donutGeometry(donutInterpolate(b, b, 1), box, stroke);
  // Arc counts can differ even with equal list lengths, because entries without a positive share
  // make no arc.
  if (ga.arcs.size() != gb.arcs.size()) return false;
  // Half a pixel along the ring's centre line.
  const double tolerance = 0.5 / std::max(1.0, ga.diameter / 2);
  for (size_t i = 0; i < ga.arcs.size(); ++i) {
    if (ga.arcs[i].color != gb.arcs[i].color || std::abs(ga.arcs[i].start - gb.arcs[i].start) >= tolerance ||
        std::abs(ga.arcs[i].sweep - gb.arcs[i].sweep) >= tolerance)
      return false;
  }
  return true;
}

void DonutChart::setData(std::vector<DonutChartData> data) {
  // Returning before stop() lets a running transition carry on untouched.
  if (m_hasData && looksAlike(data, m_data)) return;
  m_controller.stop();
  m_progress = 0;
  if (!m_hasData) {
    // The first set is its own previous set and is shown without a transition.
    m_hasData = true;
    m_oldData = data;
    m_data = std::move(data);
    update();
    return;
  }
  // The blend starts from the previous target, not from the partly blended list on screen, so a
  // set that arrives mid-transition jumps from there.
  m_oldData = std::move(m_data);
  m_data = std::move(data);
  // The max keeps the duration at least 1 ms, even after setDuration(0).
  motion::run(&m_controller, std::max(1, m_duration));
  update();
}

void DonutChart::paintChart(QPainter& painter, QSizeF size) const {
  const DonutGeometry g = donutGeometry(drawnData(), size, theme::ap(10));
  if (g.arcs.empty()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(g.centre.x() - g.diameter / 2, g.centre.y() - g.diameter / 2, g.diameter, g.diameter);
  for (const DonutArc& arc : g.arcs) {
    // Qt's angles run counter-clockwise in degrees; ours run clockwise in radians.
    const double start = -arc.start * 180 / std::numbers::pi;
    const double sweep = -arc.sweep * 180 / std::numbers::pi;
    QPainterPath path;
    // arcMoveTo places the path at the arc's start, so arcTo adds no line from the origin.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    QPen pen(arc.color, g.stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.strokePath(path, pen);
  }
}

void DonutChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintChart(painter, size());
}

}  // namespace velmora::ui
