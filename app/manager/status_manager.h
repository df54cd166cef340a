#pragma once

// The notice layer over the whole window: near the top, aligned to the right end, the shown
// notice and, below it, the busy card of the mobile layout. Only the cards take input; the
// rest of the window stays usable.

#include <QPointer>
#include <QWidget>

class Store;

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
  NoticeCard* card() const { return card_; }
  LoadingIndicator* loading() const { return loading_; }

  // Distance of the column from the top: the overlay offset plus 8.
  int columnTop() const;

  static constexpr int kSideMargin = 12;
  static constexpr int kLoadingMargin = 14;
  static constexpr int kShadowRoom = 12;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showCurrent();
  void relayout();

  StatusManagerState& state_;
  const Store& store_;
  QPointer<NoticeCard> card_;
  LoadingIndicator* loading_;
};

}  // namespace velmora::manager
