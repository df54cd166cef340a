/*
 * Icon and text buttons that paint themselves from the current colour scheme: a state layer for
 * hover and press, the icon or label, and a focus ring when showsFocusRing allows. Both track
 * hover in their enter and leave events because painting reads that flag. Setters call update, and
 * updateGeometry too when the size changes, so the next paint and layout pick the change up.
 */
#include "widgets/buttons.h"

#include <QFontMetrics>
#include <QPainter>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::ui {

IconButton::IconButton(std::string icon, QWidget* parent) : QAbstractButton(parent), m_icon(std::move(icon)) {
  installControlConventions();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setIcon(std::string icon) {
  m_icon = std::move(icon);
  update();
}

void IconButton::setColor(std::optional<QColor> color) {
  m_color = color;
  update();
}

void IconButton::setIconSize(double size) {
  m_iconSize = size;
  updateGeometry();
  update();
}

void IconButton::setPadding(double padding) {
  m_padding = padding;
  updateGeometry();
  update();
}

QSize IconButton::sizeHint() const {
  // Icon size plus padding on both sides, rounded: the defaults 24 and 8 give a 40 square.
  const int side = int(std::lround(m_iconSize + 2 * m_padding));
  return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fg = m_color.value_or(s.onSurfaceVariant);
  // When disabled, onSurface at alpha 97 of 255 replaces any custom colour.
  if (!isEnabled()) fg = alpha(s.onSurface, 97);
  // The layer is tinted by the icon colour over a transparent base; a disabled button gets no
  // hover layer.
  const QColor layer = stateLayer(Qt::transparent, fg, m_hovered && isEnabled(), isDown());
  if (layer.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawEllipse(QRectF(rect()));
  }
  // Opacity 0 skips the icon; values above 1 are clamped.
  if (m_iconOpacity > 0) {
    p.save();
    p.setOpacity(std::min(1.0, m_iconOpacity));
    const QPointF c = QRectF(rect()).center();
    // Translating to the centre, scaling and translating back scales the icon about its centre
    // instead of the top-left corner.
    p.translate(c);
    p.scale(m_iconScale, m_iconScale);
    p.translate(-c);
    theme::drawIcon(p, QRectF(rect()), m_icon, fg, m_iconSize);
    p.restore();
  }
  if (showsFocusRing(this)) paintFocusRing(p, QRectF(rect()), std::min(width(), height()) / 2.0, s.secondary);
}

void IconButton::setIconLook(double opacity, double scale) {
  // Unchanged values skip the repaint.
  if (opacity == m_iconOpacity && scale == m_iconScale) return;
  m_iconOpacity = opacity;
  m_iconScale = scale;
  update();
}

void IconButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

TextButton::TextButton(const QString& text, Kind kind, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind) {
  installControlConventions();
  setText(text);
  setCursor(Qt::PointingHandCursor);
  // Unlike the icon button's tab-only focus, a click can focus a text button too.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextButton::sizeHint() const {
  const QFont f = textFont(theme::TextRole::labelLarge);
  const QFontMetrics fm(f);
  // Text kind pads 12 per side, filled and tonal 24; the width is at least 48 and the height fixed
  // at 40. A label 30 wide gives 54 for text kind and 78 otherwise.
  const int pad = m_kind == Kind::text ? 12 : 24;
  return QSize(std::max(48, fm.horizontalAdvance(text()) + 2 * pad), 40);
}

void TextButton::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor bg = Qt::transparent;
  QColor fg = s.primary;
  if (m_kind == Kind::filled) {
    bg = s.primary;
    fg = s.onPrimary;
  } else if (m_kind == Kind::tonal) {
    bg = s.secondaryContainer;
    fg = s.onSecondaryContainer;
  }
  if (!isEnabled()) {
    // Disabled: the text kind keeps no background; the others use onSurface at alpha 31.
    bg = m_kind == Kind::text ? QColor(Qt::transparent) : alpha(s.onSurface, 31);
    fg = alpha(s.onSurface, 97);
  }
  bg = stateLayer(bg, fg, m_hovered && isEnabled(), isDown());
  // A half-pixel inset keeps the antialiased edge inside the widget; a radius of half the height
  // gives a pill.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (bg.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
  // The ring is drawn before the label so the text stays on top.
  if (showsFocusRing(this)) paintFocusRing(p, r, r.height() / 2, s.secondary);
  p.setPen(fg);
  p.setFont(textFont(theme::TextRole::labelLarge));
  p.drawText(rect(), Qt::AlignCenter, text());
}

void TextButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TextButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace velmora::ui
