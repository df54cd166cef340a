#include "views/proxies/item_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/card.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views::proxies {

namespace {

constexpr double kPadding = 12;

// Up to maxLines lines of text in rect, the last one cut with an ellipsis.
void drawText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              int maxLines, Qt::Alignment align = Qt::AlignLeft) {
  if (text.isEmpty() || rect.width() <= 0) return;
  const QFontMetricsF fm(font);
  p.setFont(font);
  p.setPen(color);
  const double lineHeight = rect.height() / maxLines;
  if (maxLines == 1 || fm.horizontalAdvance(text) <= rect.width()) {
    const QRectF line(rect.left(), rect.top(), rect.width(), lineHeight);
    p.drawText(line, Qt::AlignVCenter | align | Qt::TextSingleLine,
               fm.elidedText(text, Qt::ElideRight, rect.width()));
    return;
  }
  QTextLayout layout(text, font);
  layout.beginLayout();
  int shown = 0;
  int cut = int(text.size());
  while (shown < maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(rect.width());
    if (shown == maxLines - 1) cut = line.textStart();
    ++shown;
  }
  layout.endLayout();
  for (int i = 0; i < shown; ++i) {
    const QTextLine line = layout.lineAt(i);
    const QRectF box(rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight);
    const QString part = i == shown - 1 ? fm.elidedText(text.mid(cut), Qt::ElideRight, rect.width())
                                        : text.mid(line.textStart(), line.textLength());
    p.drawText(box, Qt::AlignVCenter | align | Qt::TextSingleLine, part);
  }
}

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
      p.drawArc(ring, int(-c.spinAngle * 16), 270 * 16);
      p.restore();
      break;
    }
    case DelayLook::text:
      drawText(p, box, delayText(c.delay), ui::textFont(theme::TextRole::labelSmall), delayColor(c.delay), 1,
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

QRectF cardDelayRect(const QRectF& card, const CardContent& c, const TextHeights& h) {
  const double nameBox = c.cardType == ProxyCardType::min ? h.bodyMedium : 2 * h.bodyMedium;
  const double content =
      nameBox + 8 + (c.cardType == ProxyCardType::expand ? h.bodySmall + 6 + h.labelSmall : h.bodySmall);
  const double top = card.top() + (card.height() - content) / 2;
  const double inner = card.width() - 2 * kPadding;
  double width = h.labelSmall;
  if (delayLook(c.delay) == DelayLook::text)
    width = std::min(
        inner,
        QFontMetricsF(ui::textFont(theme::TextRole::labelSmall)).horizontalAdvance(delayText(c.delay)) + 1);
  if (c.cardType == ProxyCardType::expand)
    return QRectF(card.left() + kPadding, top + nameBox + 8 + h.bodySmall + 6, width, h.labelSmall);
  const double rowTop = top + nameBox + 8;
  return QRectF(card.right() - kPadding - width, rowTop + (h.bodySmall - h.labelSmall) / 2, width,
                h.labelSmall);
}

void paintCard(QPainter& p, const QRectF& rect, const CardContent& c, const ItemInteraction& st,
               const theme::ColorScheme& s, const TextHeights& h) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const ui::CardColors colors =
      ui::cardColors(s, CommonCardType::plain, c.selected, {st.hovered, st.focused, st.pressed});
  const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = ui::CommonCard::kDefaultRadius;
  QPainterPath shape;
  shape.addRoundedRect(r, radius, radius);
  p.fillPath(shape, colors.fill);
  if (st.hovered || st.pressed)
    p.fillPath(shape, ui::stateLayer(Qt::transparent, colors.content, st.hovered, st.pressed));
  if (colors.outline) {
    p.setPen(QPen(*colors.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
  }
  const double nameBox = c.cardType == ProxyCardType::min ? h.bodyMedium : 2 * h.bodyMedium;
  const double content =
      nameBox + 8 + (c.cardType == ProxyCardType::expand ? h.bodySmall + 6 + h.labelSmall : h.bodySmall);
  const double top = rect.top() + (rect.height() - content) / 2;
  const double left = rect.left() + kPadding;
  const double inner = rect.width() - 2 * kPadding;
  const QColor text = c.selected ? s.onSecondaryContainer : s.onSurface;
  drawText(p, QRectF(left, top, inner - (c.pinned ? 20 : 0), nameBox), c.name,
           ui::textFont(theme::TextRole::bodyMedium), text, c.cardType == ProxyCardType::min ? 1 : 2);
  const QColor small = withOpacity(text, 0.8);
  const QRectF delay = cardDelayRect(rect, c, h);
  const double rowTop = top + nameBox + 8;
  if (c.cardType == ProxyCardType::expand) {
    drawText(p, QRectF(left, rowTop, inner, h.bodySmall), c.desc, ui::textFont(theme::TextRole::bodySmall),
             small, 1);
  } else {
    drawText(p, QRectF(left, rowTop, std::max(0.0, delay.left() - left - 4), h.bodySmall), c.type,
             ui::textFont(theme::TextRole::bodySmall), small, 1);
  }
  paintDelay(p, delay, c, s, h);
  if (c.pinned) {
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
  const QRectF inner = rect.adjusted(16, 12, -16, -12);
  double left = inner.left();
  const double side = inner.height();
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
  const double textRight = (c.unfolded ? parts.locate.left() : parts.fold.left()) - 8;
  const QFont title = ui::textFont(theme::TextRole::titleMedium);
  const QFont label = ui::textFont(theme::TextRole::labelMedium);
  const double titleH = QFontMetricsF(title).height();
  const double labelH = QFontMetricsF(label).height();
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
  theme::drawIcon(p, parts.fold, c.unfolded ? "expand_less" : "expand_more", s.onSecondaryContainer, 24);
  if (st.focused) ui::paintFocusRing(p, rect, radius, s.secondary);
  p.restore();
}

}  // namespace velmora::views::proxies
