#pragma once

// The public-address check shown by the dashboard's network detection tile:
// debounced, and a newer check cancels the lookup of the older one.

#include <qcoro/qcorotask.h>

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controller/timings.h"
#include "models/common.h"
#include "models/selector_state.h"

class Store;
class Scheduler;
class Debouncer;

namespace velmora::controller {

// Cancels a lookup in flight; the lookup registers how to abort its requests.
class LookupCancel {
 public:
  void cancel();
  bool isCancelled() const { return cancelled_; }
  // Runs at once when already cancelled.
  void onCancel(std::function<void()> fn);

 private:
  bool cancelled_ = false;
  std::vector<std::function<void()>> handlers_;
};

// The IP lookup: an IpInfo, none when no service answered; raises on error or cancel.
class IpLookup {
 public:
  virtual ~IpLookup() = default;
  virtual QCoro::Task<std::optional<IpInfo>> checkIp(std::shared_ptr<LookupCancel> cancel) = 0;
};

class DetectionState : public QObject {
  Q_OBJECT
 public:
  // Not owned. `scheduler`/`debouncer` nullptr: the process-wide ones.
  DetectionState(const Store& store, IpLookup& lookup, Scheduler* scheduler = nullptr,
                 Debouncer* debouncer = nullptr, ControllerTimings timings = {}, QObject* parent = nullptr);
  ~DetectionState() override;

  const NetworkDetectionState& detection() const { return detection_; }
  std::optional<bool> lastRunning() const { return lastRunning_; }

  // Checks 1.2 s after the last call.
  void startCheck();
  // At the return to the foreground: only when idle without an address.
  void tryStartCheck();

 signals:
  void detectionChanged(const NetworkDetectionState& state);

 private:
  QCoro::Task<void> check();
  void setDetection(NetworkDetectionState state);
  void cancelIdle();
  Scheduler& scheduler() const;
  Debouncer& debouncer() const;

  const Store& store_;
  IpLookup& lookup_;
  Scheduler* scheduler_;
  Debouncer* debouncer_;
  ControllerTimings timings_;
  std::optional<bool> lastRunning_;
  std::optional<std::uint64_t> idleTimer_;
  std::shared_ptr<LookupCancel> lookupCancel_;
  NetworkDetectionState detection_{true, std::nullopt};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora::controller
