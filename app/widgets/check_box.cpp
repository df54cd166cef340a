/*
 * Paints the circular checkbox and the radio mark by hand from the theme's colour scheme. Both
 * controls track hover themselves through enter and leave events, draw a faint halo while hovered
 * or pressed, and add a focus ring when showsFocusRing allows it. CommonCheckBox maps Qt's three
 * check states onto an optional bool and passes user clicks on as changed.
 */
#include "widgets/check_box.h"

#include "widgets/outline.h"
#include "widgets/paint.h"

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"

#include <QPainter>

namespace velmora::ui {

namespace {

// An idle control gets no halo; a press passes 26 to alpha and a hover 20, so a press reads
// stronger.
void paintHalo(QPainter& p, const QRectF& r, const QColor& on, bool hovered, bool pressed) {
  if (!hovered && !pressed) return;
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(on, pressed ? 26 : 20));
  p.drawEllipse(r);
}

}  // namespace

CommonCheckBox::CommonCheckBox(QWidget* parent) : QCheckBox(parent) {
  installControlConventions();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // clicked comes from user presses and click(), not from setCheckState, so changed reports
  // presses only.
  connect(this, &QAbstractButton::clicked, this, [this](bool checked) { emit changed(checked); });
}

void CommonCheckBox::setValue(std::optional<bool> value) {
  // Blocks stateChanged and toggled, so a programmatic value emits nothing.
  const QSignalBlocker block(this);
  if (!value) {
    // Tristate is on only while the value is unset; after a definite value it is off again, so a
    // later user click toggles between ticked and unticked instead of cycling through the partial
    // state.
    setTristate(true);
    setCheckState(Qt::PartiallyChecked);
  } else {
    setCheckState(*value ? Qt::Checked : Qt::Unchecked);
    setTristate(false);
  }
  update();
}

std::optional<bool> CommonCheckBox::value() const {
  if (checkState() == Qt::PartiallyChecked) return std::nullopt;
  return checkState() == Qt::Checked;
}

void CommonCheckBox::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 24 × 24 mark is centred in whatever size the widget has; at 40 × 30 the box starts at (8,
  // 3).
  const QRectF box(QPointF((width() - kSize) / 2.0, (height() - kSize) / 2.0), QSizeF(kSize, kSize));
  // A partial state counts as marked and shows the "remove" glyph in place of the check.
  const bool marked = checkState() != Qt::Unchecked;
  paintHalo(p, box, marked ? s.primary : s.onSurface, m_hovered && isEnabled(), isDown());
  // Inset by 3, the mark is 18 across inside the 24 box, which leaves room for the halo.
  const QRectF circle = box.adjusted(3, 3, -3, -3);
  const QColor fill = isEnabled() ? s.primary : alpha(s.onSurface, 97);
  if (marked) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    theme::drawIcon(p, circle, checkState() == Qt::Checked ? "check" : "remove",
                    isEnabled() ? s.onPrimary : s.surface, 14);
  } else {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(isEnabled() ? s.onSurfaceVariant : alpha(s.onSurface, 97), 2));
    // Inset by 1 more, the 2-pixel pen's outer edge lands on the 18-pixel circle.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
  }
  if (showsFocusRing(this)) paintFocusRing(p, box, kSize / 2.0, s.secondary);
}

void CommonCheckBox::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QCheckBox::enterEvent(event);
}

void CommonCheckBox::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QCheckBox::leaveEvent(event);
}

CommonRadio::CommonRadio(QWidget* parent) : QRadioButton(parent) {
  installControlConventions();
  // Not exclusive: a press on the chosen mark clears it, which option lists read as "nothing".
  setAutoExclusive(false);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommonRadio::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(QPointF((width() - kSize) / 2.0, (height() - kSize) / 2.0), QSizeF(kSize, kSize));
  paintHalo(p, box, isChecked() ? s.primary : s.onSurface, m_hovered && isEnabled(), isDown());
  // Disabled wins over checked, so a disabled chosen mark is grey too.
  const QColor color = !isEnabled() ? alpha(s.onSurface, 97) : isChecked() ? s.primary : s.onSurfaceVariant;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, 2));
  // Ring of radius 9; the filled dot of radius 5 below uses the same colour.
  p.drawEllipse(box.center(), 9, 9);
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(box.center(), 5, 5);
  }
  if (showsFocusRing(this)) paintFocusRing(p, box, kSize / 2.0, s.secondary);
}

void CommonRadio::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QRadioButton::enterEvent(event);
}

void CommonRadio::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QRadioButton::leaveEvent(event);
}

}  // namespace velmora::ui
