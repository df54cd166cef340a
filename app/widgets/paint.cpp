/*
 * Colour, font and shadow helpers for custom painting. A shadow is drawn once per size, radius,
 * blur and colour into a blurred image kept in a 64-entry cache. It is then drawn at the
 * rectangle, offset by the blur padding and shifted down.
 */
#include "widgets/paint.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "theme/theme.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

QFont textFont(theme::TextRole role) {
  // Without a theme, a typography at scale 1 is built once and used for every role.
  if (auto* t = theme::Theme::current()) return t->typography().font(role);
  static const theme::Typography base(1.0);
  return base.font(role);
}

QColor alpha(const QColor& color, int a) {
  QColor c = color;
  c.setAlpha(std::clamp(a, 0, 255));
  return c;
}

QColor stateLayer(const QColor& base, const QColor& on, bool hovered, bool pressed) {
  const double f = pressed ? 0.10 : hovered ? 0.08 : 0.0;
  if (f == 0.0) return base;
  // A transparent base has nothing to mix with, so the result is `on` at the state's share of full
  // alpha: pressed gives lround(25.5) = 26.
  if (base.alpha() == 0) return alpha(on, int(std::lround(255 * f)));
  auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
  return QColor(mix(base.red(), on.red()), mix(base.green(), on.green()), mix(base.blue(), on.blue()),
                base.alpha());
}

void paintShadow(QPainter& painter, const QRectF& rect, double radius, double elevation,
                 const QColor& shadow) {
  if (elevation <= 0 || rect.isEmpty()) return;
  // Ambient plus key light, approximated by one blurred copy moved down a little.
  const double blur = std::min(24.0, elevation * 1.1);
  const double dy = std::min(12.0, elevation * 0.6);
  const int pad = int(std::ceil(blur * 2));
  const QSize size(int(std::ceil(rect.width())) + 2 * pad, int(std::ceil(rect.height())) + 2 * pad);
  const QString key = QStringLiteral("%1x%2/%3/%4/%5")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(radius)
                          .arg(blur)
                          .arg(shadow.rgba());
  // The key leaves out the rectangle's position, so equal shapes anywhere share one image; the
  // cache owns inserted images and may drop old ones.
  static QCache<QString, QImage> cache(64);
  QImage* img = cache.object(key);
  if (!img) {
    QImage base(size, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::transparent);
    {
      QPainter p(&base);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      QColor c = shadow;
      c.setAlphaF(std::min(1.0, 0.28 * shadow.alphaF()));
      p.setBrush(c);
      p.drawRoundedRect(QRectF(pad, pad, rect.width(), rect.height()), radius, radius);
    }
    img = new QImage(gaussianBlur(base, blur / 2));
    cache.insert(key, img);
  }
  painter.drawImage(QPointF(rect.left() - pad, rect.top() - pad + dy), *img);
}

}  // namespace velmora::ui
