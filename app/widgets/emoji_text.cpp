/*
 * Draws text whose emoji appear in the emoji font. emojiRuns cuts the text into grapheme clusters,
 * tests each with isEmojiCluster and merges neighbours of the same kind into runs. layout() gives
 * the emoji runs the emoji family and wraps the lines at a width. fitted() cuts the text to the
 * line limit, by clipping or by an ellipsis. linesFor, heightForWidth and paintEvent all lay out
 * that fitted text again, so measuring and painting agree.
 */
#include "widgets/emoji_text.h"

#include "widgets/paint.h"

#include "theme/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

namespace velmora::ui {

namespace {

bool pictographic(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2300 && c <= 0x23FF) ||
         (c >= 0x2B05 && c <= 0x2B55) || c == 0x3030 || c == 0x303D || c == 0x3297 || c == 0x3299;
}

}  // namespace

bool isEmojiCluster(QStringView cluster) {
  if (cluster.isEmpty()) return false;
  const QList<uint> cps = cluster.toUcs4();
  if (cps.isEmpty()) return false;
  const char32_t first = cps.front();
  // Keycaps: a digit, '#' or '*', an optional presentation selector, then the keycap mark.
  if (cps.contains(0x20E3)) return true;
  // An explicit emoji presentation selector.
  if (cps.contains(0xFE0F)) return true;
  if (first >= 0x1F1E6 && first <= 0x1F1FF) return true;  // regional indicators (flags)
  // These symbols stay text unless they carry the presentation selector, which the check above has
  // already accepted.
  if (first == 0x2122 || first == 0x2139 || first == 0x00A9 || first == 0x00AE) return false;
  return pictographic(first);
}

QList<TextRun> emojiRuns(const QString& text) {
  QList<TextRun> runs;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (start < text.size()) {
    finder.setPosition(start);
    // At the end of the text toNextBoundary returns −1, and the fallback then takes the rest of
    // the text as the last cluster.
    qsizetype end = finder.toNextBoundary();
    if (end <= start) end = text.size();
    const QStringView cluster = QStringView(text).mid(start, end - start);
    const bool emoji = isEmojiCluster(cluster);
    // Neighbouring clusters of the same kind are joined. Example: "hi 👍🏽!" gives "hi ", then "👍🏽"
    // (one emoji with its skin tone), then "!".
    if (!runs.isEmpty() && runs.back().emoji == emoji)
      runs.back().text += cluster;
    else
      runs.push_back(TextRun{cluster.toString(), emoji});
    start = end;
  }
  return runs;
}

QString EmojiText::emojiFamily() {
  return QString::fromLatin1(theme::kEmojiFamily);
}

EmojiText::EmojiText(const QString& text, theme::TextRole role, QWidget* parent)
    : QWidget(parent), m_role(role) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setText(text);
}

void EmojiText::setText(const QString& text) {
  m_text = text;
  m_runs = emojiRuns(text);
  setAccessibleName(text);
  updateGeometry();
  update();
}

void EmojiText::setRole(theme::TextRole role) {
  m_role = role;
  updateGeometry();
  update();
}

void EmojiText::setColor(std::optional<QColor> color) {
  m_color = color;
  update();
}

void EmojiText::setMaxLines(std::optional<int> lines) {
  m_maxLines = lines;
  updateGeometry();
  update();
}

void EmojiText::setOverflow(Overflow overflow) {
  m_overflow = overflow;
  update();
}

int EmojiText::layout(QTextLayout& tl, const QString& text, int width) const {
  tl.setText(text);
  tl.setFont(textFont(m_role));
  QList<QTextLayout::FormatRange> formats;
  const QList<TextRun> runs = emojiRuns(text);
  int pos = 0;
  for (const TextRun& run : runs) {
    if (run.emoji) {
      QTextLayout::FormatRange range;
      // Positions count UTF-16 units, as QTextLayout does, so an emoji made of a surrogate pair
      // covers 2 of them.
      range.start = pos;
      range.length = int(run.text.size());
      range.format.setFontFamilies({emojiFamily()});
      formats << range;
    }
    pos += int(run.text.size());
  }
  tl.setFormats(formats);
  QTextOption option;
  // Words longer than a line are broken anywhere instead of running past the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  tl.setTextOption(option);
  tl.beginLayout();
  int lines = 0;
  double y = 0;
  while (true) {
    QTextLine line = tl.createLine();
    if (!line.isValid()) break;
    // The width is at least 1, so a widget that has not been laid out still gets lines.
    line.setLineWidth(std::max(1, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
    ++lines;
  }
  tl.endLayout();
  return lines;
}

QString EmojiText::fitted(int width) const {
  if (!m_maxLines) return m_text;
  QTextLayout tl;
  if (layout(tl, m_text, width) <= *m_maxLines) return m_text;
  if (m_overflow == Overflow::clip) {
    const QTextLine last = tl.lineAt(*m_maxLines - 1);
    // Clipping keeps the text up to the end of the last allowed line; the line after it is cut
    // off.
    return m_text.left(last.textStart() + last.textLength());
  }
  // Shorten by whole clusters until the text and an ellipsis fit in the line limit.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
  const QTextLine last = tl.lineAt(*m_maxLines - 1);
  qsizetype end = last.textStart() + last.textLength();
  // Steps back one grapheme cluster at a time, drops trailing spaces and adds "…" until the result
  // fits the line limit; the first fit wins, and a lone "…" is the last resort.
  while (end > 0) {
    finder.setPosition(end);
    end = finder.toPreviousBoundary();
    if (end < 0) break;
    const QString candidate = m_text.left(end).trimmed() + QChar(0x2026);
    QTextLayout probe;
    if (layout(probe, candidate, width) <= *m_maxLines) return candidate;
  }
  return QString(QChar(0x2026));
}

QStringList EmojiText::linesFor(int width) const {
  QTextLayout tl;
  const QString text = fitted(width);
  const int n = layout(tl, text, width);
  QStringList out;
  for (int i = 0; i < n; ++i) out << text.mid(tl.lineAt(i).textStart(), tl.lineAt(i).textLength());
  return out;
}

int EmojiText::heightForWidth(int width) const {
  QTextLayout tl;
  layout(tl, fitted(width), width);
  // At least one font line tall, so empty text keeps the height of one line.
  return int(std::ceil(std::max(tl.boundingRect().height(), QFontMetricsF(textFont(m_role)).height())));
}

QSize EmojiText::sizeHint() const {
  QTextLayout tl;
  // 100000 is wide enough that nothing wraps, so the first line's natural width is the unwrapped
  // width, which is then capped at 480.
  layout(tl, m_text, 100000);
  const int w = int(std::ceil(tl.lineCount() ? tl.lineAt(0).naturalTextWidth() : 0));
  const int limited = std::min(w, 480);
  return QSize(limited, heightForWidth(std::max(1, limited)));
}

QSize EmojiText::minimumSizeHint() const {
  return QSize(0, int(std::ceil(QFontMetricsF(textFont(m_role)).height())));
}

void EmojiText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setClipRect(rect());
  // Without a set colour, the palette's window text colour is used.
  p.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
  QTextLayout tl;
  layout(tl, fitted(width()), width());
  tl.draw(&p, QPointF(0, 0));
}

}  // namespace velmora::ui
