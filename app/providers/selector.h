#pragma once

// A derived value that drives work: recomputed when one of its slices changes,
// and its listeners are told (previous, next) only when the result changes.
// Changes are delivered in the order they happened, also when a listener changes
// the store again while being told (that change is queued behind the current one).

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/guarded.h"
#include "providers/store.h"

template <class T>
class Selector {
 public:
  using Compute = std::function<T(const Store&)>;
  using Listener = std::function<void(const std::optional<T>& previous, const T& next)>;

  Selector(const Store& store, Slices deps, Compute compute)
      : store_(store), compute_(std::move(compute)), value_(compute_(store)) {
    QObject::connect(&store, &Store::changed, &context_, [this, deps](Slice s) {
      if (deps.test(static_cast<std::size_t>(s))) recompute();
    });
  }
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;

  const T& value() const { return value_; }

  // The listener lives while `owner` does (nullptr: as long as the selector). With
  // `fireImmediately` it is also called now, with no previous value.
  void listen(QObject* owner, Listener listener, bool fireImmediately = false) {
    if (fireImmediately) listener(std::nullopt, value_);
    listeners_.push_back({QPointer<QObject>(owner), owner != nullptr, std::move(listener)});
  }

  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  struct Entry {
    QPointer<QObject> owner;
    bool owned;
    Listener fn;
  };

  void recompute() {
    T next = compute_(store_);
    if (next == value_) {
      // Equal, so nobody is told; the newer value is kept so that an older one it shares (the
      // store's previous groups, say) is let go.
      value_ = std::move(next);
      return;
    }
    T previous = std::exchange(value_, std::move(next));
    pending_.emplace_back(std::move(previous), value_);
    if (delivering_) return;
    delivering_ = true;
    while (!pending_.empty()) {
      auto [prev, cur] = std::move(pending_.front());
      pending_.pop_front();
      std::erase_if(listeners_, [](const Entry& e) { return e.owned && !e.owner; });
      const auto snapshot = listeners_;  // a listener may register another
      const std::optional<T> prevOpt(std::move(prev));
      for (const auto& e : snapshot) {
        if (e.owned && !e.owner) continue;
        // A failing listener is logged; the others, and later changes, still arrive.
        try {
          e.fn(prevOpt, cur);
        } catch (...) {
          logFailure(QStringLiteral("listener"), currentExceptionText());
        }
      }
    }
    delivering_ = false;
  }

  const Store& store_;
  Compute compute_;
  T value_;
  QObject context_;
  bool delivering_ = false;
  std::deque<std::pair<T, T>> pending_;
  std::vector<Entry> listeners_;
};
