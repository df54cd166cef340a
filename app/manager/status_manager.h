#pragma once

// The notice layer over the whole window: near the top, aligned to the right end, the shown
// notice and, below it, the busy card of the mobile layout. Only the cards take input; the
// rest of the window stays usable. A new notice fades through the old one; the notice area
// changes its height over 100 ms (clipping the card while it grows or shrinks).

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class Store;

namespace velmora::ui {
class FadeThroughBox;
}

namespace velmora::manager {

class LoadingIndicator;
class NoticeCard;
class StatusManagerState;

class StatusManager : public QWidget {
  Q_OBJECT
 public:
  // Covers `parent` and follows its size. Not owned: `state`, `store`.
  StatusManager(StatusManagerState& state, const Store& store, QWidget* parent);

  StatusManagerState& state() const { return state_; }
  // The notice now shown (the incoming one while a fade-through runs).
  NoticeCard* card() const;
  LoadingIndicator* loading() const { return loading_; }
  ui::FadeThroughBox* noticeBox() const { return box_; }
  // The clipping notice area, whose height follows the card over kHeightMs.
  QWidget* noticeArea() const { return area_; }
  QVariantAnimation* heightAnimation() { return &height_; }

  // Distance of the column from the top: the overlay offset plus 8.
  int columnTop() const;

  static constexpr int kSideMargin = 12;
  static constexpr int kLoadingMargin = 14;
  static constexpr int kShadowRoom = 12;
  static constexpr int kHeightMs = 100;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scheduleShow();
  void showCurrent();
  void relayout();

  StatusManagerState& state_;
  const Store& store_;
  QWidget* area_;
  ui::FadeThroughBox* box_;
  LoadingIndicator* loading_;
  QVariantAnimation height_;
  int areaHeight_ = 0;  // the height the area is animating to
  int boxHeight_ = 0;   // the card's height (kept while the last card leaves)
  bool showPending_ = false;
};

}  // namespace velmora::manager
