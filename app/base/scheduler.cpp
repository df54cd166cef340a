#include "base/scheduler.h"

#include <QTimer>

#include "base/guarded.h"

namespace {
Scheduler* g_override = nullptr;
}

Scheduler& Scheduler::instance() {
  if (g_override) return *g_override;
  static QtScheduler production;
  return production;
}

void Scheduler::setInstance(Scheduler* scheduler) {
  g_override = scheduler;
}

QtScheduler::QtScheduler() : origin_(std::chrono::steady_clock::now()) {}

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : timers_) delete timer;
}

Scheduler::TimerId QtScheduler::start(Duration delay, std::function<void()> fn) {
  const TimerId id = next_++;
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timers_.emplace(id, timer);
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, fn = std::move(fn)] {
    if (auto it = timers_.find(id); it != timers_.end()) {
      it->second->deleteLater();
      timers_.erase(it);
    }
    // A timer callback is an event-loop boundary: nothing may escape from it.
    runGuarded(QStringLiteral("timer"), fn);
  });
  timer->start(std::max<Duration::rep>(0, delay.count()));
  return id;
}

void QtScheduler::cancel(TimerId id) {
  if (auto it = timers_.find(id); it != timers_.end()) {
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  }
}

bool QtScheduler::isActive(TimerId id) const {
  return timers_.count(id) != 0;
}

Scheduler::Duration QtScheduler::now() const {
  return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - origin_);
}

Scheduler::TimerId VirtualScheduler::start(Duration delay, std::function<void()> fn) {
  const TimerId id = next_++;
  const Duration due = now_ + std::max(delay, Duration{0});
  queue_.emplace(Key{due, id}, std::move(fn));
  dueOf_.emplace(id, due);
  return id;
}

void VirtualScheduler::cancel(TimerId id) {
  if (auto it = dueOf_.find(id); it != dueOf_.end()) {
    queue_.erase(Key{it->second, id});
    dueOf_.erase(it);
  }
}

bool VirtualScheduler::isActive(TimerId id) const {
  return dueOf_.count(id) != 0;
}

void VirtualScheduler::advance(Duration by) {
  advanceTo(now_ + by);
}

void VirtualScheduler::advanceTo(Duration at) {
  // Callbacks may arm or cancel timers; take one due entry at a time.
  while (!queue_.empty() && queue_.begin()->first.due <= at) {
    auto node = queue_.extract(queue_.begin());
    dueOf_.erase(node.key().id);
    now_ = node.key().due;
    runGuarded(QStringLiteral("timer"), node.mapped());
  }
  if (at > now_) now_ = at;
}
