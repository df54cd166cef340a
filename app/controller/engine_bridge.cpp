/*
 * Adapts engine events to the application. The CoreEventHandler built in the constructor calls
 * back into this object as its target. Each callback either writes to the store held by
 * GlobalState or forwards to the current AppController. Delay updates go to the controller when
 * one exists and straight to the store otherwise. Three selector listeners connect store changes
 * back to the engine: needSetup reapplies the profile, updateParams schedules a debounced config
 * update, and openLogs toggles the handler's log stream.
 */
#include "controller/engine_bridge.h"

#include <QGuiApplication>

#include "base/print.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"

namespace velmora::controller {

EngineBridge::EngineBridge(GlobalState& global, core::CoreController& core, core::CoreEventManager& events,
                           Debouncer* debouncer, std::function<bool()> isAppActive, QObject* parent)
    : QObject(parent), global_(global), isAppActive_(std::move(isAppActive)) {
  // handler_ is set before the openLogs listener, which dereferences it, is registered.
  handler_ = std::make_unique<core::CoreEventHandler>(*this, core, events, debouncer);
  auto& selectors = global_.selectors();
  selectors.needSetup.listen(this, [this](const auto&, const auto&) {
    // controller() is read at each event, so without a registered controller these listeners do
    // nothing.
    if (auto* c = controller()) c->handleChangeProfile();
  });
  selectors.updateParams.listen(this, [this](const auto&, const auto&) {
    if (auto* c = controller()) c->updateClashConfigDebounce();
  });
  selectors.openLogs.listen(
      this, [this](const auto&, bool open) { handler_->setOpenLogs(open); }, true);
}

EngineBridge::~EngineBridge() = default;

AppController* EngineBridge::controller() const {
  return global_.appController<AppController>();
}

void EngineBridge::addLog(const Log& log) {
  global_.store().addLog(log);
}
void EngineBridge::addRequest(const TrackerInfo& request) {
  global_.store().addRequest(request);
}
void EngineBridge::addLogs(const std::vector<const Log*>& logs) {
  global_.store().addLogs(logs);
}
void EngineBridge::addRequests(const std::vector<const TrackerInfo*>& requests) {
  global_.store().addRequests(requests);
}
void EngineBridge::setProvider(const ExternalProvider& provider) {
  global_.store().setProvider(provider);
}
void EngineBridge::setDelay(const Delay& delay) {
  // Without a controller the delay still reaches the store, so results that arrive before one is
  // registered are kept.
  if (auto* c = controller())
    c->setDelay(delay);
  else
    global_.store().setDelay(delay);
}
void EngineBridge::setDelays(const std::vector<Delay>& delays) {
  if (auto* c = controller())
    c->setDelays(delays);
  else
    global_.store().setDelays(delays);
}
void EngineBridge::updateGroupsDebounce() {
  if (auto* c = controller()) c->updateGroupsDebounce();
}
CoreStatus EngineBridge::coreStatus() const {
  return global_.store().app().coreStatus;
}
void EngineBridge::setCoreStatus(CoreStatus status) {
  global_.store().set<Slice::CoreStatus>(status);
}
bool EngineBridge::pendingCoreRestart() const {
  return global_.pendingCoreRestart;
}
void EngineBridge::setPendingCoreRestart(bool pending) {
  global_.pendingCoreRestart = pending;
}
bool EngineBridge::isAppActive() const {
  // An injected predicate takes precedence. Otherwise only a QGuiApplication in
  // Qt::ApplicationActive counts, so a plain QCoreApplication always reads as inactive.
  if (isAppActive_) return isAppActive_();
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::applicationState() == Qt::ApplicationActive;
}
void EngineBridge::showNotice(const QString& text) {
  global_.showNotifier(text);
}
void EngineBridge::engineLost(const QString& message) {
  commonPrint().log(QStringLiteral("The engine stopped: ") + message, LogLevel::warning);
  // An engine that goes while it is being connected is the start's failure, which the start
  // reports: one failure, one notice.
  if (coreStatus() == CoreStatus::connecting) return;
  // The notice depends on the application being active; the controller's handleEngineLost runs
  // either way when a controller exists.
  if (isAppActive()) showNotice(appLocalizations().coreStopped());
  if (auto* c = controller()) c->handleEngineLost();
}

}  // namespace velmora::controller
