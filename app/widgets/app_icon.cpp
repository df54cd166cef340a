/*
 * Paints the application mark: a disc with a diagonal blue gradient and a white stroked chevron
 * over it. The widget shows that mark on a rounded tile in the scheme's highest surface container
 * colour.
 */
#include "widgets/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "theme/theme.h"

namespace velmora::ui {

AppIcon::AppIcon(QWidget* parent) : QWidget(parent) {
  // 34 plus 8 on each side gives a fixed 50 by 50 square.
  setFixedSize(sizeHint());
  setAccessibleName(QStringLiteral("Velmora"));
}

// The points and the pen width are fractions of the rect's width, for y offsets too, so only a
// square rect keeps the proportions. save and restore hand the painter back unchanged.
void AppIcon::paintMark(QPainter& p, const QRectF& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(r.topLeft(), r.bottomRight());
  fill.setColorAt(0, QColor(0x5B, 0x8D, 0xEF));
  fill.setColorAt(1, QColor(0x3A, 0x4F, 0xB8));
  QPainterPath disc;
  disc.addEllipse(r);
  p.fillPath(disc, fill);
  // Two routes meeting at one point: the mark of a rule-based router.
  QPainterPath mark;
  const double w = r.width();
  mark.moveTo(r.left() + 0.26 * w, r.top() + 0.30 * w);
  mark.lineTo(r.left() + 0.50 * w, r.top() + 0.72 * w);
  mark.lineTo(r.left() + 0.74 * w, r.top() + 0.30 * w);
  p.setPen(QPen(Qt::white, 0.12 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(mark);
  p.restore();
}

void AppIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath tile;
  // Rounds the corners of the 50-square widget with a radius of 14.
  tile.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  p.fillPath(tile, theme::colorScheme(this).surfaceContainerHighest);
  // The image sits one pixel higher than the middle.
  paintMark(p, QRectF(kPadding, kPadding - 1, kImage, kImage));
}

}  // namespace velmora::ui
