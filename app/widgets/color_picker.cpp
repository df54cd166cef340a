/*
 * A colour picker. ColorNotifier holds the chosen colour and signals only real changes.
 * PaletteGeometry derives, from a widget size, the hue ring around the edge and the
 * saturation-value square inside it. Palette keeps its own hue, saturation and value, changes them
 * on presses and drags, and writes the result back to the notifier with the old alpha kept. A drag
 * stays with the region it began in (square or ring) until release. The ring is drawn once into a
 * pixmap and reused until the size or pixel ratio changes.
 */
#include "widgets/color_picker.h"

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/scroll.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora::ui {

namespace {
// Converts degrees to radians.
constexpr double kDegree = std::numbers::pi / 180;

double clamp01(double v) {
  return std::max(0.0, std::min(v, 1.0));
}

// A 5-pixel black pen under a 3-pixel white one leaves a dark pixel on each side of a white ring,
// so the thumb shows on light and dark colours.
void ringThumb(QPainter& painter, QPointF at, double radius) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::black, 5));
  painter.drawEllipse(at, radius, radius);
  painter.setPen(QPen(Qt::white, 3));
  painter.drawEllipse(at, radius, radius);
}
}  // namespace

ColorNotifier::ColorNotifier(QColor value, QObject* parent) : QObject(parent), m_value(value.toRgb()) {}

void ColorNotifier::setValue(const QColor& value) {
  // Compares 32-bit ARGB values, so a colour given in another spec, such as HSV, with the same
  // 8-bit channels emits nothing.
  const QColor rgb = QColor::fromRgba(value.rgba());
  if (rgb.rgba() == m_value.rgba()) return;
  m_value = rgb;
  emit changed(m_value);
}

// The ring's inner radius is half the shorter side less trackWidth; the square is inscribed in a
// circle gap smaller than that, so half is its half-side.
PaletteGeometry::PaletteGeometry(QSizeF size)
    : centre(size.width() / 2, size.height() / 2),
      extent(std::min(size.width(), size.height())),
      trackRadius(extent / 2 - trackWidth),
      half((trackRadius - gap) / std::numbers::sqrt2) {}

QPointF PaletteGeometry::hueToVector(double hueDegrees, double radius) const {
  const double a = hueDegrees * kDegree;
  // Screen y points down, so angles grow clockwise from the right.
  return centre + QPointF(std::cos(a), std::sin(a)) * radius;
}

double PaletteGeometry::vectorToHue(QPointF p) {
  // atan2 gives −180 to 180; adding 360 and taking the remainder maps it to [0, 360), so straight
  // up (0, −1) gives 270.
  return std::fmod(std::atan2(p.y(), p.x()) / kDegree + 360, 360);
}

bool PaletteGeometry::inShade(QPointF p) const {
  // p is relative to the centre.
  return std::abs(p.x()) < half && std::abs(p.y()) < half;
}

bool PaletteGeometry::inTrack(QPointF p) const {
  const double r = std::hypot(p.x(), p.y());
  return trackRadius <= r && r <= trackRadius + trackWidth;
}

double PaletteGeometry::saturationAt(QPointF p) const {
  // Saturation runs from 0 at the left edge to 1 at the right, and is clamped so a drag past the
  // edge holds at the edge.
  return clamp01(p.x() * 0.5 / half + 0.5);
}
double PaletteGeometry::valueAt(QPointF p) const {
  // Value is 1 at the top and 0 at the bottom, and is clamped the same way.
  return clamp01(0.5 - p.y() * 0.5 / half);
}

QPointF PaletteGeometry::shadeThumb(double saturation, double value) const {
  // The inverse of saturationAt and valueAt.
  return centre + QPointF((saturation - 0.5) * half / 0.5, (0.5 - value) * half / 0.5);
}

Palette::Palette(ColorNotifier* controller, QWidget* parent) : QWidget(parent), m_controller(controller) {
  const QColor hsv = controller->value().toHsv();
  m_hue = std::max(0.0, double(hsv.hsvHueF())) * 360;  // greys have no hue (-1): start at red
  m_saturation = hsv.hsvSaturationF();
  m_value = hsv.valueF();
  setOwnsDrag(this);  // a drag picks along the palette
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(appLocalizations().palette());
  connect(controller, &ColorNotifier::changed, this, qOverload<>(&QWidget::update));
}

QColor Palette::value() const {
  return m_controller->value();
}

void Palette::onStart(QPointF pos) {
  const PaletteGeometry g(size());
  const QPointF p = pos - g.centre;
  // The region hit by the press sets the drag mode until release; a press outside both changes
  // nothing.
  m_inShade = g.inShade(p);
  m_inTrack = g.inTrack(p);
  if (m_inShade) {
    m_saturation = g.saturationAt(p);
    m_value = g.valueAt(p);
  } else if (m_inTrack) {
    m_hue = PaletteGeometry::vectorToHue(p);
  } else {
    m_inShade = m_inTrack = false;
    return;
  }
  handleChange();
}

void Palette::onUpdate(QPointF pos) {
  const PaletteGeometry g(size());
  const QPointF p = pos - g.centre;
  // The region is fixed for the whole drag: a shade drag that leaves the square clamps to its
  // edge, and a ring drag follows the angle wherever the pointer is.
  if (m_inShade) {
    m_inTrack = false;
    m_saturation = g.saturationAt(p);
    m_value = g.valueAt(p);
  } else if (m_inTrack) {
    m_inShade = false;
    m_hue = PaletteGeometry::vectorToHue(p);
  } else {
    return;
  }
  handleChange();
}

void Palette::handleChange() {
  QColor c = QColor::fromHsvF(float(m_hue / 360), float(m_saturation), float(m_value));
  // The palette edits only hue, saturation and value, so the current alpha is carried over.
  c.setAlpha(m_controller->value().alpha());
  m_controller->setValue(c);
}

void Palette::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  onStart(event->position());
}

void Palette::mouseMoveEvent(QMouseEvent* event) {
  // Moves are handled only while the left button is held.
  if (event->buttons() & Qt::LeftButton) onUpdate(event->position());
}

void Palette::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_inShade = m_inTrack = false;
}

void Palette::paintTrack(QPainter& painter, const PaletteGeometry& g) {
  const qreal dpr = devicePixelRatioF();
  // Rebuilt only when the widget size or device pixel ratio changes.
  if (m_track.size() != size() * dpr || m_track.devicePixelRatio() != dpr) {
    m_track = QPixmap(size() * dpr);
    m_track.setDevicePixelRatio(dpr);
    m_track.fill(Qt::transparent);
    QPainter p(&m_track);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen trackWidth wide, centred on a circle of this diameter, covers exactly the ring from
    // trackRadius to trackRadius + trackWidth.
    const double d = g.extent - PaletteGeometry::trackWidth;
    const QRectF box(g.centre.x() - d / 2, g.centre.y() - d / 2, d, d);
    // Each one-degree step strokes a 1.5-degree arc, so neighbours overlap and leave no seams.
    for (int i = 0; i < 360; ++i) {
      // Clockwise from (i - 0.5)° back to (i - 2)°; Qt's angles run the other way.
      QPainterPath arc;
      arc.arcMoveTo(box, -(i - 0.5));
      arc.arcTo(box, -(i - 0.5), 1.5);
      QPen pen(QColor::fromHsvF(float(i / 360.0), 1, 1), PaletteGeometry::trackWidth);
      pen.setCapStyle(Qt::FlatCap);
      p.strokePath(arc, pen);
    }
  }
  painter.drawPixmap(0, 0, m_track);
}

void Palette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const PaletteGeometry g(size());

  const QRectF square(g.centre.x() - g.half, g.centre.y() - g.half, 2 * g.half, 2 * g.half);
  QPainterPath shade;
  shade.addRoundedRect(square, PaletteGeometry::shadeRadius, PaletteGeometry::shadeRadius);
  // White to the full hue across, then transparent to black down: saturation grows to the right
  // and value falls downward, matching saturationAt and valueAt.
  QLinearGradient across(square.topLeft(), square.topRight());
  across.setColorAt(0, Qt::white);
  across.setColorAt(1, QColor::fromHsvF(float(m_hue / 360), 1, 1));
  painter.fillPath(shade, across);
  QLinearGradient down(square.topLeft(), square.bottomLeft());
  down.setColorAt(0, Qt::transparent);
  down.setColorAt(1, Qt::black);
  painter.fillPath(shade, down);

  ringThumb(painter, g.shadeThumb(m_saturation, m_value), 12);
  // The ring is drawn between the two thumbs, so the hue thumb (radius 14) lies over the ring and
  // the shade thumb (radius 12) under it.
  paintTrack(painter, g);
  ringThumb(painter, g.hueToVector(m_hue + 360, g.trackCentreRadius()), 14);

  if (showsFocusRing(this)) {
    const auto scheme = theme::colorScheme(this);
    painter.setPen(QPen(scheme.primary, 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-pixel circle drawn 1 pixel inside the outer edge, so the whole stroke stays inside.
    painter.drawEllipse(g.centre, g.extent / 2 - 1, g.extent / 2 - 1);
  }
}

}  // namespace velmora::ui
