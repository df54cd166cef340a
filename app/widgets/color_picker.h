#pragma once

// A free colour picker: a hue ring around a saturation/value square, edited by pointer. The
// chosen colour goes into a ColorNotifier that the owner holds and listens to.

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QWidget>

namespace velmora::ui {

// A colour value that notifies its listeners when it really changes (compared as 8-bit ARGB).
class ColorNotifier : public QObject {
  Q_OBJECT
 public:
  explicit ColorNotifier(QColor value = Qt::black, QObject* parent = nullptr);
  QColor value() const { return m_value; }
  void setValue(const QColor& value);

 signals:
  void changed(const QColor& value);

 private:
  QColor m_value;
};

// The picker's geometry for a box of w × h. Angles run clockwise on screen from the positive
// x axis, in degrees, like the hue.
struct PaletteGeometry {
  static constexpr double trackWidth = 20;
  static constexpr double gap = 8;
  static constexpr double shadeRadius = 4;

  explicit PaletteGeometry(QSizeF size);
  QPointF centre;
  double extent = 0;       // min(w, h)
  double trackRadius = 0;  // inner radius of the ring
  double half = 0;         // half side of the square

  double trackCentreRadius() const { return extent / 2 - trackWidth / 2; }
  QPointF hueToVector(double hueDegrees, double radius) const;
  static double vectorToHue(QPointF p);
  bool inShade(QPointF fromCentre) const;
  bool inTrack(QPointF fromCentre) const;
  // Saturation and value at a point (from the centre), each clamped to 0..1.
  double saturationAt(QPointF fromCentre) const;
  double valueAt(QPointF fromCentre) const;
  QPointF shadeThumb(double saturation, double value) const;
};

class Palette : public QWidget {
  Q_OBJECT
 public:
  explicit Palette(ColorNotifier* controller, QWidget* parent = nullptr);

  double colorHue() const { return m_hue; }
  double colorSaturation() const { return m_saturation; }
  double colorValue() const { return m_value; }
  QColor value() const;

  QSize sizeHint() const override { return {250, 250}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onStart(QPointF pos);
  void onUpdate(QPointF pos);
  void handleChange();
  void paintTrack(QPainter& painter, const PaletteGeometry& g);

  ColorNotifier* m_controller;
  double m_hue = 0;
  double m_saturation = 0;
  double m_value = 0;
  bool m_inShade = false;
  bool m_inTrack = false;
  // The ring never changes with the colour: drawn once per size and pixel ratio.
  QPixmap m_track;
};

}  // namespace velmora::ui
