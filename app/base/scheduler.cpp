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
  for (auto& [timer, armed] : armed_) delete timer;
  for (QTimer* timer : idle_) delete timer;
}

namespace {
// Kept beyond this many, idle timers are deleted: a burst of timers leaves no pile behind.
constexpr std::size_t kIdleKept = 16;
}  // namespace

Scheduler::TimerId QtScheduler::start(Duration delay, std::function<void()> fn) {
  const TimerId id = next_++;
  QTimer* timer = nullptr;
  if (!idle_.empty()) {
    timer = idle_.back();
    idle_.pop_back();
  } else {
    timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer] { fire(timer); });
  }
  timers_.emplace(id, timer);
  armed_.insert_or_assign(timer, Armed{id, std::move(fn)});
  timer->start(std::max<Duration::rep>(0, delay.count()));
  return id;
}

void QtScheduler::fire(QTimer* timer) {
  auto it = armed_.find(timer);
  if (it == armed_.end()) return;
  const std::function<void()> fn = std::move(it->second.fn);
  timers_.erase(it->second.id);
  armed_.erase(it);
  // Parked before the callback runs: a callback that arms a timer may get this one back.
  park(timer);
  // A timer callback is an event-loop boundary: nothing may escape from it.
  runGuarded(QStringLiteral("timer"), fn);
}

void QtScheduler::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  QTimer* timer = it->second;
  timers_.erase(it);
  armed_.erase(timer);
  timer->stop();
  park(timer);
}

void QtScheduler::park(QTimer* timer) {
  if (idle_.size() < kIdleKept)
    idle_.push_back(timer);
  else
    timer->deleteLater();  // it may be the one sending its signal now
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
