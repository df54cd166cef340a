/*
 * Takes pictures of widgets, blurs images with a separable Gaussian and draws pixmaps turned and
 * scaled about a rectangle's centre. The blur works in premultiplied ARGB: it may halve the image
 * several times so the kernel stays short, runs one normalised kernel along rows into a temporary
 * image and then along columns, and scales the result back to the source size. Edge samples come
 * from a mirrored index table built once per pass.
 */
#include "widgets/snapshot.h"

#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::ui {

QPixmap snapshot(QWidget* widget) {
  // A null widget gives a null pixmap.
  if (!widget) return {};
  widget->ensurePolished();
  if (QLayout* layout = widget->layout()) layout->activate();
  return widget->grab();
}

namespace {

// Reflects i into 0..n-1 without repeating the edge sample, with period 2n-2: for n = 4 the period
// is 6, so i = -1 gives 1 and i = 4 gives 6 - 4 = 2. With n = 1 the period would be 0, hence the
// early return.
int mirror(int i, int n) {
  if (n == 1) return 0;
  const int period = 2 * n - 2;
  i = std::abs(i) % period;
  return i < n ? i : period - i;
}

// One pass of a separable kernel along rows (horizontal) or columns.
void blurPass(const QImage& src, QImage& dst, const std::vector<float>& kernel, bool horizontal) {
  const int w = src.width(), h = src.height();
  const int radius = int(kernel.size() / 2);
  const int length = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  // The table reaches radius entries past both ends, so the inner loop reads neighbours by lookup
  // alone; the kernel is expected to have odd length, radius = (size - 1) / 2.
  std::vector<int> index(length + 2 * radius);
  for (int i = -radius; i < length + radius; ++i) index[i + radius] = mirror(i, length);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < length; ++i) {
      // Accumulated as alpha, red, green, blue; the image is premultiplied, so weighting the
      // colour channels directly does not darken edges against transparency.
      float acc[4] = {0, 0, 0, 0};
      for (int k = -radius; k <= radius; ++k) {
        const int j = index[i + k + radius];
        const QRgb px = horizontal ? reinterpret_cast<const QRgb*>(src.constScanLine(line))[j]
                                   : reinterpret_cast<const QRgb*>(src.constScanLine(j))[line];
        const float f = kernel[k + radius];
        acc[0] += f * qAlpha(px);
        acc[1] += f * qRed(px);
        acc[2] += f * qGreen(px);
        acc[3] += f * qBlue(px);
      }
      // The +0.5 rounds each sum to the nearest integer; qRgba takes the channels in a different
      // order from acc.
      const QRgb out = qRgba(int(acc[1] + 0.5f), int(acc[2] + 0.5f), int(acc[3] + 0.5f), int(acc[0] + 0.5f));
      if (horizontal)
        reinterpret_cast<QRgb*>(dst.scanLine(line))[i] = out;
      else
        reinterpret_cast<QRgb*>(dst.scanLine(i))[line] = out;
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  // A null image or a sigma of zero or less is returned unchanged.
  if (image.isNull() || sigma <= 0) return image;
  QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double dpr = src.devicePixelRatio();
  // Sigma is in logical pixels, so it is turned into device pixels: sigma 5 at ratio 2 is 10.
  double pixelSigma = sigma * dpr;
  // Blurring a half-size copy with half the sigma looks the same and costs a quarter.
  double reduce = 1.0;
  // Halves while the reduced sigma exceeds 3 and the halved copy stays at least 8 px each way:
  // sigma 10 on 400x300 goes 10 → 5 → 2.5, so reduce = 4 and a 100x75 copy is blurred.
  while (pixelSigma / reduce > 3.0 && src.width() / (reduce * 2) >= 8 && src.height() / (reduce * 2) >= 8)
    reduce *= 2;
  QImage work =
      reduce > 1 ? src.scaled(std::max(1, int(src.width() / reduce)), std::max(1, int(src.height() / reduce)),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 : src;
  const double s = pixelSigma / reduce;
  // Three sigmas each side, at least 1: s = 2.5 gives radius 8, a 17-tap kernel.
  const int radius = std::max(1, int(std::ceil(3 * s)));
  std::vector<float> kernel(2 * radius + 1);
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = float(std::exp(-(i * i) / (2 * s * s)));
  // Normalised to sum 1 so flat areas keep their value.
  for (float& f : kernel) f /= sum;
  QImage tmp(work.size(), work.format());
  QImage out(work.size(), work.format());
  blurPass(work, tmp, kernel, true);
  blurPass(tmp, out, kernel, false);
  if (reduce > 1) out = out.scaled(src.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The ratio is set on the result so it keeps the source's logical size.
  out.setDevicePixelRatio(dpr);
  return out;
}

void drawTransformed(QPainter& painter, const QPixmap& pixmap, const QRectF& target, double opacity,
                     double scale, double turns) {
  // Opacity above 1 is capped, and the result multiplies the painter's current opacity.
  if (pixmap.isNull() || opacity <= 0) return;
  painter.save();
  painter.setOpacity(std::min(1.0, opacity) * painter.opacity());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF c = target.center();
  // Translating to the centre, turning, scaling and translating back pivots both on target's
  // centre; turns are whole revolutions, so 0.25 turns 90 degrees.
  painter.translate(c);
  if (turns != 0) painter.rotate(turns * 360.0);
  painter.scale(scale, scale);
  painter.translate(-c);
  painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), pixmap.size()));
  painter.restore();
}

}  // namespace velmora::ui
