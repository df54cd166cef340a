/*
 * Paints a navigation destination itself: a rounded pill behind the icon, filled when selected and
 * covered by a translucent state layer on hover or press, then an optional focus ring, the icon
 * and, when labels are shown, one line of label under the pill. The style picks the pill's
 * geometry and the size hint, and hiding the label shrinks the rail hint. Hover is tracked through
 * enter and leave events, and the press through isDown().
 */
#include "widgets/navigation_destination.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::ui {

NavigationDestination::NavigationDestination(Style style, std::string icon, const QString& label,
                                             QWidget* parent)
    : QAbstractButton(parent), style_(style), icon_(std::move(icon)) {
  installControlConventions();
  setText(label);
  setAccessibleName(label);
  setFocusPolicy(Qt::TabFocus);  // from the keyboard: a click leaves no focus ring
  setCursor(Qt::PointingHandCursor);
  // Selection lives in selected_ and is set by the owning bar or rail, so a click only emits
  // clicked and toggles nothing.
  setCheckable(false);
  setAttribute(Qt::WA_Hover);
}

void NavigationDestination::setLabel(const QString& label) {
  setText(label);
  setAccessibleName(label);
  update();
}

void NavigationDestination::setShowLabel(bool show) {
  if (showLabel_ == show) return;
  showLabel_ = show;
  // The rail size hint depends on the label (72 high with it, 56 without), so layouts must ask
  // again.
  updateGeometry();
  update();
}

void NavigationDestination::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QSize NavigationDestination::sizeHint() const {
  if (style_ == Style::bar) return {80, kBarHeight};
  return {kRailWidth, showLabel_ ? kRailHeightLabelled : kRailHeight};
}

QRectF NavigationDestination::indicatorRect() const {
  // The bar pill is 64 x 32, 12 px from the top and centred: a width of 90 puts it at x = 13.
  if (style_ == Style::bar) return {(width() - 64) / 2.0, 12, 64, 32};
  // A labelled rail pill sits 4 px from the top; without a label it is centred, so a height of 56
  // gives top = 12.
  const double top = showLabel_ ? 4 : (height() - 32) / 2.0;
  return {(width() - 56) / 2.0, top, 56, 32};
}

void NavigationDestination::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void NavigationDestination::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void NavigationDestination::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = indicatorRect();
  QPainterPath path;
  path.addRoundedRect(pill, 16, 16);
  if (selected_) p.fillPath(path, s.secondaryContainer);
  if (hovered_ || isDown()) {
    QColor layer = selected_ ? s.onSecondaryContainer : s.onSurface;
    // A press draws a stronger layer (0.10) than a hover (0.08), in the content colour of the
    // pill's state.
    layer.setAlphaF(isDown() ? 0.10 : 0.08);
    p.fillPath(path, layer);
  }
  // The ring lies 4 px outside the pill, and its radius of 20 is the pill's 16 plus those 4.
  if (showsFocusRing(this)) paintFocusRing(p, pill.adjusted(-4, -4, 4, 4), 20, s.secondary);
  theme::drawIcon(p, pill, icon_, selected_ ? s.onSecondaryContainer : s.onSurfaceVariant, 24);
  if (!showLabel_) return;
  const QFont font = textFont(theme::TextRole::labelMedium);
  p.setFont(font);
  p.setPen(selected_ ? s.onSurface : s.onSurfaceVariant);
  // The label starts 4 px under the pill, with 2 px side margins and one line of height.
  const QRectF labelRect(2, pill.bottom() + 4, width() - 4, QFontMetricsF(font).lineSpacing());
  // One line; long translated names are cut, never wrapped.
  const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, labelRect.width());
  p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, shown);
}

}  // namespace velmora::ui
