/*
 * Runs the debounced public-address check and publishes its state through detectionChanged.
 * startCheck reaches check() through the debouncer. check() marks the state loading, cancels the
 * previous lookup's LookupCancel and awaits the IpLookup with a new one. Only the check whose
 * LookupCancel is still current may publish. An empty answer turns into "not loading, no address"
 * only after a scheduler timer, which a later check cancels. The shared alive_ flag lets a
 * coroutine resumed after destruction return without touching members.
 */
#include "controller/detection_state.h"

#include "base/function.h"
#include "base/guarded.h"
#include "base/scheduler.h"
#include "providers/store.h"

namespace velmora::controller {

void LookupCancel::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // The handlers are moved out before they run, so a handler that calls onCancel runs its function
  // at once (cancelled_ is already true) and does not grow the vector being iterated.
  auto handlers = std::move(handlers_);
  handlers_.clear();
  for (auto& fn : handlers) runGuarded(QStringLiteral("lookupCancel"), fn);
}

void LookupCancel::onCancel(std::function<void()> fn) {
  if (cancelled_) {
    runGuarded(QStringLiteral("lookupCancel"), fn);
    return;
  }
  handlers_.push_back(std::move(fn));
}

DetectionState::DetectionState(const Store& store, IpLookup& lookup, Scheduler* scheduler,
                               Debouncer* debouncer, ControllerTimings timings, QObject* parent)
    : QObject(parent),
      store_(store),
      lookup_(lookup),
      scheduler_(scheduler),
      debouncer_(debouncer),
      timings_(timings) {}

Scheduler& DetectionState::scheduler() const {
  return scheduler_ ? *scheduler_ : Scheduler::instance();
}
Debouncer& DetectionState::debouncer() const {
  return debouncer_ ? *debouncer_ : Debouncer::instance();
}

// The flag is cleared first, so a check() suspended on its lookup returns when it resumes; the
// cancel then ends that lookup.
DetectionState::~DetectionState() {
  *alive_ = false;
  debouncer().cancel(FunctionTag::checkIp);
  cancelIdle();
  if (lookupCancel_) lookupCancel_->cancel();
}

void DetectionState::startCheck() {
  debouncer().call(
      FunctionTag::checkIp, [this] { detach(check(), QStringLiteral("checkIp")); }, timings_.checkIpDebounce);
}

void DetectionState::tryStartCheck() {
  // A failed check leaves isLoading true, so this call does not retry it.
  if (!detection_.isLoading && !detection_.ipInfo) startCheck();
}

void DetectionState::setDetection(NetworkDetectionState state) {
  if (state == detection_) return;
  detection_ = std::move(state);
  emit detectionChanged(detection_);
}

void DetectionState::cancelIdle() {
  if (idleTimer_) scheduler().cancel(*idleTimer_);
  idleTimer_.reset();
}

QCoro::Task<void> DetectionState::check() {
  if (!store_.app().isInit) co_return;
  const bool running = store_.app().runTime.has_value();
  // The shortcut applies only when the previous check also saw the proxy stopped; lastRunning_ is
  // unset before the first check, so that check always looks up.
  if (lastRunning_ == false && !running && detection_.ipInfo) co_return;  // nothing changed while stopped
  cancelIdle();
  setDetection({true, std::nullopt});
  lastRunning_ = running;
  if (lookupCancel_) lookupCancel_->cancel();
  auto cancel = std::make_shared<LookupCancel>();
  lookupCancel_ = cancel;
  auto alive = alive_;

  std::optional<IpInfo> info;
  bool failed = false;
  try {
    info = co_await lookup_.checkIp(cancel);
  } catch (...) {
    failed = true;
  }
  if (!*alive) co_return;
  // A newer check owns the tile now (this lookup was cancelled by it).
  if (cancel->isCancelled() || lookupCancel_ != cancel) {
    if (lookupCancel_ == cancel) setDetection({true, std::nullopt});
    co_return;
  }
  if (failed) {
    setDetection({true, std::nullopt});
  } else if (info) {
    setDetection({false, std::move(info)});
  } else {
    cancelIdle();
    // With the default timings, an empty answer shows "no address" 300 ms later; a check started
    // meanwhile cancels the timer and the state stays loading.
    idleTimer_ = scheduler().start(timings_.checkIpIdle, [this] {
      idleTimer_.reset();
      setDetection({false, std::nullopt});
    });
  }
}

}  // namespace velmora::controller
