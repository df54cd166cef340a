/*
 * ScaleSlider is a horizontal QSlider that holds the text scale as thousandths, from kMin to kMax.
 * It draws its own track and handle and takes over pointer input, so a press or drag anywhere
 * jumps the value to the pointer. thumbX maps the value to a pixel position across the inset span,
 * setFromX maps back the other way, and paintEvent places everything from thumbX. setScale is the
 * way in for stored values and sends no signals. scalePercent turns a scale into the label text
 * shown next to the slider.
 */
#include "views/tools/scale_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "widgets/paint.h"

namespace velmora::views {

namespace {
// Height of the track bars, in pixels.
constexpr double kTrack = 16;
// Free space left on each side of the handle between the two track parts.
constexpr double kGap = 6;
constexpr double kInset = 8;  // the track's ends keep the thumb inside the widget
}  // namespace

QString scalePercent(double scale) {
  // Rounded as the decimal the user sees: 1.005 is a half and gives 101, although its nearest
  // double lies just below it. Hundred-thousandths are far finer than the slider's steps.
  const double percent = std::round(scale * 1e5) / 1e3;
  // lround sends halves away from zero: 1.4 gives 140.0 and "140%", and 1.005 gives 100.5 and then
  // "101%".
  return QString::number(std::lround(percent)) + QLatin1Char('%');
}

ScaleSlider::ScaleSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // One single step of 10 is 0.01 of scale; one page step of 100 is 0.1.
  setRange(kMin, kMax);
  setSingleStep(10);
  setPageStep(100);
  setFocusPolicy(Qt::StrongFocus);
  // With tracking on, mouseMoveEvent also runs with no button held; then it only repaints.
  setMouseTracking(true);
}

void ScaleSlider::setScale(double scale) {
  // Blocking signals keeps valueChanged handlers from running. A stored value set here therefore
  // is not written straight back. Out-of-range input is clamped first: 2.0 becomes 1400.
  const QSignalBlocker block(this);
  setValue(int(std::lround(std::clamp(scale, 0.8, 1.4) * 1000)));
  update();
}

double ScaleSlider::thumbX() const {
  const double span = width() - 2 * kInset;
  // Width 216 gives a span of 200, so value 1100 sits at 8 + 200 × 300 / 600 = 108.
  return kInset + span * (value() - kMin) / double(kMax - kMin);
}

void ScaleSlider::setFromX(double x) {
  // The floor of 1 avoids dividing by zero or by a negative span when the widget is 16 px wide or
  // less.
  const double span = std::max(1.0, width() - 2 * kInset);
  const double t = std::clamp((x - kInset) / span, 0.0, 1.0);
  // At width 216, x = 8 or less gives 800, x = 208 or more gives 1400, and x = 108 gives 1100.
  setValue(int(std::lround(kMin + t * (kMax - kMin))));
}

void ScaleSlider::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QSlider::wheelEvent(event);
}

void ScaleSlider::mousePressEvent(QMouseEvent* event) {
  // Presses with other buttons, or on a disabled slider, are dropped. QSlider's own press handling
  // never runs.
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  // Marking the slider as down also lets TextScaleFactorItem::refresh leave the value alone during
  // a drag.
  setSliderDown(true);
  setFromX(event->position().x());
  update();
}

void ScaleSlider::mouseMoveEvent(QMouseEvent* event) {
  if (isSliderDown()) setFromX(event->position().x());
  update();
}

void ScaleSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release that ends a drag started by a left press counts.
  if (event->button() != Qt::LeftButton || !isSliderDown()) return;
  setFromX(event->position().x());
  setSliderDown(false);
  update();
}

void ScaleSlider::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void ScaleSlider::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

void ScaleSlider::paintEvent(QPaintEvent*) {
  const auto s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double cy = height() / 2.0;
  const double x = thumbX();
  const bool active = isSliderDown() || hasFocus();
  const double thumbWidth = active ? 2 : 4;
  // An invalid secondaryContainer in the scheme falls back to secondary.
  const QColor inactive = s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary;
  // Gapped track: rounded outer ends, a gap on both sides of the thumb.
  const QRectF before(kInset, cy - kTrack / 2, std::max(0.0, x - kGap - kInset), kTrack);
  // At width 216 with the thumb at 108, the part before the thumb runs from 8 and is 94 wide, and
  // the part after it starts at 114 and is also 94 wide.
  const QRectF after(x + kGap, cy - kTrack / 2, std::max(0.0, width() - kInset - x - kGap), kTrack);
  if (before.width() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    // The corner radius is capped at half the width, so a very short part still draws as a pill
    // and the corners never overlap.
    p.drawRoundedRect(before, std::min(kTrack / 2, before.width() / 2), kTrack / 2);
  }
  if (after.width() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    p.drawRoundedRect(after, std::min(kTrack / 2, after.width() / 2), kTrack / 2);
  }
  // Overlay around the handle.
  const int overlay = active ? 26 : (m_hovered ? 20 : 0);
  if (overlay > 0) {
    p.setBrush(ui::alpha(s.primary, overlay));
    // The overlay is a circle of radius 20 centred on the handle.
    p.drawEllipse(QPointF(x, cy), 20, 20);
  }
  p.setBrush(s.primary);
  // The handle is 44 tall and centred vertically. Its corner radius is half its width, so it is
  // fully rounded.
  p.drawRoundedRect(QRectF(x - thumbWidth / 2, cy - 22, thumbWidth, 44), thumbWidth / 2, thumbWidth / 2);
}

}  // namespace velmora::views
