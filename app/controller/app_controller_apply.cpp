#include <stdexcept>

#include "base/function.h"
#include "base/future.h"
#include "base/memory.h"
#include "base/scheduler.h"
#include "controller/app_controller.h"
#include "core/core_controller.h"
#include "providers/selectors.h"

namespace velmora::controller {

void AppController::debounced(FunctionTag tag, std::function<QCoro::Task<void>()> work,
                              const QString& title) {
  debouncer().call(
      tag,
      [alive = alive_, work = std::move(work), title] {
        if (*alive) detach(work(), title);
      },
      d_.timings.debounce);
}

void AppController::applyProfileDebounce(bool silence) {
  debounced(
      FunctionTag::applyProfile, [this, silence] { return applyProfile(silence); },
      QStringLiteral("applyProfile"));
}

void AppController::addCheckIpNumDebounce() {
  debouncer().call(
      FunctionTag::addCheckIpNum,
      [this, alive = alive_] {
        if (*alive) store().addCheckIpNum();
      },
      d_.timings.debounce);
}

void AppController::updateGroupsDebounce() {
  debounced(
      FunctionTag::updateGroups, [this] { return updateGroups(); }, QStringLiteral("updateGroups"));
}

void AppController::updateClashConfigDebounce() {
  debounced(
      FunctionTag::updateClashConfig, [this] { return updateClashConfig(); },
      QStringLiteral("updateClashConfig"));
}

void AppController::setupClashConfigDebounce() {
  debounced(
      FunctionTag::setupClashConfig, [this] { return setupClashConfig(); },
      QStringLiteral("setupClashConfig"));
}

QCoro::Task<void> AppController::applyProfile(bool silence) {
  auto alive = alive_;
  if (silence) {
    // A silent apply shows no busy indicator, but a failed setup still becomes a notice
    // (its runner is silent); anything else it raises reaches the caller.
    co_await applyProfileInner(true);
  } else {
    auto run =
        safeRunVoid([this] { return applyProfileInner(false); }, SafeRunOptions{std::nullopt, true, true});
    co_await std::move(run);
  }
  if (!*alive) co_return;
  addCheckIpNumDebounce();
  // Building and merging the configuration leaves much freed memory behind.
  releaseFreedMemoryInBackground();
}

QCoro::Task<void> AppController::applyProfileInner(bool silence) {
  auto alive = alive_;
  co_await setupClashConfig(!silence);
  if (!*alive) co_return;
  co_await updateGroups();
  if (!*alive) co_return;
  co_await updateProviders();
}

QCoro::Task<void> AppController::setupClashConfig(bool needLoading) {
  auto run = safeRunVoid([this] { return setupClashConfigInner(); },
                         SafeRunOptions{std::nullopt, needLoading, true});
  co_await std::move(run);
}

QCoro::Task<void> AppController::setupClashConfigInner() {
  auto queue = setupQueue_;
  auto alive = alive_;
  const std::uint64_t ticket = ++queue->requested;
  const auto profile = sel::currentProfile(store());
  if (profile) {
    // A subscription whose file went missing is fetched again before it is set up.
    auto checking = d_.checkAndUpdate
                        ? d_.checkAndUpdate(*profile)
                        : profiles::ProfileExtension::checkAndUpdate(*profile, profileServices());
    co_await std::move(checking);
    if (!*alive) co_return;
  }
  ClashConfig options = d_.global.config().patchClashConfig;
  const Result<bool> admin = co_await requestAdmin(options.tun.enable);
  if (!*alive || admin.type == ResultType::error) co_return;
  // One setup at a time, so a slow older one can never finish last and leave the engine on a
  // profile the user has left; a request still waiting when a newer one comes is dropped.
  while (queue->running) {
    auto running = queue->running;
    co_await running->wait();
  }
  if (!*alive || ticket != queue->requested) co_return;
  queue->running = core::OneShot<bool>::create();
  struct Release {
    std::shared_ptr<SetupQueue> queue;
    ~Release() {
      if (auto running = std::exchange(queue->running, nullptr)) running->complete(true);
    }
  } release{queue};
  // The options (mode, TUN, ports, log level...) changed while a (possibly slow) setup was
  // built go into another one at once: the one that ends last would otherwise leave its older
  // options in the engine and in config.yaml, over the options update sent meanwhile.
  for (;;) {
    const ClashConfig chosen = d_.global.config().patchClashConfig;
    options = chosen;
    options.tun.enable = store().app().realTunEnable;
    const auto current = sel::currentProfile(store());
    const std::string id = current ? current->id : std::string();
    SetupState state = sel::setupState(store(), id);
    d_.global.lastSetupState = state;
    // The choices go out as they are when the request is sent, not as they were when the
    // (possibly slow) build began.
    OrderedMap<std::string, std::string> atBuild =
        current ? current->selectedMap : OrderedMap<std::string, std::string>{};
    builder::SelectionSource selection = [this, alive, id,
                                          atBuild]() -> OrderedMap<std::string, std::string> {
      if (*alive) {
        for (const Profile& p : d_.global.config().profiles)
          if (p.id == id) return p.selectedMap;
      }
      return atBuild;
    };
    QString error;
    try {
      auto setup =
          builder::setupConfig(d_.core, d_.global.config(), options, state, d_.env, {}, std::move(selection));
      error = co_await std::move(setup);
    } catch (...) {
      error = currentExceptionText();
      if (error.isEmpty()) error = QStringLiteral("setup failed");
    }
    if (!*alive) co_return;
    if (!error.isEmpty()) {
      // The engine does not hold this setup: forget it so that the next start tries again.
      d_.global.lastSetupState.reset();
      setupGeoXUrl_.reset();
      throw std::runtime_error(error.toStdString());
    }
    setupGeoXUrl_ = options.geoXUrl;
    // A newer request carries the latest options itself.
    if (ticket != queue->requested) co_return;
    if (d_.global.config().patchClashConfig == chosen && store().app().realTunEnable == options.tun.enable)
      co_return;
    commonPrint().log(
        QStringLiteral("setupClashConfig===> the options changed during the setup; set up again"));
  }
}

QCoro::Task<void> AppController::updateGroups() {
  commonPrint().log(QStringLiteral("updateGroups"));
  auto alive = alive_;
  try {
    const auto& setting = d_.global.config().appSetting;
    const QString testUrl = QString::fromStdString(setting.testUrl);
    const core::CoreController::DelayMap delays = store().app().delayMap;
    const auto profile = sel::currentProfile(store());
    const core::CoreController::SelectedMap selection =
        profile ? profile->selectedMap : core::CoreController::SelectedMap{};
    const ProxiesSortType sortType = d_.global.config().proxiesStyle.sortType;
    auto fetch = [&]() { return d_.core.getProxiesGroups(testUrl, delays, selection, sortType); };
    // No further attempt once the controller is gone: the next one would reach a dead engine link.
    auto again = [alive](const std::vector<Group>& list) { return *alive && list.empty(); };
    auto attempts = retry(std::move(fetch), std::move(again));
    auto groups = co_await std::move(attempts);
    if (*alive) store().set<Slice::Groups>(std::move(groups));
  } catch (...) {
    if (*alive) store().set<Slice::Groups>({});
  }
}

QCoro::Task<void> AppController::updateProviders() {
  auto alive = alive_;
  std::vector<ExternalProvider> providers = co_await d_.core.getExternalProviders();
  if (*alive) store().set<Slice::Providers>(std::move(providers));
}

QCoro::Task<void> AppController::updateClashConfig() {
  auto run =
      safeRunVoid([this] { return updateClashConfigInner(); }, SafeRunOptions{std::nullopt, true, true});
  co_await std::move(run);
}

QCoro::Task<void> AppController::updateClashConfigInner() {
  auto alive = alive_;
  UpdateParams params = sel::updateParams(store());
  const Result<bool> admin = co_await requestAdmin(params.tun.enable);
  if (!*alive || admin.type == ResultType::error) co_return;
  params.tun.enable = store().app().realTunEnable;
  const QString answer = co_await d_.core.updateConfig(params);
  if (!answer.isEmpty()) throw std::runtime_error(answer.toStdString());
}

void AppController::handleChangeProfile() {
  store().set<Slice::DelayDataSource>({});
  // Before start-up has initialised the engine a setup would be refused: start-up applies then.
  if (store().app().isInit) {
    detach(applyProfile(false), QStringLiteral("applyProfile"));
  } else {
    applyAfterInit_ = true;
  }
  store().set<Slice::Logs>(makeFixedList<Log>(500));
  store().set<Slice::Requests>(makeFixedList<TrackerInfo>(500));
}

void AppController::checkNeedSetup() {
  if (!d_.loop.isStart()) return;
  const auto id = d_.global.config().currentProfileId.value_or(std::string());
  if (builder::getSetupState(d_.global.config(), id).needSetup(d_.global.lastSetupState))
    setupClashConfigDebounce();
}

// ---- choices ----

void AppController::changeProxyDebounce(const std::string& groupName, const std::string& proxyName) {
  if (auto it = proxyTimers_.find(groupName); it != proxyTimers_.end()) scheduler().cancel(it->second);
  proxyTimers_[groupName] =
      scheduler().start(d_.timings.debounce, [this, alive = alive_, groupName, proxyName] {
        if (!*alive) return;
        proxyTimers_.erase(groupName);
        auto run = [](AppController* self, std::shared_ptr<bool> alive, std::string group,
                      std::string proxy) -> QCoro::Task<void> {
          co_await self->changeProxy(std::move(group), std::move(proxy));
          if (*alive) self->updateGroupsDebounce();
        };
        detach(run(this, alive, groupName, proxyName), QStringLiteral("changeProxy"));
      });
}

QCoro::Task<void> AppController::changeProxy(std::string groupName, std::string proxyName) {
  ChangeProxyParams params;
  params.groupName = groupName;
  params.proxyName = proxyName;
  auto alive = alive_;
  // An engine still loading a setup would take the pick against the configuration it is
  // leaving, and the load would then undo it: the pick goes once the setup has ended. The
  // choice is in the selection map already, so a setup that follows carries it too.
  auto queue = setupQueue_;
  while (queue->running) {
    auto running = queue->running;
    co_await running->wait();
    if (!*alive) co_return;
  }
  const QString answer = co_await d_.core.changeProxy(params);
  if (!*alive) co_return;
  if (!answer.isEmpty()) commonPrint().log(QStringLiteral("changeProxy===> ") + answer, LogLevel::warning);
  if (d_.global.config().appSetting.closeConnections) d_.core.closeConnections();
  addCheckIpNumDebounce();
}

void AppController::updateCurrentSelectedMap(const std::string& groupName, const std::string& proxyName) {
  const auto profile = sel::currentProfile(store());
  if (!profile) return;
  if (const std::string* held = profile->selectedMap.find(groupName); held && *held == proxyName) return;
  Profile next = *profile;
  next.selectedMap.set(groupName, proxyName);
  store().setProfile(std::move(next));
}

void AppController::updateCurrentGroupName(const std::string& groupName) {
  const auto profile = sel::currentProfile(store());
  if (!profile || profile->currentGroupName == groupName) return;
  Profile next = *profile;
  next.currentGroupName = groupName;
  store().setProfile(std::move(next));
}

void AppController::updateCurrentUnfoldSet(OrderedSet<std::string> unfoldSet) {
  const auto profile = sel::currentProfile(store());
  if (!profile) return;
  Profile next = *profile;
  next.unfoldSet = std::move(unfoldSet);
  store().setProfile(std::move(next));
}

void AppController::changeMode(Mode mode) {
  store().updatePatchClashConfig([mode](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig next = c;
    next.mode = mode;
    return next;
  });
  if (mode == Mode::global) updateCurrentGroupName("GLOBAL");
  addCheckIpNumDebounce();
}

void AppController::updateMode() {
  store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig next = c;
    switch (c.mode) {
      case Mode::rule:
        next.mode = Mode::global;
        break;
      case Mode::global:
        next.mode = Mode::direct;
        break;
      case Mode::direct:
        next.mode = Mode::rule;
        break;
    }
    return next;
  });
}

void AppController::setDelay(const Delay& delay) {
  store().setDelay(delay);
}
void AppController::setDelays(const std::vector<Delay>& delays) {
  store().setDelays(delays);
}
void AppController::addSortNum() {
  store().addSortNum();
}
void AppController::setProvider(const ExternalProvider& provider) {
  store().setProvider(provider);
}

std::string AppController::getRealTestUrl(const std::optional<std::string>& url) const {
  return sel::getRealTestUrl(d_.global.store(), url);
}
ShownGroups AppController::getCurrentGroups() const {
  return sel::currentGroupsState(d_.global.store()).value;
}
std::optional<std::string> AppController::getCurrentGroupName() const {
  const auto profile = sel::currentProfile(d_.global.store());
  return profile ? profile->currentGroupName : std::nullopt;
}
std::optional<std::string> AppController::getSelectedProxyName(const std::string& groupName) const {
  return sel::getSelectedProxyName(d_.global.store(), groupName);
}
QCoro::Task<Delay> AppController::getDelay(std::string testUrl, std::string proxyName) {
  auto task = d_.core.getDelay(QString::fromStdString(testUrl), QString::fromStdString(proxyName));
  co_return co_await std::move(task);
}
QCoro::Task<QString> AppController::updateExternalProvider(std::string name) {
  auto task = d_.core.updateExternalProvider(QString::fromStdString(name));
  co_return co_await std::move(task);
}
QCoro::Task<QString> AppController::sideLoadExternalProvider(std::string name, QString data) {
  auto task = d_.core.sideLoadExternalProvider(std::move(data), QString::fromStdString(name));
  co_return co_await std::move(task);
}
QCoro::Task<std::optional<ExternalProvider>> AppController::getExternalProvider(std::string name) {
  auto task = d_.core.getExternalProvider(QString::fromStdString(name));
  co_return co_await std::move(task);
}
std::int64_t AppController::getProxiesColumns() const {
  return sel::getProxiesColumns(d_.global.store());
}

// ---- update-loop tasks ----

QCoro::Task<void> AppController::updateRunTime() {
  if (!d_.global.startTime) {
    store().set<Slice::RunTime>(std::nullopt);
    co_return;
  }
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  store().set<Slice::RunTime>(now - d_.global.startTime->toMSecsSinceEpoch());
}

std::pair<QCoro::Task<Traffic>, QCoro::Task<Traffic>> AppController::askTraffic(bool onlyStatisticsProxy) {
  // Both asked at once and written together: one exchange with the engine a pass instead of
  // two, so the threads on both sides wake once for it.
  const auto batch = d_.core.service().batchWrites();
  return {d_.core.getTraffic(onlyStatisticsProxy), d_.core.getTotalTraffic(onlyStatisticsProxy)};
}

QCoro::Task<void> AppController::updateTraffic() {
  // A pass that ends after a stop must not overwrite the zeroed figures of the stop.
  const std::uint64_t epoch = d_.loop.epoch();
  auto alive = alive_;
  const bool only = d_.global.config().appSetting.onlyStatisticsProxy;
  auto asks = askTraffic(only);
  Traffic traffic = co_await std::move(asks.first);
  Traffic total = co_await std::move(asks.second);
  if (!*alive || d_.loop.epoch() != epoch) co_return;
  store().addTraffic(traffic);
  store().set<Slice::TotalTraffic>(total);
}

}  // namespace velmora::controller
