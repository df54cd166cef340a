#include "widgets/circle_loading.h"

#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/star_shape.h"

#include "common/render.h"
#include "l10n/l10n.h"
#include "theme/theme.h"

#include <QPainter>

#include <utility>

namespace velmora::ui {

namespace {
// 0 → 1 over the first second, back to 0 over the next.
double swell(int ms) {
  const int t = ms % (2 * CommonCircleLoading::kSwellMs);
  const double v = t <= CommonCircleLoading::kSwellMs ? double(t) / CommonCircleLoading::kSwellMs
                                                      : 2.0 - double(t) / CommonCircleLoading::kSwellMs;
  return v;
}
}  // namespace

double CommonCircleLoading::pointCountAt(int ms) {
  return 3 + 6 * curves::easeInOut().valueForProgress(swell(std::max(0, ms)));
}

double CommonCircleLoading::angleAt(int ms) {
  return 360.0 * double(std::max(0, ms) % kTurnMs) / kTurnMs;
}

CommonCircleLoading::CommonCircleLoading(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_rotation.setStartValue(0.0);
  m_rotation.setEndValue(1.0);
  m_rotation.setDuration(kTurnMs);
  m_rotation.setLoopCount(-1);
  m_points.setStartValue(0.0);
  m_points.setEndValue(1.0);
  m_points.setDuration(2 * kSwellMs);
  m_points.setLoopCount(-1);
  connect(&m_rotation, &QVariantAnimation::valueChanged, this, [this] { frame(); });
  connect(&m_points, &QVariantAnimation::valueChanged, this, [this] { frame(); });
  // Endless: it stands still while drawing is paused.
  Render::instance().follow(&m_rotation);
  Render::instance().follow(&m_points);
  setAccessibleName(appLocalizations().loading());
}

double CommonCircleLoading::pointCount() const {
  return pointCountAt(m_points.currentTime());
}

double CommonCircleLoading::angle() const {
  return angleAt(m_rotation.currentTime());
}

void CommonCircleLoading::start() {
  // Endless: with motion off the indicator stands still; with manual stepping tests move it.
  if (motion::manual()) {
    for (QVariantAnimation* a : {&m_rotation, &m_points}) {
      if (a->state() == QAbstractAnimation::Stopped) a->start();
      a->pause();
    }
    return;
  }
  if (motion::scale() <= 0) return;
  for (QVariantAnimation* a : {&m_rotation, &m_points}) {
    if (a->state() == QAbstractAnimation::Paused)
      a->resume();
    else if (a->state() == QAbstractAnimation::Stopped)
      a->start();
  }
}

void CommonCircleLoading::frame() {
  // Nothing turns while nobody can see it (a card's spinner scrolled away among thousands would
  // have the window go through a frame 60 times a second to draw nothing). Coming into sight
  // paints it, and the paint sets it going again. Hand-stepped tests move it anywhere.
  if (!motion::manual() && scrolledAway(this)) {
    m_seen = false;
    for (QVariantAnimation* a : {&m_rotation, &m_points})
      if (a->state() == QAbstractAnimation::Running) a->pause();
    return;
  }
  if (!std::exchange(m_seen, true)) emit turningInSight();
  update();
}

void CommonCircleLoading::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  start();
}

void CommonCircleLoading::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_seen = false;
  // Nothing turns while nobody can see it.
  for (QVariantAnimation* a : {&m_rotation, &m_points})
    if (a->state() == QAbstractAnimation::Running) a->pause();
}

void CommonCircleLoading::setLook(double opacity, double scale) {
  if (opacity == m_opacity && scale == m_scale) return;
  m_opacity = opacity;
  m_scale = scale;
  update();
}

void CommonCircleLoading::paintEvent(QPaintEvent*) {
  // Back in sight after it stopped (a grab of it while hidden leaves it still).
  if (!m_seen && isVisible()) start();
  if (m_opacity <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(std::min(1.0, m_opacity));
  const QPointF c = QRectF(rect()).center();
  p.translate(c);
  p.scale(m_scale, m_scale);
  p.rotate(angle());
  p.translate(-c);
  StarShape star;
  star.points = pointCount();
  star.innerRatio = 0.8;
  star.pointRounding = 0.5;
  star.valleyRounding = 0.1;
  star.squash = 0.5;
  p.setPen(Qt::NoPen);
  p.setBrush(theme::colorScheme(this).primary);
  p.drawPath(starPath(star, QRectF(rect())));
}

}  // namespace velmora::ui
