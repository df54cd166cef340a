#pragma once

// The application's mark on a rounded tile, at the top of the side bar.

#include <QWidget>

namespace velmora::ui {

class AppIcon : public QWidget {
  Q_OBJECT
 public:
  explicit AppIcon(QWidget* parent = nullptr);

  static constexpr int kImage = 34;
  static constexpr int kPadding = 8;
  static constexpr double kRadius = 14;

  // Paints the mark (without the tile) into rect.
  static void paintMark(QPainter& painter, const QRectF& rect);

  QSize sizeHint() const override { return {kImage + 2 * kPadding, kImage + 2 * kPadding}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora::ui
