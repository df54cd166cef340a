#pragma once

// Greys out a disabled control: while on, the child is drawn through a colour matrix that sets
// each of R, G and B to 0.2126 R + 0.7152 G + 0.0722 B + 30 (at most 255), alpha unchanged.
// Switching it keeps the same child widget, so its state stays.

#include <QGraphicsEffect>
#include <QImage>
#include <QWidget>

namespace velmora::ui {

// One pixel through the matrix (non-premultiplied ARGB).
QRgb disabledMaskPixel(QRgb pixel);
// The picture through the matrix; the result is non-premultiplied ARGB32.
QImage applyDisabledMask(const QImage& image);

class DisabledMaskEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  using QGraphicsEffect::QGraphicsEffect;

 protected:
  void draw(QPainter* painter) override;
};

class DisabledMask : public QWidget {
  Q_OBJECT
 public:
  explicit DisabledMask(QWidget* child, bool disabled = false, QWidget* parent = nullptr);

  void setDisabledLook(bool disabled);
  bool isDisabledLook() const { return m_effect->isEnabled(); }
  QWidget* child() const { return m_child; }

 private:
  QWidget* m_child;
  DisabledMaskEffect* m_effect;
};

}  // namespace velmora::ui
