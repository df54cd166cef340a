/*
 * Sizes and paints the compact app-bar buttons on top of TextButton and IconButton, adding a tonal
 * circle and a focus ring.
 */
#include "widgets/compact_buttons.h"

#include "widgets/outline.h"
#include "widgets/paint.h"

#include "theme/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace velmora::ui {

MinTextButton::MinTextButton(const QString& text, Kind kind, QWidget* parent)
    : TextButton(text, kind, parent) {}

QSize MinTextButton::sizeHint() const {
  const QFontMetrics fm(textFont(theme::TextRole::labelLarge));
  // The width is the text's advance plus 8 px on each side plus 2: text 60 px wide gives a hint of
  // 78 × 36.
  return QSize(fm.horizontalAdvance(text()) + 2 * 8 + 2, 36);
}

MinIconButton::MinIconButton(std::string icon, const QString& accessibleName, bool tonal, QWidget* parent)
    : IconButton(std::move(icon), parent), m_tonal(tonal) {
  setIconSize(theme::ap(20));
  setPadding(tonal ? 8 : 4);
  setAccessibleName(accessibleName);
  setToolTip(accessibleName);
  setFocusPolicy(Qt::TabFocus);
  // The icon colour is set here and again in every paint, so a scheme change shows on the next
  // repaint.
  if (tonal) setColor(theme::colorScheme(this).onSecondaryContainer);
}

void MinIconButton::paintEvent(QPaintEvent* event) {
  const theme::ColorScheme s = theme::colorScheme(this);
  if (m_tonal) {
    setColor(s.onSecondaryContainer);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A disabled tonal button draws onSurface at alpha 31 instead of the container colour.
    p.setBrush(isEnabled() ? s.secondaryContainer : alpha(s.onSurface, 31));
    p.drawEllipse(QRectF(rect()));
  }
  IconButton::paintEvent(event);
  if (hasFocus()) {
    QPainter p(this);
    // Drawn after the icon so the ring lies on top; a radius of half the width makes it round on a
    // square button.
    paintFocusRing(p, QRectF(rect()), width() / 2.0, s.secondary);
  }
}

}  // namespace velmora::ui
