#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/scheduler.h"

namespace velmora::core {

// A value that is set at most once and that any number of coroutines can await, each with an
// optional time limit. Waiters are resumed on a later event-loop turn, never from inside
// complete(), so the code that completes (a socket reader, say) is never re-entered.
template <class T>
class OneShot : public std::enable_shared_from_this<OneShot<T>> {
  struct Waiter {
    std::coroutine_handle<> handle;
    std::optional<T> result;
    bool fired = false;
    Scheduler::TimerId timer = 0;
  };

 public:
  static std::shared_ptr<OneShot> create() { return std::shared_ptr<OneShot>(new OneShot); }

  bool isDone() const { return m_value.has_value(); }
  const std::optional<T>& value() const { return m_value; }

  // First call wins; later calls are ignored and return false.
  bool complete(T v) {
    if (m_value) return false;
    m_value = std::move(v);
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto& w : waiters) fire(w, m_value);
    return true;
  }

  class Awaiter {
   public:
    Awaiter(std::shared_ptr<OneShot> owner, std::optional<std::chrono::milliseconds> limit)
        : m_owner(std::move(owner)), m_limit(limit) {}
    bool await_ready() const noexcept { return m_owner->isDone() || (m_limit && m_limit->count() <= 0); }
    void await_suspend(std::coroutine_handle<> h) {
      m_waiter = std::make_shared<Waiter>();
      m_waiter->handle = h;
      if (m_limit) {
        std::weak_ptr<OneShot> weakOwner = m_owner;
        std::weak_ptr<Waiter> weakWaiter = m_waiter;
        m_waiter->timer = Scheduler::instance().start(*m_limit, [weakOwner, weakWaiter] {
          auto w = weakWaiter.lock();
          if (!w || w->fired) return;
          w->timer = 0;
          if (auto o = weakOwner.lock()) std::erase(o->m_waiters, w);
          fire(w, std::nullopt);
        });
      }
      m_owner->m_waiters.push_back(m_waiter);
    }
    std::optional<T> await_resume() {
      if (m_waiter) return std::move(m_waiter->result);
      return m_owner->m_value;
    }

   private:
    std::shared_ptr<OneShot> m_owner;
    std::optional<std::chrono::milliseconds> m_limit;
    std::shared_ptr<Waiter> m_waiter;
  };

  // co_await gives the value, or nullopt when the limit passed first.
  Awaiter wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) {
    return Awaiter(this->shared_from_this(), limit);
  }

 private:
  OneShot() = default;

  static void fire(const std::shared_ptr<Waiter>& w, const std::optional<T>& value) {
    if (w->fired) return;
    w->fired = true;
    w->result = value;
    if (w->timer) Scheduler::instance().cancel(w->timer);
    w->timer = 0;
    auto h = w->handle;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }

  std::optional<T> m_value;
  std::vector<std::shared_ptr<Waiter>> m_waiters;
};

}  // namespace velmora::core
