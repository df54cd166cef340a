#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/reply_records.h"
#include "enum/enum.h"

struct Log;
struct Delay;
struct TrackerInfo;

namespace velmora::core {

// The consumer of pushed engine events; the data arrives already read into records, which stay
// in place until onDelivered has returned: a listener may keep their addresses until then.
class CoreEventListener {
 public:
  virtual ~CoreEventListener() = default;
  virtual void onLog(const Log& log) = 0;
  virtual void onDelay(const Delay& delay) = 0;
  virtual void onRequest(const TrackerInfo& request) = 0;
  virtual void onLoaded(const QString& providerName) = 0;
  // `superseded` is true when the crash reports the end of a connection that a newer engine
  // connection had already replaced: it must not tear down the newer link.
  virtual void onCrash(const QString& message, bool superseded) = 0;
  // The events of one slice have been handed out: what a listener gathered from them may go on
  // as one change.
  virtual void onDelivered() {}
};

struct CoreEvent {
  CoreEventType type = CoreEventType::crash;
  nlohmann::ordered_json data;
  std::uint64_t connection = 0;  // the link's connection serial for "socket done"; 0 from the wire
  EventRecord record;            // the data already read (reader thread); else `data` is read here
};

// Queues events and delivers them after the queuing code has returned, in order, to every
// listener in registration order. Delivery is sliced so a burst never holds the event loop for
// much longer than one frame.
class CoreEventManager : public QObject {
  Q_OBJECT
 public:
  explicit CoreEventManager(QObject* parent = nullptr);

  static CoreEventManager& instance();

  void sendEvent(CoreEvent event);
  // A run of events read together, queued as one: no event is moved again until it is freed.
  void sendEvents(std::vector<CoreEvent> events);
  void addListener(CoreEventListener* listener);
  void removeListener(CoreEventListener* listener);

  // Tells, at delivery time, which connection serial is the newest one attached.
  void setLatestConnection(std::function<std::uint64_t()> latest) { m_latest = std::move(latest); }
  void setSliceBudget(std::chrono::microseconds budget) { m_budget = budget; }
  // Where delivered events go to be freed, a run at a time; unset, they are freed at once.
  // Events read on another thread are best freed there: its allocator then reuses the memory
  // instead of both threads contending for it.
  void setRelease(std::function<void(std::vector<CoreEvent>&& spent)> release) {
    m_release = std::move(release);
  }

  // Events not yet handed out.
  std::size_t queued() const { return m_queued; }

 private:
  void schedule();
  void drain();
  void deliver(const CoreEvent& event);
  template <typename Call>
  void forEachListener(Call&& call);

  std::deque<std::vector<CoreEvent>> m_queue;  // runs; the front one is handed out from m_next on
  std::size_t m_next = 0;
  std::size_t m_queued = 0;
  std::vector<CoreEventListener*> m_listeners;
  std::function<std::uint64_t()> m_latest;
  std::function<void(std::vector<CoreEvent>&&)> m_release;
  std::chrono::microseconds m_budget{4000};
  QTimer m_drainTimer;  // zero-delay, so a burst is delivered in slices between other work
  std::uint64_t m_listenerGeneration = 0;
};

}  // namespace velmora::core
