#pragma once

// Connects the engine's pushed events and the store's engine-facing values to the
// application: log lines, delays, requests and providers go into the store; a
// crash turns the link status to disconnected; a new setup fingerprint applies the
// profile again; changed live options reach the engine; the in-app log switch
// starts or stops the engine's log stream.

#include <QObject>
#include <functional>
#include <memory>

#include "core/event_handler.h"
#include "providers/global_state.h"

namespace velmora::controller {

class AppController;

class EngineBridge : public QObject, public core::CoreEventTarget {
  Q_OBJECT
 public:
  // The controller is looked up through GlobalState at every event (it may be replaced).
  // `isAppActive` none: the application's state decides (active window).
  EngineBridge(GlobalState& global, core::CoreController& core, core::CoreEventManager& events,
               Debouncer* debouncer = nullptr, std::function<bool()> isAppActive = {},
               QObject* parent = nullptr);
  ~EngineBridge() override;

  core::CoreEventHandler& handler() { return *handler_; }

  void addLog(const Log& log) override;
  void addRequest(const TrackerInfo& request) override;
  void addLogs(const std::vector<const Log*>& logs) override;
  void addRequests(const std::vector<const TrackerInfo*>& requests) override;
  void setProvider(const ExternalProvider& provider) override;
  void setDelay(const Delay& delay) override;
  void setDelays(const std::vector<Delay>& delays) override;
  void updateGroupsDebounce() override;
  CoreStatus coreStatus() const override;
  void setCoreStatus(CoreStatus status) override;
  bool pendingCoreRestart() const override;
  void setPendingCoreRestart(bool pending) override;
  bool isAppActive() const override;
  void showNotice(const QString& text) override;
  // Told in words, logged with the engine's text, and the proxy is stopped: nothing listens
  // on its port any more. The next start brings up a new engine.
  void engineLost(const QString& message) override;

 private:
  AppController* controller() const;

  GlobalState& global_;
  std::function<bool()> isAppActive_;
  std::unique_ptr<core::CoreEventHandler> handler_;
};

}  // namespace velmora::controller
