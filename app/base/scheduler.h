#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class QTimer;

// Every delay of the application (debounce, throttle, time limits) goes through a
// Scheduler so that tests can drive time by hand instead of waiting on the clock.
class Scheduler {
 public:
  using TimerId = std::uint64_t;
  using Duration = std::chrono::milliseconds;

  virtual ~Scheduler() = default;

  // Arms a one-shot timer; `fn` runs on the scheduler's thread when it expires.
  virtual TimerId start(Duration delay, std::function<void()> fn) = 0;
  // Cancelling an expired or unknown timer is harmless.
  virtual void cancel(TimerId id) = 0;
  virtual bool isActive(TimerId id) const = 0;
  // Monotonic time since an arbitrary origin.
  virtual Duration now() const = 0;

  // Awaitable pause: `co_await scheduler.sleep(500ms);`
  auto sleep(Duration delay) {
    struct Awaiter {
      Scheduler* scheduler;
      Duration delay;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        scheduler->start(delay, [h] { h.resume(); });
      }
      void await_resume() const noexcept {}
    };
    return Awaiter{this, delay};
  }

  // The process-wide scheduler: a QtScheduler unless a test installed another one.
  static Scheduler& instance();
  // Replaces the process-wide scheduler (not owned); nullptr restores the default.
  static void setInstance(Scheduler* scheduler);
};

// Production scheduler: a single-shot QTimer per armed timer, on the thread that uses the
// scheduler. Timers that fired or were cancelled are kept for the next ones: making and
// deleting one per timer posted a deferred deletion each time, an extra turn of the event
// loop for every timer of an idle program.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;
  TimerId start(Duration delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool isActive(TimerId id) const override;
  Duration now() const override;

 private:
  struct Armed {
    TimerId id = 0;
    std::function<void()> fn;
  };
  void fire(QTimer* timer);
  void park(QTimer* timer);

  TimerId next_ = 1;
  std::unordered_map<TimerId, QTimer*> timers_;
  std::unordered_map<QTimer*, Armed> armed_;
  std::vector<QTimer*> idle_;
  std::chrono::steady_clock::time_point origin_;
};

// Test scheduler: time moves only through advance(); due timers run in order of
// their due time (then of arming), each seeing now() equal to its due time.
class VirtualScheduler final : public Scheduler {
 public:
  TimerId start(Duration delay, std::function<void()> fn) override;
  void cancel(TimerId id) override;
  bool isActive(TimerId id) const override;
  Duration now() const override { return now_; }

  void advance(Duration by);
  void advanceTo(Duration at);
  std::size_t pending() const { return queue_.size(); }

 private:
  struct Key {
    Duration due;
    TimerId id;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  Duration now_{0};
  TimerId next_ = 1;
  std::map<Key, std::function<void()>> queue_;
  std::unordered_map<TimerId, Duration> dueOf_;
};

// Installs a VirtualScheduler as the process-wide one for the lifetime of the guard.
class ScopedVirtualTime {
 public:
  ScopedVirtualTime() { Scheduler::setInstance(&scheduler); }
  ~ScopedVirtualTime() { Scheduler::setInstance(nullptr); }
  ScopedVirtualTime(const ScopedVirtualTime&) = delete;
  ScopedVirtualTime& operator=(const ScopedVirtualTime&) = delete;
  VirtualScheduler scheduler;
};
