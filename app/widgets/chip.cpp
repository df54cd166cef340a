/*
 * Draws chips: free functions paint an action chip straight onto a painter for list delegates, and
 * CommonChip is a button widget for action or delete chips with an optional leading icon. The
 * width, paint and hit-test code share the constants below (height 32, icon 18, side padding 8,
 * label padding 4), so changing one moves all of them. A press runs onPressed through runGuarded;
 * on a delete chip only the cross is pressable, and Delete or Backspace also clicks it.
 */
#include "widgets/chip.h"

#include "widgets/outline.h"
#include "widgets/paint.h"

#include "base/guarded.h"
#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStaticText>

namespace velmora::ui {

namespace {
constexpr int kHeight = 32;
constexpr int kChipIcon = 18;
constexpr int kLabelPad = 4;
constexpr int kSide = 8;
}  // namespace

namespace {
// Where a chip's label lies: inside the padding on either side.
QRectF labelRect(const QRectF& chip) {
  // For a chip 100 wide, the label runs from x 12 to 88, 76 wide.
  return chip.adjusted(kSide + kLabelPad, 0, -(kSide + kLabelPad), 0);
}
}  // namespace

void paintActionChip(QPainter& p, const QRectF& rect, const QString& label, const QFont& font,
                     const theme::ColorScheme& s, bool hovered, bool pressed) {
  // This overload elides and shapes the label on every call; rows painted often should keep an
  // actionChipLabel instead.
  paintActionChip(p, rect, actionChipLabel(label, font, rect.width()), font, s, hovered, pressed);
}

QStaticText actionChipLabel(const QString& label, const QFont& font, double width) {
  // Only the width matters here, so the height of 1 plays no part.
  const QRectF text = labelRect(QRectF(0, 0, width, 1));
  // Elides to the integer part of the label width plus one pixel (76.6 gives 77); max keeps the
  // width at zero for chips narrower than 24.
  QStaticText out(QFontMetrics(font).elidedText(label, Qt::ElideRight, std::max(0, int(text.width()) + 1)));
  out.setTextFormat(Qt::PlainText);
  out.setPerformanceHint(QStaticText::AggressiveCaching);
  // Lays the text out beforehand for an untransformed painter and this font, so drawing it later
  // needs no layout.
  out.prepare(QTransform(), font);
  return out;
}

void paintActionChip(QPainter& p, const QRectF& rect, const QStaticText& label, const QFont& font,
                     const theme::ColorScheme& s, bool hovered, bool pressed) {
  // The painter belongs to the caller (a delegate), so its state is saved and restored.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // A half-pixel inset puts the 1-pixel outline on pixel centres, keeping it sharp.
  const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  const QColor layer = stateLayer(Qt::transparent, s.onSurfaceVariant, hovered, pressed);
  if (layer.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(r, 8, 8);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(s.outlineVariant, 1));
  p.drawRoundedRect(r, 8, 8);
  p.setFont(font);
  p.setPen(s.onSurfaceVariant);
  // One line, left-aligned and centred vertically in the label's rectangle.
  const QRectF text = labelRect(rect);
  // Centres the text by the font's height; in a 32-high rect with a font 20 high, it starts 6
  // below the top.
  p.drawStaticText(QPointF(text.left(), text.top() + (text.height() - QFontMetricsF(font).height()) / 2),
                   label);
  p.restore();
}

int actionChipWidth(const QString& label, const QFont& font) {
  // Mirrors labelRect's insets on both sides plus 2 pixels of slack; a label 50 wide gives 76.
  return 2 * (kSide + kLabelPad) + QFontMetrics(font).horizontalAdvance(label) + 2;
}

CommonChip::CommonChip(const QString& label, std::function<void()> onPressed, ChipType type,
                       std::string avatar, QWidget* parent)
    : QAbstractButton(parent), m_onPressed(std::move(onPressed)), m_type(type), m_avatar(std::move(avatar)) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (m_type == ChipType::delete_) setAccessibleDescription(appLocalizations().delete_());
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (m_onPressed) runGuarded(QStringLiteral("chip"), m_onPressed);
  });
}

QRect CommonChip::deleteRect() const {
  if (m_type != ChipType::delete_) return {};
  // The cross sits inside the right-hand side padding, centred vertically; on a 100 × 32 chip it
  // is (74, 7, 18, 18).
  return QRect(width() - kSide - kChipIcon, (height() - kChipIcon) / 2, kChipIcon, kChipIcon);
}

QSize CommonChip::sizeHint() const {
  const QFontMetrics fm(textFont(theme::TextRole::labelLarge));
  // Same sum as actionChipWidth, plus 18 for an avatar and 18 for a cross.
  int w = kSide + 2 * kLabelPad + fm.horizontalAdvance(text()) + 2 + kSide;
  if (!m_avatar.empty()) w += kChipIcon;
  if (m_type == ChipType::delete_) w += kChipIcon;
  return QSize(w, kHeight);
}

void CommonChip::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Only action chips get the hover and press layer; a delete chip shows its hover as a circle
  // behind the cross.
  const bool actionHover = m_type == ChipType::action && (m_hovered || isDown());
  const QColor layer =
      stateLayer(Qt::transparent, s.onSurfaceVariant, actionHover && m_hovered, actionHover && isDown());
  if (layer.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(r, 8, 8);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(isEnabled() ? s.outlineVariant : alpha(s.onSurface, 31), 1));
  p.drawRoundedRect(r, 8, 8);
  // x moves left to right past the side padding, the avatar and the label padding.
  int x = kSide;
  if (!m_avatar.empty()) {
    theme::drawIcon(p, QRectF(x, (height() - kChipIcon) / 2.0, kChipIcon, kChipIcon), m_avatar, s.primary,
                    kChipIcon);
    x += kChipIcon;
  }
  x += kLabelPad;
  p.setFont(textFont(theme::TextRole::labelLarge));
  p.setPen(isEnabled() ? s.onSurfaceVariant : alpha(s.onSurface, 97));
  // The label takes what remains after the trailing padding, the side and any cross, but never
  // less than zero.
  const int labelW =
      std::max(0, width() - x - kLabelPad - kSide - (m_type == ChipType::delete_ ? kChipIcon : 0));
  const QFontMetrics fm(p.font());
  p.drawText(QRect(x, 0, labelW, height()), Qt::AlignLeft | Qt::AlignVCenter,
             fm.elidedText(text(), Qt::ElideRight, labelW));
  if (m_type == ChipType::delete_) {
    const QRect d = deleteRect();
    if (m_hovered || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(alpha(s.onSurfaceVariant, isDown() ? 26 : 20));
      // A circle 3 pixels larger than the cross on each side, 24 across.
      p.drawEllipse(QRectF(d).adjusted(-3, -3, 3, 3));
    }
    theme::drawIcon(p, QRectF(d), "close", s.onSurfaceVariant, kChipIcon);
  }
  if (hasFocus()) paintFocusRing(p, QRectF(rect()), 8, s.secondary);
}

void CommonChip::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CommonChip::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

bool CommonChip::hitButton(const QPoint& pos) const {
  // On a delete chip only the cross, widened by 4 horizontally and 6 vertically (26 × 30), takes a
  // press; the label does nothing.
  if (m_type == ChipType::delete_) return deleteRect().adjusted(-4, -6, 4, 6).contains(pos);
  return rect().contains(pos);
}

void CommonChip::keyPressEvent(QKeyEvent* event) {
  // click() emits clicked, so the key runs onPressed as a press on the cross would; other keys go
  // to the button's own handling.
  if (m_type == ChipType::delete_ && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

}  // namespace velmora::ui
