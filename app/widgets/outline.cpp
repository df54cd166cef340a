/*
 * Draws rounded-rectangle outlines and chooses focus ring colours. roundedRectPath traces the
 * outline clockwise from the top edge, with each radius clamped to between zero and half the
 * shorter side. paintFocusRing strokes that path just inside rect. ringColorOn compares ring and
 * fill by the contrast of their relative luminances.
 */
#include "widgets/outline.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

QPainterPath roundedRectPath(const QRectF& r, double top, double bottom) {
  // Clamping stops opposite arcs from overlapping: a 40 × 20 rect asked for a radius of 16 gets
  // 10. Negative radii become 0.
  const double limit = std::min(r.width(), r.height()) / 2;
  const double t = std::max(0.0, std::min(top, limit));
  const double b = std::max(0.0, std::min(bottom, limit));
  QPainterPath path;
  path.moveTo(r.left() + t, r.top());
  path.lineTo(r.right() - t, r.top());
  if (t > 0) path.arcTo(QRectF(r.right() - 2 * t, r.top(), 2 * t, 2 * t), 90, -90);
  path.lineTo(r.right(), r.bottom() - b);
  if (b > 0) path.arcTo(QRectF(r.right() - 2 * b, r.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
  path.lineTo(r.left() + b, r.bottom());
  if (b > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
  path.lineTo(r.left(), r.top() + t);
  if (t > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * t, 2 * t), 180, -90);
  path.closeSubpath();
  return path;
}

void paintFocusRing(QPainter& p, const QRectF& rect, double top, double bottom, const QColor& color) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(color, 2));
  // The 2 px pen is centred on the path, so an outline moved 1 px in with radii 1 smaller places
  // the stroke inside rect, following its corners.
  const QRectF r = rect.adjusted(1, 1, -1, -1);
  p.drawPath(roundedRectPath(r, std::max(0.0, top - 1), std::max(0.0, bottom - 1)));
  p.restore();
}

namespace {

double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QColor ringColorOn(const QColor& fill, const QColor& ring, const QColor& onFill) {
  // Contrast runs from 1 to 21. A ring the same colour as the fill gives 1, so onFill is used.
  return contrast(fill, ring) >= 3.0 ? ring : onFill;
}

}  // namespace velmora::ui
