#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/event.h"
#include "enum/enum.h"
#include "models/common.h"
#include "models/core.h"

struct ExternalProvider;
class Debouncer;

namespace velmora::core {

class CoreController;

// What the engine's events change in the application; the application core implements it.
class CoreEventTarget {
 public:
  virtual ~CoreEventTarget() = default;
  virtual void addLog(const Log& log) = 0;
  virtual void addRequest(const TrackerInfo& request) = 0;
  // The lines and requests of one slice of events, oldest first, as one change (one by one
  // unless overridden). The records are the events' own, valid during the call.
  virtual void addLogs(const std::vector<const Log*>& logs) {
    for (const Log* l : logs) addLog(*l);
  }
  virtual void addRequests(const std::vector<const TrackerInfo*>& requests) {
    for (const TrackerInfo* r : requests) addRequest(*r);
  }
  // Replaces the provider of the same name; nothing happens for an unknown name.
  virtual void setProvider(const ExternalProvider& provider) = 0;
  virtual void setDelay(const Delay& delay) = 0;
  // The delays of one burst of events, as one change (one by one unless overridden).
  virtual void setDelays(const std::vector<Delay>& delays) {
    for (const Delay& d : delays) setDelay(d);
  }
  virtual void updateGroupsDebounce() = 0;
  virtual CoreStatus coreStatus() const = 0;
  virtual void setCoreStatus(CoreStatus status) = 0;
  // True while the application itself stops or restarts the engine.
  virtual bool pendingCoreRestart() const = 0;
  virtual void setPendingCoreRestart(bool pending) = 0;
  // The window is shown and active.
  virtual bool isAppActive() const = 0;
  virtual void showNotice(const QString& text) = 0;
  // The engine's link ended without the application asking for it (`message`: the crash
  // event's text). By default the message is shown while the window is active.
  virtual void engineLost(const QString& message) {
    if (isAppActive()) showNotice(message);
  }
};

// Turns pushed engine events into changes of the application state, and keeps the engine's
// log stream in line with the in-app log setting (also across engine restarts).
class CoreEventHandler : public QObject, public CoreEventListener {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kReloadDelay{5000};

  // Registers with `events` at once; unregisters when destroyed. `debouncer` nullptr: the
  // process-wide one.
  CoreEventHandler(CoreEventTarget& target, CoreController& controller, CoreEventManager& events,
                   Debouncer* debouncer = nullptr, QObject* parent = nullptr);
  ~CoreEventHandler() override;

  // The in-app log setting: the first call and every change tell the engine to start or stop
  // sending log lines; every new engine connection is told again.
  void setOpenLogs(bool open);

  void onLog(const Log& log) override;
  void onDelay(const Delay& delay) override;
  void onRequest(const TrackerInfo& request) override;
  void onLoaded(const QString& providerName) override;
  void onCrash(const QString& message, bool superseded) override;
  void onDelivered() override;

 private:
  QCoro::Task<void> loadProvider(QString name);
  void flushDelays();
  QCoro::Task<void> handleCrash(QString message, bool superseded);
  void sendLogSwitch();
  Debouncer& debouncer() const;

  CoreEventTarget& m_target;
  CoreController& m_controller;
  CoreEventManager& m_events;
  Debouncer* m_debouncer;
  std::optional<bool> m_openLogs;
  // Delay results of the events delivered in this turn of the event loop, handed on together
  // once the turn's delivery is over: a delay test of thousands of proxies is a few changes.
  std::vector<Delay> m_delays;
  // Lines and requests of the slice being delivered (the events' own records), handed on when
  // it is over: the store copies only what it keeps of them.
  std::vector<const Log*> m_logs;
  std::vector<const TrackerInfo*> m_requests;
};

}  // namespace velmora::core
