/*
 * Draws one notice card and lets the user swipe it away. The text is wrapped to at most kMaxLines
 * lines, and the last line takes all the remaining text, cut with an ellipsis. heightFor and
 * paintEvent both measure through layoutLines, so the size a layout asks for and the painted text
 * agree. Press, move and release track a sideways drag that shifts and fades the card, and a long
 * enough drag emits dismissed with the card's id. An accessibility factory, installed once for the
 * process, presents each card as an alert named by its full text.
 */
#include "manager/notice_card.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/paint.h"

namespace velmora::manager {

namespace {
constexpr int kNoticePadH = 16;
constexpr int kPadV = 8;

QFont noticeFont() {
  return ui::textFont(theme::TextRole::labelLarge);
}

// The card as an alert: read at once by a screen reader, by its whole text (the painted lines
// may be cut).
class NoticeAccessible : public QAccessibleWidget {
 public:
  explicit NoticeAccessible(NoticeCard* card) : QAccessibleWidget(card, QAccessible::AlertMessage) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<const NoticeCard*>(object())->text();
    return QAccessibleWidget::text(t);
  }
};

// Gives an interface only for NoticeCard widgets; returning nullptr leaves every other class to
// the other factories or the default.
QAccessibleInterface* noticeAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(NoticeCard::staticMetaObject.className()) && object &&
      object->isWidgetType())
    return new NoticeAccessible(static_cast<NoticeCard*>(object));
  return nullptr;
}
}  // namespace

NoticeCard::NoticeCard(std::string id, const QString& text, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), text_(text) {
  // A function-local static runs this lambda only once, so creating many cards still installs the
  // factory a single time.
  static const bool registered = [] {
    QAccessible::installFactory(noticeAccessibleFactory);
    return true;
  }();
  Q_UNUSED(registered);
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(text_);
  setAccessibleDescription(appLocalizations().notice());
}

void NoticeCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shown live (after the fade that pictures it): told once, as an alert and as its name.
  if (announced_) return;
  announced_ = true;
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  QAccessibleEvent name(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
}

// For a width of zero or less, no lines are returned; heightFor still counts that as one line.
QStringList NoticeCard::layoutLines(int textWidth) const {
  QStringList lines;
  if (textWidth <= 0) return lines;
  const QFont font = noticeFont();
  QFontMetricsF metrics(font);
  QTextLayout layout(text_, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int consumed = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(textWidth);
    // With kMaxLines of 3, two wrapped lines are taken first, then the third runs from its own
    // start to the end of the text.
    if (lines.size() == kMaxLines - 1) {
      // The last line takes the rest of the text, cut with an ellipsis where it overflows.
      QString rest = text_.mid(line.textStart());
      // Newlines are turned into spaces so the elided rest stays on a single line.
      rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
      lines << metrics.elidedText(rest, Qt::ElideRight, textWidth);
      consumed = text_.size();
      break;
    }
    // Trimming removes the spaces left at wrap points.
    lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    consumed = line.textStart() + line.textLength();
  }
  layout.endLayout();
  Q_UNUSED(consumed);
  return lines;
}

QStringList NoticeCard::shownLines() const {
  return layoutLines(width() - 2 * kNoticePadH);
}

int NoticeCard::heightFor(int width) const {
  const QFontMetricsF metrics(noticeFont());
  // For example, width 500 leaves 468 for text; two lines at a line spacing of 20 give 40 plus 16
  // padding, which is 56, above kMinHeight of 54.
  const int lines = std::max<int>(1, int(layoutLines(width - 2 * kNoticePadH).size()));
  const int text = int(std::ceil(lines * metrics.lineSpacing()));
  return std::max(kMinHeight, text + 2 * kPadV);
}

QSize NoticeCard::sizeHint() const {
  return {kMaxWidth, heightFor(kMaxWidth)};
}

void NoticeCard::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Opacity falls linearly with the drag: a drag of half the width paints at 0.5. The max(1, …)
  // keeps a zero width from dividing by zero.
  p.setOpacity(std::max(0.0, 1.0 - std::abs(dragX_) / std::max(1, width())));
  // The shadow needs room: the card lies inside the widget with a margin for it.
  const QRectF card = QRectF(rect()).translated(dragX_, 0);
  ui::paintShadow(p, card, kRadius, kElevation, s.shadow);
  QPainterPath path;
  path.addRoundedRect(card, kRadius, kRadius);
  p.fillPath(path, s.surfaceContainerHigh);
  p.setPen(s.onSurfaceVariant);
  p.setFont(noticeFont());
  const QFontMetricsF metrics(noticeFont());
  const QStringList lines = shownLines();
  const double block = lines.size() * metrics.lineSpacing();
  // The block of lines is centred vertically within the card.
  double y = card.top() + (card.height() - block) / 2;
  for (const QString& line : lines) {
    p.drawText(QRectF(card.left() + kNoticePadH, y, card.width() - 2 * kNoticePadH, metrics.lineSpacing()),
               Qt::AlignLeft | Qt::AlignVCenter, line);
    y += metrics.lineSpacing();
  }
}

void NoticeCard::mousePressEvent(QMouseEvent* event) {
  pressX_ = event->position().x();
}

void NoticeCard::mouseMoveEvent(QMouseEvent* event) {
  // Moves with no press before them are ignored.
  if (!pressX_) return;
  dragX_ = event->position().x() - *pressX_;
  update();
}

void NoticeCard::mouseReleaseEvent(QMouseEvent*) {
  if (!pressX_) return;
  pressX_.reset();
  // At width 500 the threshold is 200, so a 250 drag dismisses the card. In that case dragX_ is
  // left where it is rather than reset.
  if (std::abs(dragX_) > kDismissShare * width()) {
    emit dismissed(id_);
    return;
  }
  dragX_ = 0;  // not far enough: back in place
  update();
}

}  // namespace velmora::manager
