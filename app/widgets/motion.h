#pragma once

// Motion shared by every animated widget: the named easing curves, a damped spring, and the
// process-wide motion scale. Tests and screenshots set the scale to 0 (every animation jumps
// to its end at once) or switch on manual stepping, where animations start paused at their
// first frame so a test can sample them with QAbstractAnimation::setCurrentTime().

#include <QAbstractAnimation>
#include <QEasingCurve>

namespace velmora::ui {

namespace curves {
// Cubic Bézier curves by their control points (x1, y1, x2, y2).
QEasingCurve cubic(double x1, double y1, double x2, double y2);

const QEasingCurve& ease();                  // 0.25, 0.1, 0.25, 1
const QEasingCurve& easeIn();                // 0.42, 0, 1, 1
const QEasingCurve& easeOut();               // 0.25, 0.1, 0.25, 1 (the same curve)
const QEasingCurve& easeInOut();             // 0.42, 0, 0.58, 1
const QEasingCurve& easeOutBack();           // 0.175, 0.885, 0.32, 1.275
const QEasingCurve& easeInBack();            // 0.6, -0.28, 0.735, 0.045
const QEasingCurve& easeInOutBack();         // 0.68, -0.55, 0.265, 1.55
const QEasingCurve& legacy();                // 0.4, 0, 0.2, 1
const QEasingCurve& legacyDecelerate();      // 0, 0, 0.2, 1
const QEasingCurve& legacyAccelerate();      // 0.4, 0, 1, 1
const QEasingCurve& emphasizedAccelerate();  // 0.3, 0, 0.8, 0.15
const QEasingCurve& standardDecelerate();    // 0, 0, 0, 1

// The curve run backwards in time: 1 - c(1 - t).
double flipped(const QEasingCurve& curve, double t);
// The progress t at which a rising curve reaches value.
double inverse(const QEasingCurve& curve, double value);
}  // namespace curves

// A damped spring from `start` to `end` (mass, stiffness, damping), in seconds.
class SpringSimulation {
 public:
  SpringSimulation(double mass, double stiffness, double damping, double start, double end,
                   double velocity = 0);
  double x(double seconds) const;
  double dx(double seconds) const;
  // Position within `distanceTolerance` of the end and speed below `velocityTolerance`.
  bool isDone(double seconds, double distanceTolerance = 1e-3, double velocityTolerance = 1e-3) const;
  // The first time (ms, 1 ms steps) from which the spring stays done.
  int settleMs(double distanceTolerance = 1e-3, double velocityTolerance = 1e-3) const;

 private:
  enum class Kind { critical, over, under };
  Kind m_kind;
  double m_end;
  double m_r1 = 0, m_r2 = 0, m_c1 = 0, m_c2 = 0, m_w = 0;
};

// The clamping fling of touch scrolling: content let go at `velocity` (px/s) glides on along
// the deceleration spline of the platform's scroller and comes to rest after duration()
// seconds, having moved distance() pixels (signed like the velocity).
class FlingSimulation {
 public:
  explicit FlingSimulation(double velocity, double friction = 0.015);
  // The distance moved after `seconds` (the whole distance from duration() on), and the speed.
  double x(double seconds) const;
  double dx(double seconds) const;
  double duration() const { return m_duration; }
  double distance() const { return m_distance; }

  // A drag let go slower than this (px/s) stops where it is; a faster one counts as this fast.
  static constexpr double kMinVelocity = 50;
  static constexpr double kMaxVelocity = 8000;

 private:
  double m_duration = 0;
  double m_distance = 0;
};

namespace motion {
// Animation durations are multiplied by the scale; 0 makes every animation jump to its end.
double scale();
void setScale(double scale);
// Manual stepping: run() leaves animations paused at their first frame.
bool manual();
void setManual(bool on);

// Starts `animation` towards `direction` honouring the scale and manual stepping; `ms` is the
// nominal duration. With scale 0 the animation has finished when run() returns.
void run(QAbstractAnimation* animation, int ms,
         QAbstractAnimation::Direction direction = QAbstractAnimation::Forward);

// Sets scale and manual stepping for a scope and restores them afterwards.
class Scope {
 public:
  Scope(double scale, bool manual);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  double m_scale;
  bool m_manual;
};
}  // namespace motion

}  // namespace velmora::ui
