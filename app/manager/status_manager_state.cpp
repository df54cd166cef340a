/*
 * Keeps a first-in, first-out queue of waiting notices and at most one shown notice. message
 * queues a notice; processQueue moves the front notice to the shown list and starts a Scheduler
 * timer of kDuration. removeMessage runs on timeout or cancel: it drops the timer and the notice,
 * emits shownChanged and pulls the next notice. showing_ keeps a second notice from being shown
 * alongside.
 */
#include "manager/status_manager_state.h"

#include <algorithm>

#include "base/ids.h"
#include "base/print.h"
#include "base/scheduler.h"

namespace velmora::manager {

StatusManagerState::StatusManagerState(Scheduler* scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {}

StatusManagerState::~StatusManagerState() {
  for (const auto& [id, timer] : timers_) scheduler().cancel(timer);
  timers_.clear();
  queue_.clear();
}

Scheduler& StatusManagerState::scheduler() const {
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}

void StatusManagerState::message(const QString& text, std::optional<MessageAction> action) {
  if (text.isEmpty()) return;
  CommonMessage m;
  m.id = Utils::uuidV4();
  m.text = text.toStdString();
  m.duration = kDuration;
  m.actionState = std::move(action);
  queue_.push_back(std::move(m));
  commonPrint().log(QStringLiteral("message: ") + text);
  processQueue();
}

void StatusManagerState::processQueue() {
  if (showing_ || queue_.empty()) return;
  showing_ = true;
  CommonMessage m = std::move(queue_.front());
  queue_.pop_front();
  const std::string id = m.id;
  const auto duration = m.duration;
  shown_.push_back(std::move(m));
  // The timer handle is kept under the notice id, so a swipe can cancel the timer before it fires.
  timers_[id] = scheduler().start(duration, [this, id] { removeMessage(id); });
  emit shownChanged();
}

void StatusManagerState::removeMessage(const std::string& id) {
  if (auto it = timers_.find(id); it != timers_.end()) {
    scheduler().cancel(it->second);
    timers_.erase(it);
  }
  std::erase_if(shown_, [&](const CommonMessage& m) { return m.id == id; });
  // Reset before processQueue so that the next waiting notice is shown at once.
  showing_ = false;
  emit shownChanged();
  processQueue();
}

void StatusManagerState::cancelMessage(const std::string& id) {
  std::erase_if(queue_, [&](const CommonMessage& m) { return m.id == id; });
  // Only a shown notice has a timer, so a notice that was only queued just leaves the queue with
  // no signal. A repeated cancel of the same id does nothing.
  if (timers_.count(id)) removeMessage(id);
}

}  // namespace velmora::manager
