/*
 * Implements the shared motion helpers: cubic Bézier easing curves that are built once on first
 * call and reused, a closed-form damped spring, a platform-style fling, and the process-wide scale
 * and manual flags that run() reads each time it starts an animation. Scope saves both flags on
 * construction and writes them back on destruction, so nested scopes unwind in reverse order. The
 * spring and the fling are value types: built once, then sampled with x() and dx() at any time.
 */
#include "widgets/motion.h"

#include <QPointF>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace velmora::ui {

namespace curves {

// Only the two inner control points are given; the segment runs from the implicit start (0, 0) to
// (1, 1).
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return c;
}

// Each generated accessor keeps its curve in a function-local static, built on the first call, so
// the returned reference stays valid for the life of the process.
#define VELMORA_CURVE(name, a, b, c, d)                  \
  const QEasingCurve& name() {                           \
    static const QEasingCurve curve = cubic(a, b, c, d); \
    return curve;                                        \
  }
VELMORA_CURVE(ease, 0.25, 0.1, 0.25, 1.0)
VELMORA_CURVE(easeIn, 0.42, 0.0, 1.0, 1.0)
VELMORA_CURVE(easeOut, 0.25, 0.1, 0.25, 1.0)
VELMORA_CURVE(easeInOut, 0.42, 0.0, 0.58, 1.0)
VELMORA_CURVE(easeOutBack, 0.175, 0.885, 0.32, 1.275)
VELMORA_CURVE(easeInBack, 0.6, -0.28, 0.735, 0.045)
VELMORA_CURVE(easeInOutBack, 0.68, -0.55, 0.265, 1.55)
VELMORA_CURVE(legacy, 0.4, 0.0, 0.2, 1.0)
VELMORA_CURVE(legacyDecelerate, 0.0, 0.0, 0.2, 1.0)
VELMORA_CURVE(legacyAccelerate, 0.4, 0.0, 1.0, 1.0)
VELMORA_CURVE(emphasizedAccelerate, 0.3, 0.0, 0.8, 0.15)
VELMORA_CURVE(standardDecelerate, 0.0, 0.0, 0.0, 1.0)
#undef VELMORA_CURVE

double flipped(const QEasingCurve& curve, double t) {
  // Mirrors the curve in time and value: t = 0.25 samples the curve at 0.75, and a value of 0.9
  // there gives 0.1.
  return 1.0 - curve.valueForProgress(1.0 - t);
}

// Bisection on [0, 1] that relies on the curve not falling; 40 halvings leave an interval of
// 2^-40. A value above the curve's range converges to 1, one below it to 0.
double inverse(const QEasingCurve& curve, double value) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (curve.valueForProgress(mid) < value ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace curves

SpringSimulation::SpringSimulation(double mass, double stiffness, double damping, double start, double end,
                                   double velocity)
    : m_end(end) {
  // Solves m x'' + c x' + k x = 0 for the offset from `end`, so `distance` is the offset at t = 0
  // and the sign of the discriminant cmk picks the regime.
  const double distance = start - end;
  const double cmk = damping * damping - 4 * mass * stiffness;
  // Example: mass 1, stiffness 100, damping 20 gives cmk = 400 - 400 = 0, so r1 = -10, c1 =
  // distance and c2 = velocity + 10 * distance.
  if (std::abs(cmk) < 1e-9) {
    m_kind = Kind::critical;
    m_r1 = -damping / (2 * mass);
    m_c1 = distance;
    m_c2 = velocity - m_r1 * distance;
  } else if (cmk > 0) {
    m_kind = Kind::over;
    m_r1 = (-damping - std::sqrt(cmk)) / (2 * mass);
    m_r2 = (-damping + std::sqrt(cmk)) / (2 * mass);
    // Two real roots: c1 + c2 matches the offset and c1 r1 + c2 r2 matches the velocity at t = 0.
    m_c2 = (velocity - m_r1 * distance) / (m_r2 - m_r1);
    m_c1 = distance - m_c2;
  } else {
    m_kind = Kind::under;
    // m_w is the damped angular frequency; c1 matches the offset at t = 0 and c2 the velocity.
    m_w = std::sqrt(4 * mass * stiffness - damping * damping) / (2 * mass);
    m_r1 = -damping / (2 * mass);
    m_c1 = distance;
    m_c2 = (velocity - m_r1 * distance) / m_w;
  }
}

// Every branch returns `end` plus the decaying offset, which gives `start` at t = 0.
double SpringSimulation::x(double t) const {
  switch (m_kind) {
    case Kind::critical:
      return m_end + (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
    case Kind::over:
      return m_end + m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
    case Kind::under:
      // The underdamped case leaves the switch, so the function always reaches a return.
      break;
  }
  return m_end + std::exp(m_r1 * t) * (m_c1 * std::cos(m_w * t) + m_c2 * std::sin(m_w * t));
}

// The derivative of the matching formula in x(); at t = 0 it returns the starting velocity.
double SpringSimulation::dx(double t) const {
  switch (m_kind) {
    case Kind::critical: {
      const double power = std::exp(m_r1 * t);
      return m_r1 * (m_c1 + m_c2 * t) * power + m_c2 * power;
    }
    case Kind::over:
      return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
    case Kind::under:
      break;
  }
  const double power = std::exp(m_r1 * t);
  const double c = std::cos(m_w * t), s = std::sin(m_w * t);
  // Product rule: the derivative of the oscillation times the envelope, plus the envelope's
  // derivative times the oscillation.
  return power * (m_c2 * m_w * c - m_c1 * m_w * s) + m_r1 * power * (m_c2 * s + m_c1 * c);
}

bool SpringSimulation::isDone(double t, double distanceTolerance, double velocityTolerance) const {
  return std::abs(x(t) - m_end) < distanceTolerance && std::abs(dx(t)) < velocityTolerance;
}

int SpringSimulation::settleMs(double distanceTolerance, double velocityTolerance) const {
  int last = 0;
  // Scans every millisecond up to 10 s and keeps the step after the last sample that is not done,
  // so a spring that crosses the target and overshoots is not counted as settled at the crossing.
  // The result is 0 if it is done from the start, 10001 if it is still not done at 10 s.
  for (int ms = 0; ms <= 10000; ++ms) {
    if (!isDone(ms / 1000.0, distanceTolerance, velocityTolerance)) last = ms + 1;
  }
  return last;
}

namespace {
// The scroller's constants: the deceleration rate ln(0.78) / ln(0.9), the inflexion of its
// spline, and the physical coefficient (gravity in inches at 160 dots per inch, times 0.84).
const double kDecelerationRate = std::log(0.78) / std::log(0.9);
constexpr double kInflexion = 0.35;
constexpr double kPhysicalCoefficient = 9.80665 * 39.37 * 160.0 * 0.84;

// The spline as a polynomial of the elapsed part of the fling: the distance and its slope.
double splineDistance(double t) {
  return 1.2 * t * t * t - 3.27 * t * t + 3.065 * t;
}
double splineSlope(double t) {
  return 3.6 * t * t - 6.54 * t + 3.065;
}
}  // namespace

FlingSimulation::FlingSimulation(double velocity, double friction) {
  // Zero velocity or non-positive friction leave duration and distance at 0, so x() and dx() both
  // return 0.
  if (velocity == 0 || friction <= 0) return;
  // Both results follow from this one logarithm: the duration is exp(deceleration / (rate - 1))
  // seconds, and the distance grows with the same exponent scaled by the rate.
  const double deceleration = std::log(kInflexion * std::abs(velocity) / (friction * kPhysicalCoefficient));
  m_duration = std::exp(deceleration / (kDecelerationRate - 1.0));
  m_distance = std::copysign(friction * kPhysicalCoefficient *
                                 std::exp(kDecelerationRate / (kDecelerationRate - 1.0) * deceleration),
                             velocity);
}

double FlingSimulation::x(double seconds) const {
  if (m_duration <= 0) return 0;
  // The progress is clamped, so x() stops changing from duration() on and never runs backwards for
  // negative times.
  return m_distance * splineDistance(std::clamp(seconds / m_duration, 0.0, 1.0));
}

double FlingSimulation::dx(double seconds) const {
  if (m_duration <= 0 || seconds >= m_duration) return 0;
  // The slope is per unit of progress; dividing by the duration turns it into pixels per second.
  return m_distance * splineSlope(std::clamp(seconds / m_duration, 0.0, 1.0)) / m_duration;
}

namespace motion {

namespace {
// Shared by every run() call in the process; 1 means nominal durations.
double g_scale = 1.0;
bool g_manual = false;
}  // namespace

double scale() {
  return g_scale;
}
void setScale(double s) {
  // A negative scale counts as 0, that is, instant.
  g_scale = s < 0 ? 0 : s;
}
bool manual() {
  return g_manual;
}
void setManual(bool on) {
  g_manual = on;
}

void run(QAbstractAnimation* animation, int ms, QAbstractAnimation::Direction direction) {
  auto* variant = qobject_cast<QVariantAnimation*>(animation);
  const bool instant = !g_manual && g_scale <= 0;
  // Manual stepping keeps the nominal ms. An instant run also keeps it, so the animation has a
  // real length before it jumps. Otherwise the duration is scaled, rounded and kept at 1 ms or
  // more: 300 ms at scale 0.5 gives 150, and at scale 0.001 it gives round(0.3) = 0, which is
  // raised to 1.
  const int duration = g_manual ? ms : std::max(1, int(std::lround(ms * (instant ? 1.0 : g_scale))));
  // Only QVariantAnimation and its subclasses get the duration; other animation types keep their
  // own.
  if (variant) variant->setDuration(std::max(1, duration));
  if (animation->state() != QAbstractAnimation::Stopped) {
    // Reverse in place: keep the current time, like a controller that changes direction.
    animation->setDirection(direction);
    // A paused animation is resumed unless stepping is manual, where it stays paused for the test
    // to drive.
    if (animation->state() == QAbstractAnimation::Paused && !g_manual) animation->resume();
  } else {
    animation->setDirection(direction);
    animation->start();
  }
  // Pausing right after start() leaves a fresh animation on its first frame.
  if (g_manual) {
    animation->pause();
    return;
  }
  // Setting the current time to the end in the running direction (total duration forwards, 0
  // backwards) lets Qt finish the animation inside this call.
  if (instant)
    animation->setCurrentTime(direction == QAbstractAnimation::Forward ? animation->totalDuration() : 0);
}

// The current flags are saved before the new ones are set; setScale still clamps a negative scale
// to 0.
Scope::Scope(double s, bool m) : m_scale(g_scale), m_manual(g_manual) {
  setScale(s);
  setManual(m);
}

// The saved values are written straight back, so the values from before the scope return even if
// code inside it changed them.
Scope::~Scope() {
  g_scale = m_scale;
  g_manual = m_manual;
}

}  // namespace motion

}  // namespace velmora::ui
