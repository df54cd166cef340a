/*
 * Queues pushed engine events as runs and delivers them from a zero-delay single-shot timer, in
 * slices bounded by the slice budget. sendEvent and sendEvents append a run and arm the timer.
 * drain hands events out one at a time and re-arms the timer while runs remain. deliver takes each
 * event's record, or reads its data, and passes it to every listener through forEachListener.
 * Finished runs are freed only after the slice's onDelivered calls have returned.
 */
#include "core/event.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <algorithm>

#include "base/print.h"
#include "models/common.h"
#include "models/core.h"

namespace velmora::core {
namespace {

// A ReadError thrown here is caught in deliver, which drops the event with a warning.
QString textOf(const nlohmann::ordered_json& data, const char* what) {
  if (!data.is_string()) throw ReadError(std::string(what) + " event data is not a text");
  const auto& s = data.get_ref<const std::string&>();
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The record the reader thread made, or the data read now into `read`.
template <class T>
const T& recordOf(const CoreEvent& event, T& read) {
  // TrackerInfo records are held behind a shared_ptr to const, so they need a second dereference;
  // other record types sit in the variant by value.
  if constexpr (std::is_same_v<T, TrackerInfo>) {
    if (const auto* r = std::get_if<std::shared_ptr<const T>>(&event.record)) return **r;
  } else {
    if (const T* r = std::get_if<T>(&event.record)) return *r;
  }
  // With no record made on the reader thread, the data is parsed now into the caller's `read`, so
  // the reference lives only as long as that local.
  read = fromJson<T>(event.data);
  return read;
}

}  // namespace

CoreEventManager::CoreEventManager(QObject* parent) : QObject(parent) {
  m_drainTimer.setSingleShot(true);
  m_drainTimer.setInterval(0);
  connect(&m_drainTimer, &QTimer::timeout, this, &CoreEventManager::drain);
}

CoreEventManager& CoreEventManager::instance() {
  // Allocated once and never deleted, so the reference stays valid through program exit.
  static CoreEventManager* manager = new CoreEventManager();
  return *manager;
}

void CoreEventManager::sendEvent(CoreEvent event) {
  std::vector<CoreEvent> run;
  run.push_back(std::move(event));
  sendEvents(std::move(run));
}

void CoreEventManager::sendEvents(std::vector<CoreEvent> events) {
  if (events.empty()) return;
  // Counts events across all runs; drain subtracts one per delivered event, so queued() excludes
  // events already handed out.
  m_queued += events.size();
  m_queue.push_back(std::move(events));
  schedule();
}

void CoreEventManager::addListener(CoreEventListener* listener) {
  m_listeners.push_back(listener);
  // A changed generation ends any forEachListener pass in progress, since the indexes it walks may
  // have shifted.
  ++m_listenerGeneration;
}

void CoreEventManager::removeListener(CoreEventListener* listener) {
  auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (it == m_listeners.end()) return;
  m_listeners.erase(it);
  ++m_listenerGeneration;
}

void CoreEventManager::schedule() {
  // A timer that is already armed is left alone, so many sends in one turn lead to one drain.
  if (!m_drainTimer.isActive()) m_drainTimer.start();
}

// Each listener runs guarded: one failing handler does not keep the event from the others. A
// change of the listener list stops the pass there.
template <typename Call>
void CoreEventManager::forEachListener(Call&& call) {
  const std::uint64_t generation = m_listenerGeneration;
  // For example, if the listener at index 1 removes itself, the listeners after it miss this
  // event.
  for (std::size_t i = 0; i < m_listeners.size() && generation == m_listenerGeneration; ++i) {
    try {
      call(m_listeners[i]);
    } catch (const std::exception& e) {
      CommonPrint::instance().log(
          QStringLiteral("An engine event handler failed: ") + QString::fromUtf8(e.what()),
          LogLevel::warning);
    } catch (...) {
      CommonPrint::instance().log(QStringLiteral("An engine event handler failed"), LogLevel::warning);
    }
  }
}

void CoreEventManager::drain() {
  QElapsedTimer clock;
  clock.start();
  const qint64 budgetNs = std::chrono::duration_cast<std::chrono::nanoseconds>(m_budget).count();
  int sinceCheck = 0;
  bool delivered = false;
  std::vector<std::vector<CoreEvent>> done;  // freed once the slice is over
  while (!m_queue.empty()) {
    std::vector<CoreEvent>& run = m_queue.front();
    if (m_next < run.size()) {
      --m_queued;
      delivered = true;
      deliver(run[m_next++]);  // may queue more: the deque keeps `run` where it is
    }
    if (m_next == run.size()) {
      done.push_back(std::move(run));
      m_queue.pop_front();
      m_next = 0;
    }
    // The clock is read every fourth step only, so a slice can overrun its budget by up to three
    // deliveries.
    if (++sinceCheck >= 4) {
      sinceCheck = 0;
      if (clock.nsecsElapsed() >= budgetNs) break;
    }
  }
  if (delivered) {
    forEachListener([](CoreEventListener* l) { l->onDelivered(); });
  }
  // Runs are released after onDelivered, keeping records alive as the listener contract promises;
  // with no release set, `done` frees them on return.
  if (m_release)
    for (auto& run : done) m_release(std::move(run));
  if (!m_queue.empty()) schedule();
}

void CoreEventManager::deliver(const CoreEvent& event) {
  auto each = [&](auto&& call) { forEachListener(call); };
  try {
    switch (event.type) {
      case CoreEventType::log: {
        Log read;
        const Log& log = recordOf<Log>(event, read);
        each([&](CoreEventListener* l) { l->onLog(log); });
        break;
      }
      case CoreEventType::delay: {
        Delay read;
        const Delay& delay = recordOf<Delay>(event, read);
        each([&](CoreEventListener* l) { l->onDelay(delay); });
        break;
      }
      case CoreEventType::request: {
        TrackerInfo read;
        const TrackerInfo& info = recordOf<TrackerInfo>(event, read);
        each([&](CoreEventListener* l) { l->onRequest(info); });
        break;
      }
      case CoreEventType::loaded: {
        const QString name = textOf(event.data, "loaded");
        each([&](CoreEventListener* l) { l->onLoaded(name); });
        break;
      }
      case CoreEventType::crash: {
        const QString message = textOf(event.data, "crash");
        // A crash with serial 3 while the newest serial is 4 is superseded; serial 0 from the wire
        // never is.
        const bool superseded = event.connection != 0 && m_latest && m_latest() > event.connection;
        each([&](CoreEventListener* l) { l->onCrash(message, superseded); });
        break;
      }
    }
  } catch (const std::exception& e) {
    CommonPrint::instance().log(QStringLiteral("Dropped an engine event: ") + QString::fromUtf8(e.what()),
                                LogLevel::warning);
  }
}

}  // namespace velmora::core
