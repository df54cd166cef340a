/*
 * Paints proxy cards and group headers straight onto a painter and gives the rectangles of their
 * parts, so no widget exists per item. Layout starts in cardTexts and cardDelayRect, which derive
 * the same vertically centred block from the card type and text heights, so painting, hit
 * rectangles and tooltips agree. Texts are shaped into QStaticText lines by prepare and kept in a
 * cache keyed by role, width, line count and text. The step functions let a caller fill that cache
 * and make glyphs ahead of painting, one font or one text per call, so drawText then only looks
 * up. Both caches empty themselves when the theme's text scale changes.
 */
#include "views/proxies/item_painter.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>
#include <array>
#include <cmath>
#include <optional>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/card.h"
#include "widgets/fade_box.h"
#include "widgets/font_loads.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views::proxies {

namespace {

// Inner margin on the left and right of a card; text boxes and the delay view lie inside it.
constexpr double kPadding = 12;

// The fonts and metrics of the roles the items use, made once per text scale: building a font
// from its style for every text of every card costs more than painting the card.
struct RoleFont {
  QFont font;
  // QFontMetricsF has no default constructor, so it starts from a default QFont and is replaced
  // together with font.
  QFontMetricsF metrics{QFont()};
};
// Entries are indexed by role and built on first use; when the text scale differs from the one
// they were built at, all are reset. Without a current theme the scale counts as 1.0. A returned
// reference dies at the next scale change, so callers use it at once.
const RoleFont& font(theme::TextRole role) {
  static std::array<std::optional<RoleFont>, theme::kTextRoleCount> cache;
  static double scale = -1;
  const double now = theme::Theme::current() ? theme::Theme::current()->textScale() : 1.0;
  if (now != scale) {
    scale = now;
    for (auto& entry : cache) entry.reset();
  }
  auto& entry = cache[std::size_t(role)];
  if (!entry) {
    const QFont f = ui::textFont(role);
    entry = RoleFont{f, QFontMetricsF(f)};
  }
  return *entry;
}

// The lines of a text as drawn in a width (the last one cut with an ellipsis), shaped once and
// kept: scrolling and refreshing paint the same few hundred texts again and again.
struct PreparedText {
  std::vector<QStaticText> lines;
  std::vector<double> widths;
};

// Holds up to 4000 entries at QCache's default cost of one each; beyond that the least recently
// used go. Cleared whole on a scale change, since lines and widths depend on it.
QCache<QString, PreparedText>& preparedTexts() {
  static QCache<QString, PreparedText> cache(4000);
  static double scale = -1;
  const double now = theme::Theme::current() ? theme::Theme::current()->textScale() : 1.0;
  if (now != scale) {
    scale = now;
    cache.clear();
  }
  return cache;
}

// The width is cut to whole pixels, so boxes 120.3 and 120.9 wide share an entry; role 3, width
// 120.7 and two lines give "3|120|2|" and then the text. The text comes last, so a '|' inside it
// cannot shift the other fields.
QString preparedKey(const QString& text, theme::TextRole role, double width, int maxLines) {
  return QString::number(int(role)) + QLatin1Char('|') + QString::number(int(width)) + QLatin1Char('|') +
         QString::number(maxLines) + QLatin1Char('|') + text;
}

// A hit returns the cached lines. Otherwise the text becomes one elided line, or is wrapped by
// QTextLayout: lines before the last allowed one are kept as laid out, and everything from the
// last line's start is elided into a single line.
const PreparedText& prepare(const QString& text, theme::TextRole role, double width, int maxLines) {
  QCache<QString, PreparedText>& cache = preparedTexts();
  const QString key = preparedKey(text, role, width, maxLines);
  if (const PreparedText* hit = cache.object(key)) return *hit;
  const QFont& font = proxies::font(role).font;
  const QFontMetricsF& fm = proxies::font(role).metrics;
  QStringList parts;
  // elidedText gives a text that fits back whole, so this branch also serves short texts.
  if (maxLines == 1 || fm.horizontalAdvance(text) <= width) {
    parts << fm.elidedText(text, Qt::ElideRight, width);
  } else {
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Starts past the end so that no tail is added when the layout runs out of lines before the
    // last allowed one.
    int cut = int(text.size());
    for (int shown = 0; shown < maxLines; ++shown) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      // The last allowed line is not taken from the layout: its start only marks where the rest
      // goes, however long.
      if (shown == maxLines - 1)
        cut = line.textStart();
      else
        parts << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (cut < text.size()) parts << fm.elidedText(text.mid(cut), Qt::ElideRight, width);
  }
  // The cache owns the entry once inserted; the reference returned may be evicted by a later
  // insert, so callers use it at once.
  auto* out = new PreparedText;
  for (const QString& part : parts) {
    QStaticText line(part);
    line.setTextFormat(Qt::PlainText);
    line.setPerformanceHint(QStaticText::AggressiveCaching);
    // Prepares the layout now with the role's font, not at first drawing.
    line.prepare(QTransform(), font);
    out->lines.push_back(line);
    // Kept for right alignment in drawText.
    out->widths.push_back(fm.horizontalAdvance(part));
  }
  cache.insert(key, out);
  return *cache.object(key);
}

// Up to maxLines lines of text in rect, the last one cut with an ellipsis.
void drawText(QPainter& p, const QRectF& rect, const QString& text, theme::TextRole role, const QColor& color,
              int maxLines, Qt::Alignment align = Qt::AlignLeft) {
  // Empty text or a box without width draws nothing and touches neither cache.
  if (text.isEmpty() || rect.width() <= 0) return;
  const PreparedText& prepared = prepare(text, role, rect.width(), maxLines);
  const QFontMetricsF& fm = proxies::font(role).metrics;
  p.setFont(proxies::font(role).font);
  p.setPen(color);
  // The box is split into maxLines equal bands, each line centred in its band: a 40 px box, two
  // lines and 17 px font height put lines at top + 1.5 and top + 21.5.
  const double lineHeight = rect.height() / maxLines;
  for (std::size_t i = 0; i < prepared.lines.size(); ++i) {
    // Right alignment uses each line's stored width; any other alignment starts at the left edge.
    const double x = align & Qt::AlignRight ? rect.right() - prepared.widths[i] : rect.left();
    const double y = rect.top() + double(i) * lineHeight + (lineHeight - fm.height()) / 2;
    p.drawStaticText(QPointF(x, y), prepared.lines[i]);
  }
}

// Empty text and zero width count as ready because drawText paints nothing for them; any other
// text counts as not ready again once evicted.
bool isPrepared(const QString& text, theme::TextRole role, double width, int maxLines) {
  return text.isEmpty() || width <= 0 || preparedTexts().contains(preparedKey(text, role, width, maxLines));
}

// Draws a text once where nobody sees it, in the window's pixel format and scale: the glyphs it
// needs (from fonts of other scripts, colour emoji decoded from their pictures) are made then
// and kept by the fonts, not while the window paints.
void makeGlyphs(const QString& text, theme::TextRole role, double width, int maxLines, QImage::Format format,
                qreal dpr) {
  if (text.isEmpty() || width <= 0) return;
  const PreparedText& prepared = prepare(text, role, width, maxLines);
  // Shared by all calls and remade only when format or scale differ or it is too small; it grows,
  // never shrinks, and what is drawn into it is never read.
  static QImage scratch;
  // Width 100 at scale 1.5 needs 150 + 8 = 158 pixels across.
  const QSize need(int(std::ceil(width * dpr)) + 8, int(std::ceil(font(role).metrics.height() * dpr)) + 8);
  if (scratch.format() != format || scratch.devicePixelRatio() != dpr || scratch.width() < need.width() ||
      scratch.height() < need.height()) {
    scratch = QImage(need.expandedTo(scratch.size()), format);
    scratch.setDevicePixelRatio(dpr);
  }
  QPainter p(&scratch);
  p.setFont(font(role).font);
  p.setPen(Qt::black);
  // All lines go to the origin, overlapping; only the making of their glyphs matters.
  for (const QStaticText& line : prepared.lines) p.drawStaticText(QPointF(0, 0), line);
}

// The texts of a card: where each lies, in which role, on how many lines.
struct CardText {
  QRectF box;
  QString text;
  theme::TextRole role;
  int maxLines;
};
// The name box is one bodyMedium line for min cards, two otherwise; the content adds 8 px and the
// second row, which for expand cards also holds 6 px and the delay row. The block is centred: a
// shrink card 80 tall with heights 20, 16, 14 has nameBox 40, content 64 and top 8. cardDelayRect
// repeats this arithmetic and must stay in step.
std::array<CardText, 2> cardTexts(const QRectF& rect, const CardContent& c, const TextHeights& h) {
  const double nameBox = c.cardType == ProxyCardType::min ? h.bodyMedium : 2 * h.bodyMedium;
  const double content =
      nameBox + 8 + (c.cardType == ProxyCardType::expand ? h.bodySmall + 6 + h.labelSmall : h.bodySmall);
  const double top = rect.top() + (rect.height() - content) / 2;
  const double left = rect.left() + kPadding;
  const double inner = rect.width() - 2 * kPadding;
  const double rowTop = top + nameBox + 8;
  // A pinned card's name box stops 20 px short to leave room for the badge.
  const CardText name{QRectF(left, top, inner - (c.pinned ? 20 : 0), nameBox), c.name,
                      theme::TextRole::bodyMedium, c.cardType == ProxyCardType::min ? 1 : 2};
  // Expand cards show the description across the whole inner width; their delay sits on a row
  // below.
  if (c.cardType == ProxyCardType::expand)
    return {name, CardText{QRectF(left, rowTop, inner, h.bodySmall), c.desc, theme::TextRole::bodySmall, 1}};
  // The type text ends 4 px before the delay view on the same row; with no room its width is zero,
  // which drawText and isPrepared skip.
  const QRectF delay = cardDelayRect(rect, c, h);
  return {name, CardText{QRectF(left, rowTop, std::max(0.0, delay.left() - left - 4), h.bodySmall), c.type,
                         theme::TextRole::bodySmall, 1}};
}

// Scales the existing alpha instead of replacing it: a half-transparent colour at 0.8 ends at 0.4.
QColor withOpacity(QColor c, double opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

void paintDelay(QPainter& p, const QRectF& box, const CardContent& c, const theme::ColorScheme& s,
                const TextHeights& h) {
  switch (delayLook(c.delay)) {
    case DelayLook::testButton:
      theme::drawIcon(p, box, "bolt", s.primary, h.labelSmall);
      break;
    case DelayLook::running: {
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(s.primary, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      const QRectF ring = box.adjusted(1.5, 1.5, -1.5, -1.5);
      // Angles are in sixteenths of a degree; a growing spinAngle moves the start clockwise, and
      // the 270° sweep leaves a quarter open.
      p.drawArc(ring, int(-c.spinAngle * 16), 270 * 16);
      p.restore();
      break;
    }
    case DelayLook::text:
      // Expand cards put the delay at the left of its own row; the others align it right, next to
      // the type text.
      drawText(p, box, delayText(c.delay), theme::TextRole::labelSmall, delayColor(c.delay), 1,
               c.cardType == ProxyCardType::expand ? Qt::AlignLeft : Qt::AlignRight);
      break;
  }
}

// The group's picture fitted into a square of size in the middle of box, or the fallback glyph.
void paintGroupIcon(QPainter& p, const QRectF& box, const QImage& image, const QColor& glyph, double size) {
  const QRectF square(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
  if (image.isNull()) {
    theme::drawIcon(p, square, "image", glyph, size);
    return;
  }
  // The picture's size without its pixel ratio, scaled to fit and centred: a 64×32 picture in a 24
  // px square is drawn 24×12, starting 6 px below the square's top.
  QSizeF fitted = image.deviceIndependentSize();
  fitted.scale(square.size(), Qt::KeepAspectRatio);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                     fitted.width(), fitted.height()),
              image);
  p.restore();
}

}  // namespace

// Buttons and rings are a square of the labelSmall height; delay text is as wide as its advance
// plus one pixel, never wider than the inner width.
QRectF cardDelayRect(const QRectF& card, const CardContent& c, const TextHeights& h) {
  const double nameBox = c.cardType == ProxyCardType::min ? h.bodyMedium : 2 * h.bodyMedium;
  const double content =
      nameBox + 8 + (c.cardType == ProxyCardType::expand ? h.bodySmall + 6 + h.labelSmall : h.bodySmall);
  const double top = card.top() + (card.height() - content) / 2;
  const double inner = card.width() - 2 * kPadding;
  double width = h.labelSmall;
  if (delayLook(c.delay) == DelayLook::text)
    width =
        std::min(inner, font(theme::TextRole::labelSmall).metrics.horizontalAdvance(delayText(c.delay)) + 1);
  if (c.cardType == ProxyCardType::expand)
    return QRectF(card.left() + kPadding, top + nameBox + 8 + h.bodySmall + 6, width, h.labelSmall);
  const double rowTop = top + nameBox + 8;
  // On the type row at the right edge, centred in the bodySmall band.
  return QRectF(card.right() - kPadding - width, rowTop + (h.bodySmall - h.labelSmall) / 2, width,
                h.labelSmall);
}

// Expand cards have no type text. Line breaks count as spaces when measuring; the tip is the
// unchanged text when it is wider than its box.
QString cardTypeTip(const QRectF& rect, const CardContent& c, const TextHeights& h, QPointF pos) {
  if (c.cardType == ProxyCardType::expand) return {};
  const CardText type = cardTexts(rect, c, h)[1];
  if (!type.box.contains(pos)) return {};
  const QString line = QString(type.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return font(type.role).metrics.horizontalAdvance(line) > type.box.width() ? type.text : QString();
}

// Both texts must be cached at their current box widths; a resize changes the widths and so the
// keys.
bool cardTextsReady(const QRectF& rect, const CardContent& c, const TextHeights& h) {
  for (const CardText& t : cardTexts(rect, c, h))
    if (!isPrepared(t.text, t.role, t.box.width(), t.maxLines)) return false;
  return true;
}

// Looks only at the first text not ready, the one prepareCardTextsStep handles next.
bool cardTextsNextStepLoadsFont(const QRectF& rect, const CardContent& c, const TextHeights& h) {
  for (const CardText& t : cardTexts(rect, c, h))
    if (!isPrepared(t.text, t.role, t.box.width(), t.maxLines)) return ui::textNeedsFont(t.text, t.role);
  return false;
}

// Does one unit of work on the first text not ready and returns true; false only when both were
// ready. When loadNextTextFont reports false the text is shaped and its glyphs made; otherwise
// this call stops there and the text is taken up on a later one.
bool prepareCardTextsStep(const QRectF& rect, const CardContent& c, const TextHeights& h,
                          QImage::Format format, qreal dpr) {
  for (const CardText& t : cardTexts(rect, c, h)) {
    if (isPrepared(t.text, t.role, t.box.width(), t.maxLines)) continue;
    if (!ui::loadNextTextFont(t.text, t.role, format, dpr))
      makeGlyphs(t.text, t.role, t.box.width(), t.maxLines, format, dpr);
    return true;
  }
  return false;
}

void paintCard(QPainter& p, const QRectF& rect, const CardContent& c, const ItemInteraction& st,
               const theme::ColorScheme& s, const TextHeights& h, const DelaySwap* swap) {
  // Drawn from the bottom up: outline, fill, state layer, texts, delay view, badge, focus ring.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const ui::CardColors colors =
      ui::cardColors(s, CommonCardType::plain, c.selected, {st.hovered, st.focused, st.pressed});
  const double radius = ui::CommonCard::kDefaultRadius;
  // The outline as a fill under a fill one pixel smaller: filling is far cheaper than stroking
  // a curved outline, and every visible card is painted on each scroll step.
  p.setPen(Qt::NoPen);
  QRectF inside = rect;
  // Only with an outline is the fill one pixel smaller, its radius one less, so the ring stays one
  // pixel wide round the curve.
  if (colors.outline) {
    p.setBrush(*colors.outline);
    p.drawRoundedRect(rect, radius, radius);
    inside = rect.adjusted(1, 1, -1, -1);
  }
  p.setBrush(colors.fill);
  p.drawRoundedRect(inside, radius - 1, radius - 1);
  if (st.hovered || st.pressed) {
    p.setBrush(ui::stateLayer(Qt::transparent, colors.content, st.hovered, st.pressed));
    p.drawRoundedRect(inside, radius - 1, radius - 1);
  }
  const QColor text = c.selected ? s.onSecondaryContainer : s.onSurface;
  const QRectF delay = cardDelayRect(rect, c, h);
  // Without texts the card still shows its delay view, badge and focus ring.
  if (c.withTexts) {
    const auto [name, second] = cardTexts(rect, c, h);
    drawText(p, name.box, name.text, name.role, text, name.maxLines);
    drawText(p, second.box, second.text, second.role, withOpacity(text, 0.8), second.maxLines);
  }
  if (swap && swap->t < 1) {
    // The old view fades out in the first 30 %; the new one fades in and grows from 92 %.
    CardContent old = c;
    // The old view is placed from the old delay, since a text view's width depends on its text.
    old.delay = swap->from;
    const auto out = ui::FadeThroughBox::fadeThrough(swap->t, true);
    const auto in = ui::FadeThroughBox::fadeThrough(swap->t, false);
    if (out.opacity > 0) {
      p.save();
      p.setOpacity(p.opacity() * out.opacity);
      paintDelay(p, cardDelayRect(rect, old, h), old, s, h);
      p.restore();
    }
    if (in.opacity > 0) {
      p.save();
      p.setOpacity(p.opacity() * in.opacity);
      // Scales about the new view's centre so it grows in place.
      p.translate(delay.center());
      p.scale(in.scale, in.scale);
      p.translate(-delay.center());
      paintDelay(p, delay, c, s, h);
      p.restore();
    }
  } else {
    paintDelay(p, delay, c, s, h);
  }
  if (c.pinned) {
    // A 24 px circle 8 px in from the top right corner; secondary stands in when
    // secondaryContainer is not valid.
    const QRectF badge(rect.right() - 8 - 24, rect.top() + 8, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary);
    p.drawEllipse(badge);
    theme::drawIcon(p, badge, "check", s.onSecondaryContainer, 16);
  }
  if (st.focused) ui::paintFocusRing(p, rect, radius, s.secondary);
  p.restore();
}

double headerRadius() {
  if (auto* t = theme::Theme::current()) return t->ap(18);
  return 18;
}

// Laid out from the right edge leftwards, and the delay and locate parts only when unfolded: with
// the right edge at 400 the fold spans 356–384, delay 326–350, locate 301–324.
HeaderParts headerParts(const QRectF& header, const HeaderContent& c) {
  HeaderParts parts;
  const double cy = header.center().y();
  double right = header.right() - 16;
  parts.fold = QRectF(right - 28, cy - 14, 28, 28);
  right = parts.fold.left() - 6;
  if (c.unfolded) {
    parts.delay = QRectF(right - 24, cy - 12, 24, 24);
    right = parts.delay.left() - 2;
    parts.locate = QRectF(right - 23, cy - 11.5, 23, 23);
  }
  return parts;
}

void paintHeader(QPainter& p, const QRectF& rect, const HeaderContent& c, const ItemInteraction& st,
                 const theme::ColorScheme& s) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const ui::CardColors colors = ui::cardColors(s, CommonCardType::filled, false, {});
  const double radius = headerRadius();
  QPainterPath shape;
  shape.addRoundedRect(rect, radius, radius);
  p.fillPath(shape, colors.fill);
  if (st.hovered || st.pressed)
    p.fillPath(shape, ui::stateLayer(Qt::transparent, colors.content, st.hovered, st.pressed));
  const HeaderParts parts = headerParts(rect, c);
  // Contents sit 16 px in from the sides and 12 from top and bottom; an icon is a square of that
  // height.
  const QRectF inner = rect.adjusted(16, 12, -16, -12);
  double left = inner.left();
  const double side = inner.height();
  // The standard style draws a tinted rounded square with the picture inset by ap(12); other
  // styles draw the picture bare, inset 8 px. Either way the text starts 16 px after it.
  if (c.iconStyle != ProxiesIconStyle::none) {
    const QColor glyph = s.onSecondaryContainer;
    if (c.iconStyle == ProxiesIconStyle::standard) {
      const QRectF box(left, inner.top(), side, side);
      p.setPen(Qt::NoPen);
      p.setBrush(s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary);
      p.drawRoundedRect(box, 12, 12);
      const double ap12 = theme::Theme::current() ? theme::Theme::current()->ap(12) : 12;
      paintGroupIcon(p, box, c.iconImage, glyph, side - ap12);
    } else {
      paintGroupIcon(p, QRectF(left, inner.top(), side, side), c.iconImage, s.onSurfaceVariant, side - 8);
    }
    left += side + 16;
  }
  // The text ends 8 px before the leftmost control shown.
  const double textRight = (c.unfolded ? parts.locate.left() : parts.fold.left()) - 8;
  const auto title = theme::TextRole::titleMedium;
  const auto label = theme::TextRole::labelMedium;
  const double titleH = font(title).metrics.height();
  const double labelH = font(label).metrics.height();
  // Title and label stack with a 4 px gap and are centred as one block.
  const double blockTop = inner.top() + (inner.height() - titleH - 4 - labelH) / 2;
  drawText(p, QRectF(left, blockTop, textRight - left, titleH), c.name, title, s.onSurface, 1);
  QString sub = c.type;
  if (!c.selected.isEmpty()) sub += QStringLiteral(" \u00B7 ") + c.selected;
  drawText(p, QRectF(left, blockTop + titleH + 4, textRight - left, labelH), sub, label,
           withOpacity(s.onSurface, 0.8), 1);
  if (c.unfolded) {
    theme::drawIcon(p, parts.locate, "adjust", s.onSurfaceVariant, 19);
    theme::drawIcon(p, parts.delay, "network_ping", s.onSurfaceVariant, 20);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(s.secondaryContainer);
  p.drawEllipse(parts.fold);
  p.save();
  p.translate(parts.fold.center());
  // foldTurn is clamped before the curve maps it: 0 draws the chevron as it is, 1 turns it half a
  // turn about its centre.
  p.rotate(180 * ui::curves::legacy().valueForProgress(std::clamp(c.foldTurn, 0.0, 1.0)));
  p.translate(-parts.fold.center());
  theme::drawIcon(p, parts.fold, "expand_more", s.onSecondaryContainer, 24);
  p.restore();
  if (st.focused) ui::paintFocusRing(p, rect, radius, s.secondary);
  p.restore();
}

}  // namespace velmora::views::proxies
