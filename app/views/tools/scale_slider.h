#pragma once

// The text-scale slider: continuous from 0.8 to 1.4 (held as thousandths), a 16 px gapped track
// (primary before the thumb, secondary container after it), a 4 × 44 handle (2 wide while
// focused or pressed), and a primary overlay of 10 % while dragged or focused, 8 % while hovered.

#include <QSlider>

namespace velmora::views {

class ScaleSlider : public QSlider {
  Q_OBJECT
 public:
  static constexpr int kMin = 800;
  static constexpr int kMax = 1400;

  explicit ScaleSlider(QWidget* parent = nullptr);

  double scale() const { return value() / 1000.0; }
  void setScale(double scale);

  QSize sizeHint() const override { return {200, 48}; }
  QSize minimumSizeHint() const override { return {80, 48}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Only a focused slider takes the wheel; otherwise the page under the pointer scrolls.
  void wheelEvent(QWheelEvent* event) override;

 private:
  double thumbX() const;
  void setFromX(double x);

  bool m_hovered = false;
};

// "140%": the scale in per cent, to the nearest whole number (halves away from zero).
QString scalePercent(double scale);

}  // namespace velmora::views
