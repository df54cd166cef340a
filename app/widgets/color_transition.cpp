/*
 * Gives each owner widget one animated paint colour. of() returns the owner's existing
 * direct-child transition or creates one. The owner calls current() while painting, passing the
 * colour it wants, and paints what it gets back. Each animation step, and the animation's end,
 * call update() on the owner, so the next paint asks current() again. The theme's step counter is
 * compared on every call, so the colour snaps while the theme itself is moving.
 */
#include "widgets/color_transition.h"

#include <QWidget>

#include "theme/theme.h"
#include "widgets/motion.h"

namespace velmora::ui {

namespace {
QColor mix(const QColor& a, const QColor& b, double t) {
  // Interpolates each channel linearly: with t = 0.25, red going from 0.0 to 1.0 gives 0.25.
  const auto ch = [t](double x, double y) { return float(x + (y - x) * t); };
  return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                          ch(a.alphaF(), b.alphaF()));
}
}  // namespace

ColorTransition::ColorTransition(QWidget* owner, int ms, QEasingCurve curve)
    : QObject(owner), m_owner(owner), m_ms(ms) {
  if (const theme::Theme* theme = theme::Theme::current()) m_themeSteps = theme->transitionSteps();
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  m_animation.setEasingCurve(curve);
  connect(&m_animation, &QVariantAnimation::valueChanged, m_owner, qOverload<>(&QWidget::update));
  connect(&m_animation, &QAbstractAnimation::finished, m_owner, qOverload<>(&QWidget::update));
}

ColorTransition& ColorTransition::of(QWidget* owner, int ms, QEasingCurve curve) {
  // Only direct children are searched, so a descendant's transition is never reused. Once a
  // transition exists, the ms and curve of later calls are ignored.
  if (auto* t = owner->findChild<ColorTransition*>(QString(), Qt::FindDirectChildrenOnly)) return *t;
  return *new ColorTransition(owner, ms, std::move(curve));
}

QColor ColorTransition::settle(const QColor& target) {
  m_animation.stop();
  m_target = target;
  return target;
}

QColor ColorTransition::current(const QColor& target) {
  // A theme that is moving, or has moved since the last paint, carries the colour itself.
  if (const theme::Theme* theme = theme::Theme::current()) {
    const quint64 steps = theme->transitionSteps();
    // The step count changing between two calls means the theme moved since the last paint, even
    // if it is no longer moving.
    const bool carried = theme->isTransitioning() || steps != m_themeSteps;
    m_themeSteps = steps;
    if (carried) return settle(target);
  }
  // On the first call there is nothing to animate from, so the target is shown at once.
  if (!m_target) {
    m_target = target;
    return target;
  }
  const bool running = m_animation.state() != QAbstractAnimation::Stopped;
  if (target != *m_target) {
    // From what is on screen now towards the new colour.
    m_from = running ? mix(m_from, *m_target, m_animation.currentValue().toDouble()) : *m_target;
    m_target = target;
    m_animation.stop();
    motion::run(&m_animation, m_ms);
  }
  // Once stopped, the target is returned exactly, with no rounding from mix.
  if (m_animation.state() == QAbstractAnimation::Stopped) return target;
  return mix(m_from, target, m_animation.currentValue().toDouble());
}

}  // namespace velmora::ui
