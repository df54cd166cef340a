/*
 * Shows a plain string on one or more lines, elides its end when room runs out, and carries a
 * tooltip with the full text only then. layoutLines() works out the lines and the elided flag for
 * a width and keeps the result for the last width asked in m_layout. advance() keeps the
 * single-line width per font in m_advance. Setters that change the shape go through refresh(),
 * which drops both caches, updates geometry and either resets the tooltip now or leaves it to
 * showEvent while hidden; resizeEvent resets it too. Colour and alignment only repaint.
 */
#include "widgets/tooltip_text.h"

#include <QTextDocument>

#include "common/presentation.h"

#include "widgets/paint.h"

#include "theme/theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace velmora::ui {

TooltipText::TooltipText(const QString& text, theme::TextRole role, QWidget* parent)
    : QWidget(parent), m_text(text), m_role(role) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // A theme change can change the role's font, so the caches are dropped.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, [this] { refresh(); });
  refresh();
}

void TooltipText::setText(const QString& text) {
  // The same text again skips the refresh.
  if (text == m_text) return;
  m_text = text;
  refresh();
}

void TooltipText::setRole(theme::TextRole role) {
  m_role = role;
  refresh();
}

void TooltipText::setWeight(std::optional<int> weight) {
  m_weight = weight;
  refresh();
}

void TooltipText::setMonospace(bool mono) {
  m_mono = mono;
  refresh();
}

void TooltipText::setColor(std::optional<QColor> color) {
  // Colour does not affect layout, so only a repaint is needed.
  m_color = color;
  update();
}

void TooltipText::setMaxLines(int lines) {
  // At least one line; kAllLines lets the wrap run unbounded.
  m_maxLines = std::max(1, lines);
  refresh();
}

void TooltipText::setAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  update();
}

QFont TooltipText::textFont() const {
  QFont f = ui::textFont(m_role);
  if (m_mono) f = toJetBrainsMono(f);
  // The weight is applied last, so it overrides both the role's and the monospaced font's weight.
  if (m_weight) f.setWeight(QFont::Weight(*m_weight));
  return f;
}

bool TooltipText::fits(const QString& text, const QFont& font, double width) {
  // The tolerance keeps a text that is exactly as wide as the space from counting as too wide
  // through rounding.
  return QFontMetricsF(font).horizontalAdvance(text) <= width + 1e-6;
}

bool TooltipText::isElided() const {
  return layoutLines(width()).elided;
}

TooltipText::Lines TooltipText::layoutLines(int width) const {
  // One entry only: a hit needs the very same width.
  if (m_layout && m_layout->first == width) return m_layout->second;
  Lines out;
  const QFont f = textFont();
  const QFontMetricsF fm(f);
  if (m_maxLines == 1) {
    // One line: newlines count as spaces, the end is elided. The line's width is measured once
    // for every width asked.
    const QString single = singleLine();
    out.elided = advance() > width + 1e-6;
    out.lines << (out.elided ? fm.elidedText(single, Qt::ElideRight, width) : single);
    m_layout.emplace(width, out);
    return out;
  }
  QTextLayout layout(m_text, f);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1, width));
    // On the last allowed line, everything left (newlines as spaces) goes on that one line, elided
    // rather than wrapped further. It counts as elided when it is too wide, or when it holds more
    // than the layout placed on that line.
    if (count == m_maxLines - 1) {
      const QString rest = m_text.mid(line.textStart()).replace(QLatin1Char('\n'), QLatin1Char(' '));
      out.elided = !fits(rest, f, width) || rest.size() > line.textLength();
      out.lines << (out.elided ? fm.elidedText(rest, Qt::ElideRight, width) : rest);
      break;
    }
    // Earlier lines are trimmed of the spaces left at their wrap points.
    out.lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    ++count;
  }
  layout.endLayout();
  // An empty text still yields one empty line, so heightForWidth reports one line's height.
  if (out.lines.isEmpty()) out.lines << QString();
  m_layout.emplace(width, out);
  return out;
}

QString TooltipText::singleLine() const {
  return QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

double TooltipText::advance() const {
  // Measuring shapes the text again each time, and a colour emoji's glyph is decoded from its
  // picture each time: a card measured at a few widths would pay for it over and over.
  // Kept per font: a font change that leaves the text's font as it was costs nothing.
  const QFont font = textFont();
  // The width is measured again only when the font differs from the cached one.
  if (!m_advance || m_advance->first != font)
    m_advance.emplace(font, QFontMetricsF(font).horizontalAdvance(singleLine()));
  return m_advance->second;
}

QSize TooltipText::sizeHint() const {
  const QFontMetricsF fm(textFont());
  const double lineHeight = std::ceil(fm.height());
  // Asks for the text's full width, up to 600 px, on one line.
  return QSize(std::min(int(std::ceil(advance())), 600), int(lineHeight));
}

QSize TooltipText::minimumSizeHint() const {
  const QFontMetricsF fm(textFont());
  // A zero width lets layouts squeeze the text, which then elides.
  return QSize(0, int(std::ceil(fm.height())));
}

int TooltipText::heightForWidth(int width) const {
  const QFontMetricsF fm(textFont());
  return int(std::ceil(fm.height())) * int(layoutLines(width).lines.size());
}

void TooltipText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(textFont());
  p.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
  const Lines lines = layoutLines(width());
  const QFontMetricsF fm(textFont());
  const double lh = std::ceil(fm.height());
  const double total = lh * lines.lines.size();
  // Places the block of lines vertically. Example: height 50 and two 20 px lines centred start at
  // y 5.
  double y = (m_alignment & Qt::AlignTop)      ? 0
             : (m_alignment & Qt::AlignBottom) ? height() - total
                                               : (height() - total) / 2;
  const Qt::Alignment h = m_alignment & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines.lines) {
    p.drawText(QRectF(0, y, width(), lh), int(h | Qt::AlignVCenter), line);
    y += lh;
  }
}

void TooltipText::resizeEvent(QResizeEvent*) {
  updateElision();
}

void TooltipText::showEvent(QShowEvent*) {
  if (m_elisionPending) updateElision();
}

void TooltipText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // The layout cache is keyed only on width, so a font change must drop it; the advance cache
    // checks its font itself.
    m_layout.reset();
  }
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

QString TooltipText::plainTip(const QString& text) {
  // Text that might be read as markup is escaped into rich text that shows it literally, without
  // wrapping.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

void TooltipText::updateElision() {
  m_elisionPending = false;
  m_elided = layoutLines(width()).elided;
  // An empty tooltip when the text fits removes any earlier one.
  const QString tip = m_elided ? plainTip(m_text) : QString();
  if (toolTip() != tip) setToolTip(tip);
}

void TooltipText::refresh() {
  setAccessibleName(m_text);
  m_layout.reset();
  m_advance.reset();
  // A hidden widget's width may not be final, so the tooltip waits for showEvent.
  if (isVisible())
    updateElision();
  else
    m_elisionPending = true;
  updateGeometry();
  update();
}

}  // namespace velmora::ui
