#include "core/event_handler.h"

#include <QMetaObject>
#include <QPointer>

#include "base/function.h"
#include "base/guarded.h"
#include "core/core_controller.h"

namespace velmora::core {

CoreEventHandler::CoreEventHandler(CoreEventTarget& target, CoreController& controller,
                                   CoreEventManager& events, Debouncer* debouncer, QObject* parent)
    : QObject(parent), m_target(target), m_controller(controller), m_events(events), m_debouncer(debouncer) {
  m_events.addListener(this);
  // A restarted engine knows nothing of the setting: tell every new connection.
  connect(&controller.service(), &CoreService::connectionAttached, this, [this] {
    if (m_openLogs) sendLogSwitch();
  });
}

CoreEventHandler::~CoreEventHandler() {
  m_events.removeListener(this);
}

Debouncer& CoreEventHandler::debouncer() const {
  return m_debouncer ? *m_debouncer : Debouncer::instance();
}

void CoreEventHandler::setOpenLogs(bool open) {
  if (m_openLogs == open) return;
  m_openLogs = open;
  // Without a connection the next one is told when it comes (connectionAttached); a request
  // queued now would reach it as well, a second time.
  if (m_controller.isCompleted()) sendLogSwitch();
}

void CoreEventHandler::sendLogSwitch() {
  if (*m_openLogs)
    m_controller.startLog();
  else
    m_controller.stopLog();
}

void CoreEventHandler::onLog(const Log& log) {
  m_logs.push_back(&log);
  if (log.logLevel == LogLevel::error) m_target.showNotice(QString::fromStdString(log.payload));
}

void CoreEventHandler::onDelivered() {
  // Cleared even when a handler fails: the records go once this returns.
  struct Clear {
    CoreEventHandler* self;
    ~Clear() {
      self->m_logs.clear();
      self->m_requests.clear();
    }
  } clear{this};
  if (!m_logs.empty()) m_target.addLogs(m_logs);
  if (!m_requests.empty()) m_target.addRequests(m_requests);
}

void CoreEventHandler::onDelay(const Delay& delay) {
  if (m_delays.empty()) {
    QPointer<CoreEventHandler> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) self->flushDelays();
        },
        Qt::QueuedConnection);
  }
  m_delays.push_back(delay);
}

void CoreEventHandler::flushDelays() {
  if (m_delays.empty()) return;
  const std::vector<Delay> batch = std::exchange(m_delays, {});
  m_target.setDelays(batch);
  // The timer may outlive this handler (the debouncer is shared).
  debouncer().call(
      FunctionTag::updateDelay,
      [self = QPointer<CoreEventHandler>(this)] {
        if (self) self->m_target.updateGroupsDebounce();
      },
      kReloadDelay);
}

void CoreEventHandler::onRequest(const TrackerInfo& request) {
  m_requests.push_back(&request);
}

void CoreEventHandler::onLoaded(const QString& providerName) {
  detach(loadProvider(providerName), QStringLiteral("loaded provider ") + providerName);
}

QCoro::Task<void> CoreEventHandler::loadProvider(QString name) {
  // A failure ends this handler before the reload; the next "loaded" event tries again. The
  // handler may be gone when the answer comes.
  QPointer<CoreEventHandler> self(this);
  auto asking = m_controller.getExternalProvider(name);
  const auto provider = co_await std::move(asking);
  if (!self) co_return;
  if (provider) m_target.setProvider(*provider);
  debouncer().call(
      FunctionTag::loadedProvider,
      [self] {
        if (self) self->m_target.updateGroupsDebounce();
      },
      kReloadDelay);
}

void CoreEventHandler::onCrash(const QString& message, bool superseded) {
  detach(handleCrash(message, superseded), QStringLiteral("engine crash"));
}

QCoro::Task<void> CoreEventHandler::handleCrash(QString message, bool superseded) {
  const bool restarting = m_target.pendingCoreRestart();
  m_target.setPendingCoreRestart(false);
  // The end of a connection that a newer engine already replaced says nothing about the
  // current link: no notice, no tear-down.
  if (superseded) co_return;
  if (!restarting) m_target.engineLost(message);
  if (m_target.coreStatus() == CoreStatus::connected) {
    m_target.setCoreStatus(CoreStatus::disconnected);
    co_await m_controller.shutdown();
  }
}

}  // namespace velmora::core
