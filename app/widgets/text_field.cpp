/*
 * Lays out an outlined, growing text field around an embedded QPlainTextEdit, which does the
 * editing while this widget paints the outline, label, suffix and error line itself. Each edit
 * reaches the editor's textChanged handler, which may validate and then calls refit(). refit()
 * recounts wrapped lines through linesFor() and, when the count moves, asks the layout for a new
 * height with updateGeometry() and heightChanged. resizeEvent() places the editor and the leading
 * and trailing widgets from that same line count, and paintEvent() draws around the editor's
 * geometry. The event filter on the editor turns Enter into submitted() and runs validation when
 * focus leaves.
 */
#include "widgets/text_field.h"

#include "widgets/paint.h"

#include "theme/theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace velmora::ui {

namespace {
// Horizontal inset of the text when there is no leading icon; also the inset of the label and the
// error line.
constexpr int kPadH = 16;
// Space above and below the text lines inside the outline; heightFor() and boxRect() each count it
// twice.
constexpr int kPadV = 16;
// Gap between the outline's bottom and the error line.
constexpr int kErrorGap = 4;
}  // namespace

GrowingTextField::GrowingTextField(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  m_editor = new QPlainTextEdit(this);
  // Focus given to the field passes to the editor, and hasFocus() on this widget then follows the
  // editor, which paintEvent relies on for the focused outline.
  setFocusProxy(m_editor);
  m_editor->setFrameShape(QFrame::NoFrame);
  m_editor->setTabChangesFocus(true);
  // With both bars off, the field grows up to m_maxLines, and past that the editor scrolls with no
  // visible bar.
  m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A zero margin makes the editor's text start exactly at textLeft(), and makes m_lines *
  // lineHeight() the exact height given to the editor in resizeEvent.
  m_editor->document()->setDocumentMargin(0);
  m_editor->viewport()->setAutoFillBackground(false);
  m_editor->setAutoFillBackground(false);
  m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  m_editor->setFont(textFont(theme::TextRole::bodyLarge));
  // Lets eventFilter see the editor's key presses and focus changes.
  m_editor->installEventFilter(this);
  // Reapplies the scheme's colours and the font. A new font can change the line height, so it
  // refits as well; it runs once now and again on every theme change.
  const auto colour = [this] {
    const theme::ColorScheme s = theme::colorScheme(this);
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Text, s.onSurface);
    pal.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    pal.setColor(QPalette::Highlight, alpha(s.primary, 97));
    pal.setColor(QPalette::HighlightedText, s.onSurface);
    m_editor->setPalette(pal);
    m_editor->setFont(textFont(theme::TextRole::bodyLarge));
    refit();
    update();
  };
  colour();
  // Without a current theme object the colours are set only once.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, colour);
  connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
    const QString t = text();
    // Only edits made while the editor has focus count as user interaction.
    if (m_editor->hasFocus()) m_interacted = true;
    // In onUserInteraction mode validation starts with the first focused edit and then runs on
    // every change.
    if (m_mode == AutovalidateMode::onUserInteraction && m_interacted) validate();
    refit();
    emit textChanged(t);
  });
}

// A non-empty label pushes the outline down by labelOffset(), so the height is refitted.
void GrowingTextField::setLabel(const QString& label) {
  m_label = label;
  m_editor->setAccessibleName(label);
  refit();
  update();
}

void GrowingTextField::setHint(const QString& hint) {
  m_editor->setPlaceholderText(hint);
}

void GrowingTextField::setSuffix(const QString& suffix) {
  m_suffix = suffix;
  // The suffix widens textRightInset(), so the editor is placed again at once and its lines are
  // recounted; resizeEvent ignores its argument.
  resizeEvent(nullptr);
  update();
}

void GrowingTextField::setText(const QString& text) {
  // setPlainText fires textChanged synchronously, which sets m_interacted when the editor has
  // focus; restoring it leaves the flag as it was before the call.
  const bool interacted = m_interacted;
  m_editor->setPlainText(text);
  m_interacted = interacted;
  QTextCursor c = m_editor->textCursor();
  c.movePosition(QTextCursor::End);
  m_editor->setTextCursor(c);
}

QString GrowingTextField::text() const {
  return m_editor->toPlainText();
}

void GrowingTextField::setLeading(QWidget* leading) {
  // The field owns these widgets: the previous one is deleted, and nullptr just removes it.
  delete m_leading;
  m_leading = leading;
  if (m_leading) m_leading->setParent(this);
  refit();
}

void GrowingTextField::setTrailing(QWidget* trailing) {
  delete m_trailing;
  m_trailing = trailing;
  if (m_trailing) m_trailing->setParent(this);
  refit();
}

// With a leading icon the text starts 52 px in (12 px margin, 24 px icon, 16 px gap).
int GrowingTextField::textLeft() const {
  return m_leading ? 52 : kPadH;
}

int GrowingTextField::textRightInset() const {
  int inset = kPadH;
  // A trailing control replaces the padding with 4 px on each side of its size hint. A suffix then
  // adds its measured width, rounded up, plus 8. Example: a 40 px control and no suffix give 48.
  if (m_trailing) inset = 4 + m_trailing->sizeHint().width() + 4;
  if (!m_suffix.isEmpty())
    inset +=
        int(std::ceil(QFontMetricsF(textFont(theme::TextRole::bodyLarge)).horizontalAdvance(m_suffix))) + 8;
  return inset;
}

void GrowingTextField::setLines(int minLines, int maxLines) {
  // Both bounds are clamped: setLines(0, 0) gives 1..1, and setLines(3, 2) gives 3..3.
  m_minLines = std::max(1, minLines);
  m_maxLines = std::max(m_minLines, maxLines);
  refit();
}

bool GrowingTextField::validate() {
  std::optional<QString> error;
  // With no validator the error stays empty, so validate() clears any shown message and returns
  // true.
  if (m_validator) error = m_validator(text());
  setErrorText(error);
  return !error;
}

void GrowingTextField::setErrorText(std::optional<QString> error) {
  // An identical message, or none again, does nothing.
  if (error == m_error) return;
  // True only when the error line appears or disappears, the only error change that alters
  // heightFor(); a new wording just repaints.
  const bool grew = bool(error) != bool(m_error);
  m_error = std::move(error);
  if (grew) {
    updateGeometry();
    emit heightChanged();
  }
  update();
}

int GrowingTextField::lineHeight() const {
  return int(std::ceil(QFontMetricsF(m_editor->font()).lineSpacing()));
}

int GrowingTextField::labelOffset() const {
  // The label sits centred on the outline's top edge, so the box starts half the small font's
  // height down.
  return m_label.isEmpty() ? 0
                           : int(std::ceil(QFontMetricsF(textFont(theme::TextRole::bodySmall)).height() / 2));
}

// Lays out each newline-separated paragraph at the text width and adds up the wrapped lines; an
// empty paragraph still counts as one. Example: "a\n\nb" gives 3, clamped to [m_minLines,
// m_maxLines].
int GrowingTextField::linesFor(int width) const {
  // At least 1 px, so the layout never gets a zero or negative width.
  const double w = std::max(1, width - textLeft() - textRightInset());
  const QString t = text();
  int lines = 0;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& paragraph : t.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, m_editor->font());
    layout.setTextOption(option);
    layout.beginLayout();
    int n = 0;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(w);
      ++n;
    }
    layout.endLayout();
    lines += std::max(1, n);
  }
  return std::max(m_minLines, std::min(m_maxLines, lines));
}

int GrowingTextField::heightFor(int lines, bool error) const {
  // Example: no label, line height 24 and two lines give 16 + 48 + 16 = 80; an error adds 4 plus
  // the small font's height.
  int h = labelOffset() + kPadV + lines * lineHeight() + kPadV;
  if (error) h += kErrorGap + int(std::ceil(QFontMetricsF(textFont(theme::TextRole::bodySmall)).height()));
  return h;
}

int GrowingTextField::heightForWidth(int width) const {
  return heightFor(linesFor(width), bool(m_error));
}

QSize GrowingTextField::sizeHint() const {
  // The same 200 px floor as refit() and resizeEvent, so the hint matches the line count they
  // keep.
  const int w = std::max(width(), 200);
  return QSize(w, heightForWidth(w));
}

QSize GrowingTextField::minimumSizeHint() const {
  return QSize(2 * kPadH + 40, heightFor(m_minLines, bool(m_error)));
}

void GrowingTextField::refit() {
  // resizeEvent is called directly afterwards, because the widget's size may not change even
  // though the editor must be placed again.
  const int lines = linesFor(std::max(width(), 200));
  if (lines != m_lines) {
    m_lines = lines;
    updateGeometry();
    emit heightChanged();
  }
  resizeEvent(nullptr);
}

QRectF GrowingTextField::boxRect() const {
  const int top = labelOffset();
  // Half-pixel offsets put a 1 px pen on pixel centres; the height covers the padding and the
  // current lines, not the error line.
  return QRectF(0.5, top + 0.5, width() - 1.0, kPadV * 2 + m_lines * lineHeight() - 1.0);
}

void GrowingTextField::resizeEvent(QResizeEvent*) {
  // A new width can rewrap the text, so a plain resize also recounts lines and reports a height
  // change.
  const int newLines = linesFor(std::max(width(), 200));
  if (newLines != m_lines) {
    m_lines = newLines;
    updateGeometry();
    emit heightChanged();
  }
  const int top = labelOffset() + kPadV;
  // The editor is exactly m_lines tall; any text beyond that scrolls inside it.
  m_editor->setGeometry(textLeft(), top, std::max(1, width() - textLeft() - textRightInset()),
                        m_lines * lineHeight());
  // The leading and trailing widgets are centred on the first text line, not on the whole box.
  const int lineMid = top + lineHeight() / 2;
  if (m_leading) {
    const QSize h = m_leading->sizeHint();
    m_leading->setGeometry(12, lineMid - h.height() / 2, h.width(), h.height());
  }
  if (m_trailing) {
    const QSize h = m_trailing->sizeHint();
    m_trailing->setGeometry(width() - 4 - h.width(), lineMid - h.height() / 2, h.width(), h.height());
  }
}

void GrowingTextField::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = hasFocus();  // follows the focus proxy
  const bool error = bool(m_error);
  // Error wins over focus, focus over hover; a disabled field overrides all of them.
  QColor outline = error ? s.error : focused ? s.primary : m_hovered ? s.onSurface : s.outline;
  if (!isEnabled()) outline = alpha(s.onSurface, 31);
  const QRectF box = boxRect();
  const QFont labelFont = textFont(theme::TextRole::bodySmall);
  const QFontMetricsF lfm(labelFont);
  QRectF labelRect;
  if (!m_label.isEmpty()) {
    const double lw = std::min(lfm.horizontalAdvance(m_label), box.width() - 2 * kPadH + 8);
    // The label rectangle starts at y 0 and is one small-font line tall, so its middle lies on the
    // outline's top edge.
    labelRect = QRectF(kPadH - 4, 0, lw + 8, lfm.height());
  }
  p.save();
  // Cuts the label's rectangle out of the clip, so the outline breaks behind the label.
  if (!labelRect.isNull()) {
    QPainterPath clip;
    clip.addRect(QRectF(rect()));
    QPainterPath hole;
    hole.addRect(labelRect);
    p.setClipPath(clip.subtracted(hole));
  }
  p.setBrush(Qt::NoBrush);
  const double penWidth = (focused || error) ? 2 : 1;
  p.setPen(QPen(outline, penWidth));
  // Insets by half the pen less the half pixel already in boxRect, so a 2 px pen stays inside the
  // box: each side moves by 0.5.
  const QRectF r =
      box.adjusted(penWidth / 2 - 0.5, penWidth / 2 - 0.5, 0.5 - penWidth / 2, 0.5 - penWidth / 2);
  p.drawRoundedRect(r, 4, 4);
  p.restore();
  if (!labelRect.isNull()) {
    p.setFont(labelFont);
    p.setPen(error ? s.error : focused ? s.primary : s.onSurfaceVariant);
    p.drawText(labelRect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
               lfm.elidedText(m_label, Qt::ElideRight, labelRect.width() - 8));
  }
  if (!m_suffix.isEmpty()) {
    p.setFont(textFont(theme::TextRole::bodyLarge));
    p.setPen(s.onSurfaceVariant);
    const QRect er = m_editor->geometry();
    // The suffix fills the space right of the editor on the first line, right-aligned up to kPadH
    // from the edge.
    p.drawText(QRectF(er.right() + 8, er.top(), width() - er.right() - 8 - kPadH, lineHeight()),
               Qt::AlignRight | Qt::AlignVCenter, m_suffix);
  }
  if (error) {
    p.setFont(labelFont);
    p.setPen(s.error);
    const QRectF er(kPadH, box.bottom() + kErrorGap, width() - 2 * kPadH, lfm.height());
    p.drawText(er, Qt::AlignLeft | Qt::AlignVCenter, lfm.elidedText(*m_error, Qt::ElideRight, er.width()));
  }
}

bool GrowingTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      // Enter submits only in submit mode and without Shift; returning true keeps the editor from
      // inserting the newline. Shift+Enter falls through and inserts one.
      if (enter && m_enter == EnterAction::submit && !(key->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return true;
      }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      if (event->type() == QEvent::FocusOut && m_mode == AutovalidateMode::onUnfocus) validate();
      // The repaint switches the outline between its focused and unfocused looks.
      update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void GrowingTextField::enterEvent(QEnterEvent* event) {
  // Hover picks the outline colour when the field is neither focused nor in error.
  m_hovered = true;
  update();
  QWidget::enterEvent(event);
}

void GrowingTextField::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace velmora::ui
