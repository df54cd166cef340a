/*
 * Paints a round floating toggle whose sign depends on the checked state, and animates from one
 * sign to the other through m_switch, which runs from 0 to 1. setFollowing records the sign being
 * left, flips the checked state and restarts the animation. paintEvent then draws the old sign
 * leaving and the new sign arriving, both driven by the animation's current value. Hover comes
 * from enter and leave events.
 */
#include "views/connection/follow_button.h"

#include <QPainter>
#include <algorithm>

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"

namespace velmora::views {

FollowButton::FollowButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setChecked(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  ui::bindTexts(this, [this] { setAccessibleName(appLocalizations().followNewEntries()); });
  setFixedSize(kSize, kSize);
  m_switch.setStartValue(0.0);
  m_switch.setEndValue(1.0);
  connect(&m_switch, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // Starting at the end means the first paint sees t = 1 and draws only the current sign.
  m_switch.setCurrentTime(m_switch.duration());
}

void FollowButton::setFollowing(bool following) {
  // An unchanged state plays no animation.
  if (following == isChecked()) return;
  // This must run before setChecked, because iconName follows the checked state.
  m_previousIcon = iconName();
  setChecked(following);
  // Stopping first restarts a switch that is still running from 0.
  m_switch.stop();
  ui::motion::run(&m_switch, kSwitchMs);
  update();
}

void FollowButton::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A 2 px inset on each side turns the 56 px button into a 52 × 52 shape.
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  ui::paintShadow(p, r, 16, 3, s.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::stateLayer(s.primaryContainer, s.onPrimaryContainer, m_hovered, isDown()));
  p.drawRoundedRect(r, 16, 16);
  // The signs swap as in the fade-rotation-scale switch: the new one turns in (ease-out-back)
  // from 0.8 of a turn, growing from nothing and fading from 60 %; the old one leaves the same
  // way backwards (ease-in-back).
  const double t = m_switch.currentValue().toDouble();
  auto icon = [&](const std::string& name, double a) {
    // The back curves overshoot below 0; the scale is clamped and nothing is drawn there.
    const double scale = std::max(0.0, a);
    if (scale <= 0) return;
    p.save();
    // At a = 0 the opacity is 0.6 and the rotation 288°; at a = 1 they are 1.0 and 360°.
    p.setOpacity(std::clamp(0.6 + 0.4 * a, 0.0, 1.0));
    p.translate(r.center());
    p.rotate(360 * (0.8 + 0.2 * a));
    p.scale(scale, scale);
    theme::drawIcon(p, QRectF(-12, -12, 24, 24), name, s.onPrimaryContainer, 24);
    p.restore();
  };
  // The old sign is drawn only while a switch is running and a sign was recorded.
  if (t < 1 && !m_previousIcon.empty())
    icon(m_previousIcon, ui::curves::easeInBack().valueForProgress(1 - t));
  // At t = 1 the value is exactly 1.0, so the resting sign is drawn without any curve error.
  icon(iconName(), t < 1 ? ui::curves::easeOutBack().valueForProgress(t) : 1.0);
  if (ui::showsFocusRing(this)) ui::paintFocusRing(p, r, 16, s.secondary);
}

void FollowButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FollowButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace velmora::views
