#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/scheduler.h"

// A one-shot result slot that coroutines can wait on (`co_await completer`).
// It belongs to one thread; waiters resume synchronously when it completes.
// Copies share the slot.
template <class T>
class Completer {
  static_assert(!std::is_void_v<T>, "use Completer<std::monostate>");

 public:
  Completer() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->done; }

  // Completes with the value unless already completed (then it does nothing and
  // returns false). Never throws for a second completion.
  bool complete(T value) {
    if (state_->done) return false;
    state_->done = true;
    state_->value = std::move(value);
    resumeWaiters();
    return true;
  }

  bool completeError(std::exception_ptr error) {
    if (state_->done) return false;
    state_->done = true;
    state_->error = std::move(error);
    resumeWaiters();
    return true;
  }

  auto operator co_await() const {
    struct Awaiter {
      std::shared_ptr<State> state;
      bool await_ready() const noexcept { return state->done; }
      void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
      T await_resume() {
        if (state->error) std::rethrow_exception(state->error);
        return *state->value;
      }
    };
    return Awaiter{state_};
  }

 private:
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

  void resumeWaiters() {
    // Keep the state alive while waiters run; they may drop their copies.
    auto keep = state_;
    auto waiters = std::move(keep->waiters);
    keep->waiters.clear();
    for (auto h : waiters) h.resume();
  }

  std::shared_ptr<State> state_;
};

// Completes a pending reply with the value unless it is already completed.
template <class T>
void safeCompleter(Completer<T>& completer, T value) noexcept {
  try {
    completer.complete(std::move(value));
  } catch (...) {
  }
}

template <class T>
struct task_value;
template <class T>
struct task_value<QCoro::Task<T>> {
  using type = T;
};

// Runs `task` (a callable giving a QCoro::Task<R>) until `retryTest(result)` is
// false, at most three times back to back; after three results that all pass the
// test it throws "retry error". An error from the task or the test ends it at once.
template <class TaskFn, class Test>
auto retry(TaskFn task, Test retryTest)
    -> QCoro::Task<typename task_value<std::invoke_result_t<TaskFn&>>::type> {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto result = co_await task();
    if (!retryTest(result)) co_return result;
  }
  throw std::runtime_error("retry error");
}

inline constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::seconds(180);
inline constexpr std::chrono::milliseconds kTimeoutCleanupGrace{300};

// Waits for `operation` at most `limit` (180 s when absent). When the limit passes
// first, the result is onTimeout() (which may itself be a task); the operation is not
// stopped. `cleanup` runs exactly once, limit + 300 ms after the call, whatever the
// outcome: it is the place to drop what the operation left behind.
template <class T, class OnTimeout>
QCoro::Task<T> withTimeout(QCoro::Task<T> operation, std::optional<std::chrono::milliseconds> limit,
                           OnTimeout onTimeout, std::function<void()> cleanup = {},
                           Scheduler& scheduler = Scheduler::instance()) {
  const auto time = limit.value_or(kDefaultTimeLimit);
  scheduler.start(time + kTimeoutCleanupGrace, [cleanup = std::move(cleanup)] {
    if (cleanup) cleanup();
  });

  Completer<bool> first;  // true: the operation finished first
  auto result = std::make_shared<std::optional<T>>();
  auto error = std::make_shared<std::exception_ptr>();

  // Eagerly started watcher of the operation; it outlives this frame if need be.
  auto watch = [](QCoro::Task<T> op, Completer<bool> done, std::shared_ptr<std::optional<T>> out,
                  std::shared_ptr<std::exception_ptr> err) -> QCoro::Task<void> {
    try {
      out->emplace(co_await std::move(op));
    } catch (...) {
      *err = std::current_exception();
    }
    done.complete(true);
  }(std::move(operation), first, result, error);
  (void)watch;

  const auto timer = scheduler.start(time, [first]() mutable { first.complete(false); });

  const bool finished = co_await first;
  if (finished) {
    scheduler.cancel(timer);
    if (*error) std::rethrow_exception(*error);
    co_return std::move(**result);
  }
  using Produced = std::invoke_result_t<OnTimeout&>;
  if constexpr (std::is_same_v<Produced, QCoro::Task<T>>)
    co_return co_await onTimeout();
  else
    co_return onTimeout();
}
