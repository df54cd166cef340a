#pragma once

// The busy card of the narrow (mobile) layout: "Loading..." and the loading star on a card
// that slides in from the right while the application is busy, and out again after.

#include <QVariantAnimation>
#include <QWidget>

class QLabel;
class Store;

namespace velmora::ui {
class CommonCircleLoading;
}

namespace velmora::manager {

class LoadingIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingIndicator(const Store& store, QWidget* parent = nullptr);

  // Busy and in the mobile layout (where the card belongs).
  bool wanted() const;
  // The card is on screen (sliding or in place).
  bool isShown() const { return progress_ > 0 || target_; }
  // 0 (gone, one card width to the right) .. 1 (in place): the switch's value through
  // ease-in while the card comes and ease-out while it goes.
  double progress() const { return progress_; }
  // The switch's own value, linear in time: towards 1 while the card comes, towards 0 while
  // it goes.
  double value() const { return value_; }
  QVariantAnimation* animation() { return &slide_; }

  static constexpr int kHeight = 54;
  static constexpr int kSlideMs = 200;
  static constexpr double kRadius = 14;

  QSize sizeHint() const override;

 signals:
  void geometryWanted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void place();

  const Store& store_;
  QLabel* label_;
  ui::CommonCircleLoading* star_;
  QVariantAnimation slide_;
  double value_ = 0;
  double progress_ = 0;
  bool target_ = false;
  bool retargeting_ = false;
};

}  // namespace velmora::manager
