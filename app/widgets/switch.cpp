/*
 * Implements the switch as a checkable button whose thumb position, m_position, runs from 0 (off)
 * to 1 (on). A single 0 to 1 animation drives it: a toggle runs the animation forward or backward,
 * and each frame stores the value and repaints. Painting reads m_position for the thumb's place
 * and size, and reads m_hovered and isDown() for the halo and the thumb colour. checkStateSet and
 * the toggle handler both snap the thumb to its end whenever the animation is not running. That
 * way a value set without a slide never leaves the thumb between its two positions.
 */
#include "widgets/switch.h"

#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"

#include <QPainter>
#include <algorithm>

namespace velmora::ui {

CommonSwitch::CommonSwitch(QWidget* parent) : QAbstractButton(parent) {
  installControlConventions();
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  m_animation.setEasingCurve(curves::legacy());
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_position = v.toDouble();
    update();
  });
  // Forward lands the thumb on 1 and Backward on 0. If the animation is stopped right after
  // motion::run, the thumb is put at its end here so it does not stay where it was.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    motion::run(&m_animation, kDurationMs, on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (m_animation.state() == QAbstractAnimation::Stopped) m_position = on ? 1.0 : 0.0;
    update();
  });
}

void CommonSwitch::checkStateSet() {
  QAbstractButton::checkStateSet();
  if (m_animation.state() == QAbstractAnimation::Stopped) m_position = isChecked() ? 1.0 : 0.0;
  update();
}

// The diameter grows with the position: 16 at 0, 20 at 0.5 and 24 at 1. A pressed thumb is 28 at
// any position.
double CommonSwitch::thumbDiameter() const {
  if (isDown()) return 28;
  return 16 + 8 * m_position;
}

void CommonSwitch::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A layout that gives less room than the switch asks for (a row in a low tile) gets the
  // whole switch drawn smaller, never a switch cut at its edges.
  const QSizeF natural = sizeHint();
  // For example, given 50 × 40 against a natural 60 × 40, fit = min(1, 0.833, 1) = 0.833. The
  // drawing is then scaled about the widget's centre and is never enlarged.
  const double fit = std::min({1.0, width() / natural.width(), height() / natural.height()});
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(fit, fit);
  p.translate(-natural.width() / 2.0, -natural.height() / 2.0);
  const QRectF track = QRectF(kRoom, kRoom, kTrackWidth, kTrackHeight);
  const bool on = isChecked();
  const bool enabled = isEnabled();
  QColor trackColor = on ? s.primary : s.surfaceContainerHighest;
  QColor thumbColor = on ? s.onPrimary : s.outline;
  if (!enabled) {
    trackColor = on ? alpha(s.onSurface, 31) : alpha(s.surfaceContainerHighest, 31);
    thumbColor = on ? s.surface : alpha(s.onSurface, 97);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(trackColor);
  p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
  if (!on) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(enabled ? s.outline : alpha(s.onSurface, 31), 2));
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), kTrackHeight / 2.0 - 1, kTrackHeight / 2.0 - 1);
  }
  // The thumb's centre runs from 16 px inside the left end to 16 px inside the right end.
  const double cx = track.left() + 16 + (kTrackWidth - 32) * m_position;
  const QPointF centre(cx, track.center().y());
  if (enabled && (m_hovered || isDown())) {
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(on ? s.primary : s.onSurface, isDown() ? 26 : 20));
    p.drawEllipse(centre, kHaloRadius, kHaloRadius);
  }
  const double d = thumbDiameter();
  p.setPen(Qt::NoPen);
  p.setBrush(on && (m_hovered || isDown()) && enabled ? s.primaryContainer : thumbColor);
  p.drawEllipse(centre, d / 2, d / 2);
  // The check shows only when the switch is on and the thumb is at least 20 across: from halfway
  // through the slide, or at any time while pressed.
  if (on && d >= 20)
    theme::drawIcon(p, QRectF(centre.x() - 8, centre.y() - 8, 16, 16), "check",
                    enabled ? s.onPrimaryContainer : alpha(s.onSurface, 97), 16);
  if (showsFocusRing(this))
    paintFocusRing(p, track.adjusted(-2, -2, 2, 2), kTrackHeight / 2.0 + 2, s.secondary);
}

void CommonSwitch::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CommonSwitch::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace velmora::ui
