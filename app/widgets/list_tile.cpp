/*
 * Lays out a title, an optional subtitle and optional leading and trailing widgets by hand,
 * without a QLayout. textWidth and textHeight give the space the text takes at a given width.
 * heightForWidth and the size hints build on them, and place sets every child's geometry from the
 * same numbers. Each setter that can change the size calls updateGeometry and then place. Divider
 * is a one-pixel rule in the outline-variant colour.
 */
#include "widgets/list_tile.h"

#include "widgets/tooltip_text.h"

#include "theme/theme.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

ListTile::ListTile(const QString& title, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_title = new TooltipText(title, theme::TextRole::bodyLarge, this);
  // The title wraps to at most two lines and the subtitle to three. The subtitle starts hidden and
  // is shown only while its text is non-empty.
  m_title->setMaxLines(2);
  m_subtitle = new TooltipText({}, theme::TextRole::bodyMedium, this);
  m_subtitle->setMaxLines(3);
  m_subtitle->hide();
  const auto colour = [this] {
    const theme::ColorScheme s = theme::colorScheme(this);
    m_title->setColor(s.onSurface);
    m_subtitle->setColor(s.onSurfaceVariant);
  };
  colour();
  // Colours are reapplied on each theme change when a current theme exists.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, colour);
}

void ListTile::setTitle(const QString& title) {
  m_title->setText(title);
  updateGeometry();
  place();
}

QString ListTile::title() const {
  return m_title->text();
}

void ListTile::setSubtitle(const QString& subtitle) {
  m_subtitle->setText(subtitle);
  m_subtitle->setVisible(!subtitle.isEmpty());
  updateGeometry();
  place();
}

QString ListTile::subtitle() const {
  return m_subtitle->text();
}

void ListTile::setLeading(QWidget* leading) {
  // A replaced widget is only hidden, not deleted: whoever set it keeps ownership.
  if (m_leading && m_leading != leading) m_leading->hide();
  m_leading = leading;
  if (leading) {
    // Reparenting hides a widget, so it is shown again.
    leading->setParent(this);
    leading->show();
  }
  updateGeometry();
  place();
}

void ListTile::setTrailing(QWidget* trailing) {
  if (m_trailing && m_trailing != trailing) m_trailing->hide();
  m_trailing = trailing;
  if (trailing) {
    trailing->setParent(this);
    trailing->show();
  }
  updateGeometry();
  place();
}

void ListTile::setPadding(QMargins padding) {
  m_padding = padding;
  updateGeometry();
  place();
}

void ListTile::setMinVerticalPadding(int padding) {
  m_minVertical = padding;
  updateGeometry();
  place();
}

void ListTile::setDense(bool dense) {
  m_dense = dense;
  m_title->setRole(dense ? theme::TextRole::bodyMedium : theme::TextRole::bodyLarge);
  m_subtitle->setRole(dense ? theme::TextRole::bodySmall : theme::TextRole::bodyMedium);
  updateGeometry();
  place();
}

void ListTile::setHorizontalTitleGap(int gap) {
  m_gap = gap;
  updateGeometry();
  place();
}

void ListTile::setTitleAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  // Alignment moves the children but does not change the size, so no updateGeometry is needed.
  place();
}

// Example: width 360, padding 16 and 16, a 24 px leading widget with gap 16 and a 52 px trailing
// widget give 360 − 32 − 40 − 68 = 220. The trailing widget always takes 16 more, and the result
// never drops below 1.
int ListTile::textWidth(int width) const {
  int w = width - m_padding.left() - m_padding.right();
  if (m_leading) w -= m_leading->sizeHint().width() + m_gap;
  if (m_trailing) w -= m_trailing->sizeHint().width() + 16;
  return std::max(1, w);
}

int ListTile::textHeight(int tw) const {
  int h = m_title->heightForWidth(tw);
  // isVisibleTo ignores whether the tile itself is shown, so a hidden tile still measures its
  // subtitle.
  if (m_subtitle->isVisibleTo(this)) h += m_subtitle->heightForWidth(tw);
  return h;
}

void ListTile::setMinHeightOverBodyMediumLine(int extra) {
  m_overBodyMediumLine = extra;
  updateGeometry();
}

int ListTile::heightForWidth(int width) const {
  const bool two = m_subtitle->isVisibleTo(this);
  // One-line rows are at least 56 tall and rows with a subtitle at least 72, each 8 less when
  // dense.
  int minHeight = (two ? 72 : 56) - (m_dense ? 8 : 0);
  // A negative extra turns this floor off. Otherwise the bodyMedium line height (20 without a
  // theme), rounded up, plus extra is also a floor, for example 20 + 24 = 44.
  if (m_overBodyMediumLine >= 0) {
    const theme::Theme* t = theme::Theme::current();
    const double line = t ? t->typography().style(theme::TextRole::bodyMedium).lineHeight : 20.0;
    minHeight = std::max(minHeight, int(std::ceil(line)) + m_overBodyMediumLine);
  }
  int content = textHeight(textWidth(width));
  if (m_leading) content = std::max(content, m_leading->sizeHint().height());
  if (m_trailing) content = std::max(content, m_trailing->sizeHint().height());
  // Side widgets count with their hinted height, and m_minVertical is added above and below.
  return std::max(minHeight, content + 2 * m_minVertical);
}

QSize ListTile::sizeHint() const {
  // Wide titles count as at most 320, so a long title does not demand a wide tile.
  int w = m_padding.left() + m_padding.right() + std::min(m_title->sizeHint().width(), 320);
  if (m_leading) w += m_leading->sizeHint().width() + m_gap;
  if (m_trailing) w += m_trailing->sizeHint().width() + 16;
  return QSize(w, heightForWidth(w));
}

QSize ListTile::minimumSizeHint() const {
  // Any width down to the padding is allowed; the height is the one a width of 360 needs.
  return QSize(m_padding.left() + m_padding.right(), heightForWidth(360));
}

void ListTile::resizeEvent(QResizeEvent*) {
  place();
}

bool ListTile::event(QEvent* event) {
  // With no layout of its own, the tile answers its children's LayoutRequest itself by placing
  // them again.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

void ListTile::place() {
  const int w = width();
  const int h = height();
  const int tw = textWidth(w);
  const int th = textHeight(tw);
  const bool top = m_alignment & Qt::AlignTop;
  // The text block is centred vertically.
  const int textTop = (h - th) / 2;
  int x = m_padding.left();
  const auto vertical = [&](QWidget* e) {
    const QSize s = e->sizeHint();
    // With AlignTop the side widgets line up with the top of the text, but no closer to the edge
    // than m_minVertical. Otherwise each is centred on its own.
    const int y = top ? std::max(m_minVertical, textTop) : (h - s.height()) / 2;
    return QRect(0, y, s.width(), s.height());
  };
  if (m_leading) {
    QRect r = vertical(m_leading);
    r.moveLeft(x);
    m_leading->setGeometry(r);
    x += r.width() + m_gap;
  }
  const int titleH = m_title->heightForWidth(tw);
  m_title->setGeometry(x, textTop, tw, titleH);
  if (m_subtitle->isVisibleTo(this))
    m_subtitle->setGeometry(x, textTop + titleH, tw, m_subtitle->heightForWidth(tw));
  if (m_trailing) {
    QRect r = vertical(m_trailing);
    // The trailing widget is right-aligned inside the right padding; its position does not depend
    // on the text.
    r.moveLeft(w - m_padding.right() - r.width());
    m_trailing->setGeometry(r);
  }
}

Divider::Divider(int indent, QWidget* parent) : QWidget(parent), m_indent(indent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The line is inset by indent at both ends, and its width is clamped at zero for narrow
  // dividers.
  p.fillRect(QRect(m_indent, 0, std::max(0, width() - 2 * m_indent), 1),
             theme::colorScheme(this).outlineVariant);
}

}  // namespace velmora::ui
