/*
 * Greys a picture pixel by pixel on a non-premultiplied ARGB32 copy. DisabledMaskEffect runs the
 * widget's rendered pixmap through that copy, and DisabledMask wraps a child in a layout with no
 * margins, so turning the effect on or off only changes how the child is drawn. Example: pure red
 * (255, 0, 0) gives 0.2126 × 255 + 30 ≈ 84.2, so (84, 84, 84); white gives 285, which is capped to
 * 255.
 */
#include "widgets/disabled_mask.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velmora::ui {

QRgb disabledMaskPixel(QRgb pixel) {
  const double grey = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel) + 30;
  const int v = std::min(255, int(grey));
  return qRgba(v, v, v, qAlpha(pixel));
}

QImage applyDisabledMask(const QImage& image) {
  // The conversion turns premultiplied or other formats into plain ARGB32, so the per-pixel
  // formula sees straight colour values.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) line[x] = disabledMaskPixel(line[x]);
  }
  return out;
}

void DisabledMaskEffect::draw(QPainter* painter) {
  QPoint offset;
  // NoPad takes just the source's own area; offset is where that area must be drawn back.
  const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  QImage grey = applyDisabledMask(source.toImage());
  // Keeping the source's device pixel ratio makes a high-DPI grab draw at its logical size instead
  // of at a larger size.
  grey.setDevicePixelRatio(source.devicePixelRatio());
  painter->drawImage(offset, grey);
}

DisabledMask::DisabledMask(QWidget* child, bool disabled, QWidget* parent) : QWidget(parent), m_child(child) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(child);
  m_effect = new DisabledMaskEffect(this);
  m_effect->setEnabled(disabled);
  setGraphicsEffect(m_effect);
}

void DisabledMask::setDisabledLook(bool disabled) {
  m_effect->setEnabled(disabled);
  // The effect is switched rather than the child replaced, so the child keeps its state; update()
  // repaints with the new look.
  update();
}

}  // namespace velmora::ui
