/*
 * Follows the store for a view: a Watcher parented to the view listens to changed, and each
 * matching slice schedules at most one refresh per event-loop turn through a zero-delay timer.
 */
#include "providers/watch.h"

#include <QObject>
#include <QTimer>

#include "base/guarded.h"

namespace {
class Watcher final : public QObject {
 public:
  Watcher(QObject* view, std::function<void()> refresh) : QObject(view), refresh_(std::move(refresh)) {}

  void mark() {
    // A refresh is already queued, so later changes in the same turn fold into it.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      runGuarded(QStringLiteral("refresh"), refresh_);
    });
  }

 private:
  std::function<void()> refresh_;
  bool pending_ = false;
};
}  // namespace

void watch(QObject* view, const Store& store, Slices deps, std::function<void()> refresh) {
  auto* watcher = new Watcher(view, std::move(refresh));
  QObject::connect(&store, &Store::changed, watcher, [watcher, deps](Slice s) {
    if (deps.test(static_cast<std::size_t>(s))) watcher->mark();
  });
}
