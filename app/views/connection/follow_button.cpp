#include "views/connection/follow_button.h"

#include <QPainter>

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
  m_switch.setEasingCurve(ui::curves::easeOut());
  connect(&m_switch, &QVariantAnimation::valueChanged, this, [this] { update(); });
  m_switch.setCurrentTime(m_switch.duration());
}

void FollowButton::setFollowing(bool following) {
  if (following == isChecked()) return;
  m_previousIcon = iconName();
  setChecked(following);
  m_switch.stop();
  ui::motion::run(&m_switch, kSwitchMs);
  update();
}

void FollowButton::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  ui::paintShadow(p, r, 16, 3, s.shadow);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::stateLayer(s.primaryContainer, s.onPrimaryContainer, m_hovered, isDown()));
  p.drawRoundedRect(r, 16, 16);
  // The new sign turns in from a quarter turn and fades in while the old one fades out.
  const double t = m_switch.currentValue().toDouble();
  auto icon = [&](const std::string& name, double opacity, double turn) {
    if (opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    p.translate(r.center());
    p.rotate(turn);
    theme::drawIcon(p, QRectF(-12, -12, 24, 24), name, s.onPrimaryContainer, 24);
    p.restore();
  };
  if (t < 1 && !m_previousIcon.empty()) icon(m_previousIcon, 1 - t, 90 * t);
  icon(iconName(), t, -90 * (1 - t));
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
