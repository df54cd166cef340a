/*
 * Paints the app bar's engine-status pill and keeps its size, spoken text and spinner in step with
 * the status. setStatus is where the status changes. It updates the accessible description and
 * asks for a new size, because the label's width differs per status. It then starts or stops the
 * rotation animation and repaints. The animation only triggers repaints; paintEvent reads its
 * current value as the start angle of the spinner's arc. Show, hide and language-change events
 * keep the spinner and texts current.
 */
#include "views/dashboard/core_status_button.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views::dashboard {

namespace {
// Connected is a 32 × 32 circle. The other states are 36 high, with their width made of the start
// pad, the icon, the gap, the label and the end pad.
constexpr double kHeight = 36;
constexpr double kCompact = 32;
constexpr double kIconSize = 20;
constexpr double kPadStart = 14;
constexpr double kPadEnd = 18;
constexpr double kGap = 8;
}  // namespace

CoreStatusButton::CoreStatusButton(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("coreStatusButton"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setToolTip(appLocalizations().coreStatus());
  setAccessibleName(appLocalizations().coreStatus());
  setAccessibleDescription(spokenState());
  m_spin.setStartValue(0.0);
  m_spin.setEndValue(360.0);
  m_spin.setDuration(1000);
  // A loop count of −1 repeats forever; only syncSpinner's stop ends it.
  m_spin.setLoopCount(-1);
  connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CoreStatusButton::setStatus(CoreStatus status) {
  // The same status again skips the layout and repaint work.
  if (m_status == status) return;
  m_status = status;
  setAccessibleDescription(spokenState());
  updateGeometry();
  syncSpinner();
  update();
}

QString CoreStatusButton::label() const {
  switch (m_status) {
    case CoreStatus::connected:
      return {};
    case CoreStatus::connecting:
      return appLocalizations().connecting();
    case CoreStatus::disconnected:
      return appLocalizations().disconnected();
  }
  // This is reached only by a value outside the three enumerators.
  return {};
}

QString CoreStatusButton::spokenState() const {
  // Connected shows only a check mark; a screen reader hears the word (an empty description
  // would read the tooltip, the control's own name, again).
  return m_status == CoreStatus::connected ? appLocalizations().connected() : label();
}

QSize CoreStatusButton::sizeHint() const {
  if (m_status == CoreStatus::connected) return QSize(int(kCompact), int(kCompact));
  const QFontMetricsF fm(ui::textFont(theme::TextRole::labelLarge));
  // For example, a label 100 px wide gives 14 + 20 + 8 + 100 + 18 = 160 px. This is rounded up, so
  // the text is never cut.
  const double w = kPadStart + kIconSize + kGap + fm.horizontalAdvance(label()) + kPadEnd;
  return QSize(int(std::ceil(w)), int(kHeight));
}

void CoreStatusButton::syncSpinner() {
  // The spinner turns only while it can be seen; motion scale 0 keeps it still.
  const bool run = m_status == CoreStatus::connecting && isVisible() && ui::motion::scale() > 0;
  // The running check keeps a repeated sync from restarting the angle at 0, which would make the
  // spinner jump.
  if (run && m_spin.state() != QAbstractAnimation::Running) m_spin.start();
  if (!run) m_spin.stop();
}

void CoreStatusButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  QColor bg, fg;
  switch (m_status) {
    case CoreStatus::connected:
      // The connected colours are fixed and do not follow the colour scheme.
      bg = QColor::fromRgba(kConnectedColor);
      fg = QColor(0x1B, 0x3A, 0x2A);
      break;
    case CoreStatus::connecting:
      bg = s.primary;
      fg = s.onPrimary;
      break;
    case CoreStatus::disconnected:
      bg = s.error;
      fg = s.onError;
      break;
  }
  bg = ui::stateLayer(bg, fg, m_hovered, isDown());
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  // A corner radius of half the height gives a pill; on the 32 × 32 connected control it gives a
  // circle.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  if (ui::showsFocusRing(this)) ui::paintFocusRing(p, r, r.height() / 2, s.secondary);
  if (m_status == CoreStatus::connected) {
    QFont f = theme::iconFont(kIconSize);
    // The check is a glyph of the icon font at Black weight. The early return leaves out the mark
    // and label that the other states draw.
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(fg);
    p.drawText(r, Qt::AlignCenter, theme::iconText("check"));
    return;
  }
  // The mark starts at the start pad and is centred vertically: (36 − 20) / 2 = 8.
  const QRectF mark(kPadStart, (height() - kIconSize) / 2, kIconSize, kIconSize);
  if (m_status == CoreStatus::connecting) {
    // A square one body-medium line high holding an arc without a track.
    const double side =
        std::min(kIconSize, QFontMetricsF(ui::textFont(theme::TextRole::bodyMedium)).height());
    const QRectF box(mark.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    p.setPen(QPen(fg, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double start = m_spin.currentValue().toDouble();
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. Negating the start makes
    // the arc turn clockwise as the value grows, and a 270° span leaves a quarter open. The 1.5 px
    // inset is half the pen width, so the stroke stays inside the box.
    p.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), int(-start * 16), int(270 * 16));
  } else {
    theme::drawIcon(p, mark, "restart_alt", fg, kIconSize);
  }
  p.setPen(fg);
  p.setFont(ui::textFont(theme::TextRole::labelLarge));
  // The label fills the space from just past the mark to the right edge, centred vertically.
  p.drawText(QRectF(mark.right() + kGap, 0, width() - mark.right() - kGap, height()),
             Qt::AlignLeft | Qt::AlignVCenter, label());
}

void CoreStatusButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void CoreStatusButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CoreStatusButton::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // By the time these events arrive, isVisible already reports the new state, which syncSpinner
  // depends on.
  syncSpinner();
}

void CoreStatusButton::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  syncSpinner();
}

void CoreStatusButton::changeEvent(QEvent* event) {
  // Every localized string is read again. updateGeometry is called because the label's width
  // changes with the language.
  if (event->type() == QEvent::LanguageChange) {
    setToolTip(appLocalizations().coreStatus());
    setAccessibleName(appLocalizations().coreStatus());
    setAccessibleDescription(spokenState());
    updateGeometry();
  }
  QAbstractButton::changeEvent(event);
}

}  // namespace velmora::views::dashboard
