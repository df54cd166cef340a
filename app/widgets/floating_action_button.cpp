/*
 * Sizes and paints the floating action button. The visible face is inset by kShadow on every side
 * to leave room for the shadow; it gets a state-layered fill, a focus ring when shown, and the
 * icon alone or followed by the label. The hover flag set by the enter and leave events raises the
 * shadow and tints the fill, and hitButton limits clicks to the face.
 */
#include "widgets/floating_action_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::ui {

namespace {
constexpr double kIcon = 24;
constexpr double kPadding = 16;
constexpr double kGap = 12;
}  // namespace

FloatingActionButton::FloatingActionButton(std::string icon, const QString& label,
                                           const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_icon(std::move(icon)) {
  setText(label);
  setAccessibleName(accessibleName);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

QSize FloatingActionButton::sizeHint() const {
  double width = kSize;
  // Worked example: a label 80 px wide gives 16 + 24 + 12 + 80 + 16 + 4 = 152, so the hint is 164
  // × 68 once the shadow room is added on both sides.
  if (isExtended()) {
    const QFontMetricsF fm(textFont(theme::TextRole::labelLarge));
    width = kPadding + kIcon + kGap + std::ceil(fm.horizontalAdvance(text())) + kPadding + 4;
  }
  return QSize(int(width) + 2 * kShadow, kSize + 2 * kShadow);
}

QRectF FloatingActionButton::face() const {
  return QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

// Presses in the shadow margin around the face do not count as presses of the button.
bool FloatingActionButton::hitButton(const QPoint& pos) const {
  return face().contains(pos);
}

void FloatingActionButton::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = face();
  paintShadow(p, r, kRadius, m_hovered ? kHoverElevation : kElevation, s.shadow);
  p.setPen(Qt::NoPen);
  // The hover tint applies only while enabled; the pressed state comes from isDown().
  p.setBrush(stateLayer(s.primaryContainer, s.onPrimaryContainer, m_hovered && isEnabled(), isDown()));
  p.drawRoundedRect(r, kRadius, kRadius);
  if (showsFocusRing(this))
    paintFocusRing(p, r, kRadius, ringColorOn(s.primaryContainer, s.secondary, s.onPrimaryContainer));
  if (!isExtended()) {
    theme::drawIcon(p, r, m_icon, s.onPrimaryContainer, kIcon);
    return;
  }
  // The icon sits kPadding in from the face's left edge and is centred vertically; the label
  // starts kGap after it and stops kPadding short of the right edge.
  const QRectF iconRect(r.left() + kPadding, r.center().y() - kIcon / 2, kIcon, kIcon);
  theme::drawIcon(p, iconRect, m_icon, s.onPrimaryContainer, kIcon);
  p.setPen(s.onPrimaryContainer);
  p.setFont(textFont(theme::TextRole::labelLarge));
  const QRectF textRect(iconRect.right() + kGap, r.top(), r.right() - kPadding - iconRect.right() - kGap,
                        r.height());
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

void FloatingActionButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FloatingActionButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace velmora::ui
