/*
 * Keeps one optional Pending (scheduler and timer id) per tag: cancel() empties it, and the
 * timer's callback erases it. Debouncer::call cancels and re-arms, so calls at t=0 and t=300 ms
 * with 600 ms run only the second function, at t=900 ms. Throttler::call refuses while the tag's
 * entry holds a value. Every function runs through runGuarded under a title such as "debounce
 * <tag>".
 */
#include "base/function.h"

#include "base/guarded.h"

namespace {
QString tagTitle(const char* kind, FunctionTag tag) {
  return QString::fromLatin1(kind) + QLatin1Char(' ') + QString::fromUtf8(std::string(enumName(tag)));
}
}  // namespace

Debouncer& Debouncer::instance() {
  static Debouncer debouncer;
  return debouncer;
}

void Debouncer::call(FunctionTag tag, std::function<void()> fn, std::chrono::milliseconds duration) {
  cancel(tag);
  auto& s = scheduler();
  // The callbacks capture this, so the object must outlive its timers; the process-wide instances
  // are function statics.
  const auto id = s.start(duration, [this, tag, fn = std::move(fn)] {
    cancel(tag);
    timers_.erase(tag);
    // The debouncer is an event-loop boundary: a failing function is logged.
    runGuarded(tagTitle("debounce", tag), fn);
  });
  timers_[tag] = Pending{&s, id};
}

void Debouncer::cancel(FunctionTag tag) {
  auto it = timers_.find(tag);
  if (it == timers_.end() || !it->second) return;
  it->second->scheduler->cancel(it->second->id);
  it->second.reset();
}

bool Debouncer::isPending(FunctionTag tag) const {
  auto it = timers_.find(tag);
  // Unlike Throttler::isBlocking, this also asks the scheduler whether the timer is still active.
  return it != timers_.end() && it->second && it->second->scheduler->isActive(it->second->id);
}

Throttler& Throttler::instance() {
  static Throttler throttler;
  return throttler;
}

bool Throttler::call(FunctionTag tag, std::function<void()> fn, std::chrono::milliseconds duration,
                     bool fire) {
  // An entry that cancel() has emptied no longer blocks; only one holding a value refuses the
  // call.
  if (auto it = timers_.find(tag); it != timers_.end() && it->second) return true;
  auto& s = scheduler();
  Scheduler::TimerId id = 0;
  if (fire) {
    // The slot is claimed before the function runs, so a re-entrant call is refused.
    timers_[tag] = Pending{&s, 0};
    runGuarded(tagTitle("throttle", tag), fn);
    // In this mode the timer only reopens the tag; the function has already run.
    id = s.start(duration, [this, tag] {
      cancel(tag);
      timers_.erase(tag);
    });
  } else {
    // The tag stays closed until the delayed function has finished.
    id = s.start(duration, [this, tag, fn = std::move(fn)] {
      runGuarded(tagTitle("throttle", tag), fn);
      cancel(tag);
      timers_.erase(tag);
    });
  }
  timers_[tag] = Pending{&s, id};
  return false;
}

void Throttler::cancel(FunctionTag tag) {
  auto it = timers_.find(tag);
  if (it == timers_.end() || !it->second) return;
  it->second->scheduler->cancel(it->second->id);
  it->second.reset();
}

bool Throttler::isBlocking(FunctionTag tag) const {
  auto it = timers_.find(tag);
  return it != timers_.end() && it->second.has_value();
}
