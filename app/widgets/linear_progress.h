#pragma once

// A thin indeterminate progress bar, horizontal or vertical: a segment of the primary colour
// that runs along a track while shown. It stands still when motion is off.

#include <QVariantAnimation>
#include <QWidget>

namespace velmora::ui {

class LinearProgress : public QWidget {
  Q_OBJECT
 public:
  explicit LinearProgress(Qt::Orientation orientation, QWidget* parent = nullptr);

  static constexpr int kThickness = 4;
  static constexpr int kCycleMs = 1500;
  QVariantAnimation* animation() { return &run_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  Qt::Orientation orientation_;
  QVariantAnimation run_;
};

}  // namespace velmora::ui
