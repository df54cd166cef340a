/*
 * Draws the tray icons in code: a rounded tile with a V stroke, grey when stopped and blue
 * otherwise, with an orange badge added for the virtual interface. trayIcon picks the status from
 * the asset path's suffix and packs the drawing at six pixel sizes.
 */
#include "manager/tray_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora::manager {
namespace {

enum class Status { stopped, running, tun };

QPixmap draw(Status status, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  const QColor tile = status == Status::stopped ? QColor(0x75, 0x75, 0x7d) : QColor(0x3f, 0x5a, 0xa9);
  QRectF body(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
  p.setPen(Qt::NoPen);
  p.setBrush(tile);
  p.drawRoundedRect(body, s * 0.24, s * 0.24);
  // A "V" of two strokes.
  QPainterPath v;
  v.moveTo(s * 0.27, s * 0.30);
  v.lineTo(s * 0.50, s * 0.72);
  v.lineTo(s * 0.73, s * 0.30);
  // The stroke is 12% of the size but never under 1.5 px: 1.92 px at 16, 7.68 px at 64.
  QPen pen(status == Status::stopped ? QColor(0xd8, 0xd8, 0xdc) : QColor(Qt::white), qMax(1.5, s * 0.12));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(v);
  if (status == Status::tun) {
    // The virtual interface: a badge in the lower right corner.
    const qreal r = s * 0.2;
    p.setPen(QPen(QColor(Qt::white), qMax(1.0, s * 0.05)));
    p.setBrush(QColor(0xf2, 0x9d, 0x38));
    // The radius is 20% of the size, inset 3% from the corner. At 32 px, r is 6.4 and the centre
    // is at 32 - 6.4 - 0.96 = 24.64 on both axes.
    p.drawEllipse(QPointF(s - r - s * 0.03, s - r - s * 0.03), r, r);
  }
  return pixmap;
}

}  // namespace

QIcon trayIcon(const QString& assetPath) {
  Status status = Status::stopped;
  if (assetPath.endsWith(QLatin1String("status_2.ico")))
    status = Status::running;
  else if (assetPath.endsWith(QLatin1String("status_3.ico")))
    status = Status::tun;
  QIcon icon;
  // Several sizes are added so the icon has a pixmap close to whatever size the tray asks for.
  for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(draw(status, size));
  return icon;
}

}  // namespace velmora::manager
