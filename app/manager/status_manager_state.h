#pragma once

// The queue of transient notices: one notice is shown at a time for 3 s, the next waiting
// one follows at once when it ends or is swiped away. Time runs through the Scheduler.

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/widget.h"

class Scheduler;

namespace velmora::manager {

class StatusManagerState : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDuration{3000};

  // `scheduler` nullptr: the process-wide one.
  explicit StatusManagerState(Scheduler* scheduler = nullptr, QObject* parent = nullptr);
  ~StatusManagerState() override;

  // Queues a notice (an empty text is dropped: an empty card tells nothing) and logs it.
  void message(const QString& text, std::optional<MessageAction> action = std::nullopt);
  // The user swiped the notice away: it leaves the queue, and when shown, the screen.
  void cancelMessage(const std::string& id);

  // At most one message.
  const std::vector<CommonMessage>& shown() const { return shown_; }
  std::size_t waiting() const { return queue_.size(); }
  bool isShowing() const { return showing_; }

 signals:
  void shownChanged();

 private:
  void processQueue();
  void removeMessage(const std::string& id);
  Scheduler& scheduler() const;

  Scheduler* scheduler_;
  std::vector<CommonMessage> shown_;
  std::deque<CommonMessage> queue_;
  std::map<std::string, std::uint64_t> timers_;
  bool showing_ = false;
};

}  // namespace velmora::manager
