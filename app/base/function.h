#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>

#include "base/scheduler.h"
#include "enum/enum.h"

inline constexpr std::chrono::milliseconds kDefaultDebounce{600};
inline constexpr std::chrono::milliseconds kDefaultThrottle{600};

// One pending one-shot timer per tag: a new call re-arms it, so a burst runs only the
// last call's function, `duration` after the last call. Arguments are bound into
// the function by the caller (a lambda capture), so the last call's arguments win.
class Debouncer {
 public:
  // `scheduler` nullptr: the process-wide scheduler at each call.
  explicit Debouncer(Scheduler* scheduler = nullptr) : scheduler_(scheduler) {}

  static Debouncer& instance();

  void call(FunctionTag tag, std::function<void()> fn, std::chrono::milliseconds duration = kDefaultDebounce);
  void cancel(FunctionTag tag);
  bool isPending(FunctionTag tag) const;

 private:
  struct Pending {
    Scheduler* scheduler;
    Scheduler::TimerId id;
  };
  Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::instance(); }

  Scheduler* scheduler_;
  std::map<FunctionTag, std::optional<Pending>> timers_;
};

// Per tag, lets one call through and refuses the others until `duration` has passed.
// With `fire` false the accepted function runs at the end of the interval, with
// `fire` true at once. call() returns true when the call was refused (throttled).
class Throttler {
 public:
  explicit Throttler(Scheduler* scheduler = nullptr) : scheduler_(scheduler) {}

  static Throttler& instance();

  bool call(FunctionTag tag, std::function<void()> fn, std::chrono::milliseconds duration = kDefaultThrottle,
            bool fire = false);
  // Opens the tag at once; a function still waiting for the end of its interval is dropped.
  void cancel(FunctionTag tag);
  bool isBlocking(FunctionTag tag) const;

 private:
  struct Pending {
    Scheduler* scheduler;
    Scheduler::TimerId id;
  };
  Scheduler& scheduler() const { return scheduler_ ? *scheduler_ : Scheduler::instance(); }

  Scheduler* scheduler_;
  std::map<FunctionTag, std::optional<Pending>> timers_;
};

// The process-wide instances.
inline Debouncer& debouncer() {
  return Debouncer::instance();
}
inline Throttler& throttler() {
  return Throttler::instance();
}
