#include "controller/app_controller.h"

#include <QFile>
#include <string_view>

#include "base/function.h"
#include "base/scheduler.h"
#include "common/utils.h"
#include "core/core_controller.h"
#include "l10n/l10n.h"
#include "providers/selectors.h"

namespace velmora::controller {

AppController::AppController(ControllerDeps deps, QObject* parent) : QObject(parent), d_(std::move(deps)) {}

Scheduler& AppController::scheduler() const {
  return d_.scheduler ? *d_.scheduler : Scheduler::instance();
}
Debouncer& AppController::debouncer() const {
  return d_.debouncer ? *d_.debouncer : Debouncer::instance();
}

AppController::~AppController() {
  *alive_ = false;
  for (const auto& [group, id] : proxyTimers_) scheduler().cancel(id);
}

void AppController::reportFailure(const std::optional<QString>& title, const QString& error, bool silence) {
  commonPrint().log(title.value_or(QStringLiteral("null")) + QStringLiteral("===> ") + error,
                    LogLevel::warning);
  if (silence) {
    d_.global.showNotifier(error);
  } else {
    detach(d_.global.showMessage(messageOptions(appLocalizations().tip(), plainText(error))),
           QStringLiteral("safeRun message"));
  }
}

QCoro::Task<bool> AppController::safeRunVoid(std::function<QCoro::Task<void>()> op, SafeRunOptions options) {
  auto wrapped = [op = std::move(op)]() -> QCoro::Task<bool> {
    co_await op();
    co_return true;
  };
  const auto result = co_await safeRun<bool>(std::move(wrapped), std::move(options));
  co_return result.has_value();
}

// ---- lifecycle ----

QCoro::Task<void> AppController::init() {
  if (d_.desktop.installErrorHook) {
    runGuarded(QStringLiteral("errorHook"), [this] {
      d_.desktop.installErrorHook([](const QString& error, const QString& stack) {
        commonPrint().log(QStringLiteral("exception: ") + error + QStringLiteral(" stack: ") + stack,
                          LogLevel::warning);
      });
    });
  }
  updateTray();
  if (d_.desktop.autoUpdateProfiles) {
    runGuarded(QStringLiteral("autoUpdateProfiles"), d_.desktop.autoUpdateProfiles);
  } else {
    detach(autoUpdateProfiles(), QStringLiteral("autoUpdateProfiles"));
  }
  if (d_.desktop.autoCheckUpdate) {
    runGuarded(QStringLiteral("autoCheckUpdate"), d_.desktop.autoCheckUpdate);
  } else {
    detach(autoCheckUpdate(), QStringLiteral("autoCheckUpdate"));
  }
  const auto& setting = d_.global.config().appSetting;
  if (d_.desktop.updateAutoLaunch) {
    const bool autoLaunch = setting.autoLaunch;
    runGuarded(QStringLiteral("autoLaunch"), [&] { d_.desktop.updateAutoLaunch(autoLaunch); });
  }
  if (setting.silentLaunch && trayAvailable()) {
    if (d_.desktop.hideWindow) runGuarded(QStringLiteral("hideWindow"), d_.desktop.hideWindow);
  } else if (d_.desktop.showWindow) {
    runGuarded(QStringLiteral("showWindow"), d_.desktop.showWindow);
  }
  // Each step is guarded, so a failing step is logged and start-up goes on: the user can
  // still reach the dashboard and retry.
  const std::pair<const char*, std::function<QCoro::Task<void>()>> steps[] = {
      {"handlePreference", [this] { return handlePreference(); }},
      {"connectCore", [this] { return connectCore(); }},
      {"initCore", [this] { return initCore(); }},
      {"initStatus", [this] { return initStatus(); }},
  };
  auto alive = alive_;
  for (const auto& [name, step] : steps) {
    // An engine that did not come up has been reported once by connectCore: initialising it
    // would only add a second notice for requests that are never sent.
    const bool needsEngine = std::string_view(name) == "initCore";
    if (needsEngine && store().app().coreStatus != CoreStatus::connected) continue;
    try {
      co_await step();
    } catch (...) {
      logFailure(QString::fromLatin1(name), currentExceptionText());
    }
    if (!*alive) co_return;
  }
  store().set<Slice::Init>(true);
  if (std::exchange(applyAfterInit_, false)) applyProfileDebounce(true);
}

QCoro::Task<void> AppController::handlePreference() {
  if (!d_.desktop.preferencesReadable || d_.desktop.preferencesReadable()) co_return;
  const auto& l = appLocalizations();
  auto alive = alive_;
  const std::optional<bool> answer =
      co_await d_.global.showMessage(messageOptions(l.tip(), plainText(l.cacheCorrupt())));
  if (!*alive) co_return;
  if (answer == true && !d_.desktop.preferencesFile.isEmpty() && QFile::exists(d_.desktop.preferencesFile))
    QFile::remove(d_.desktop.preferencesFile);
  if (d_.desktop.handleExit) {
    d_.desktop.handleExit();
  } else {
    detach(handleExit(), QStringLiteral("handleExit"));
  }
}

QCoro::Task<void> AppController::connectCore() {
  auto alive = alive_;
  store().set<Slice::CoreStatus>(CoreStatus::connecting);
  // An engine that cannot start (missing file, crash before connecting) must end in
  // "disconnected" with a notice, never in "connecting" for good.
  auto preload = [](core::CoreController& core) -> QCoro::Task<QString> {
    try {
      co_return co_await core.preload();
    } catch (...) {
      QString text = currentExceptionText();
      co_return text.isEmpty() ? QStringLiteral("core start failed") : text;
    }
  }(d_.core);
  if (!d_.global.isService) co_await scheduler().sleep(d_.timings.connectMinimum);
  QString error = co_await std::move(preload);
  if (!*alive) co_return;
  if (error.isEmpty()) {
    // Connected means answering: an engine that went away at once, stays silent or answers
    // nonsense is not shown as connected.
    auto asking = d_.core.handshake();
    error = co_await std::move(asking);
    if (!*alive) co_return;
    if (!error.isEmpty()) {
      // The link's end that follows is this step's doing: told once, here.
      if (d_.core.isCompleted()) d_.global.pendingCoreRestart = true;
      auto stopping = d_.core.shutdown();
      co_await std::move(stopping);
      if (!*alive) co_return;
    }
  }
  if (!error.isEmpty()) {
    commonPrint().log(QStringLiteral("connectCore===> ") + error, LogLevel::warning);
    store().set<Slice::CoreStatus>(CoreStatus::disconnected);
    d_.global.showNotifier(error);
  } else {
    store().set<Slice::CoreStatus>(CoreStatus::connected);
  }
}

QCoro::Task<void> AppController::initCore() {
  auto alive = alive_;
  // (Kept as separate statements: GCC 12 miscompiles a co_await inside a condition.)
  const bool ready = co_await d_.core.isInit();
  if (!*alive) co_return;
  if (!ready) {
    const bool done = co_await d_.core.init(d_.osVersion);
    (void)done;
    if (!*alive) co_return;
  }
  co_await applyProfile(false);
}

QCoro::Task<void> AppController::initStatus() {
  auto alive = alive_;
  // No second start of an engine that has just failed to come up (and been reported): the
  // user's Start tries again.
  const bool engineUp = store().app().coreStatus == CoreStatus::connected;
  const bool wanted = engineUp && (d_.loop.isStart() || d_.global.config().appSetting.autoRun);
  co_await updateStatus(wanted);
  if (*alive && !wanted) addCheckIpNumDebounce();
}

std::vector<UpdateLoop::TaskFn> AppController::loopTasks() {
  auto alive = alive_;
  return {
      [this, alive]() -> QCoro::Task<void> {
        if (*alive) co_await updateRunTime();
      },
      [this, alive]() -> QCoro::Task<void> {
        if (*alive) co_await updateTraffic();
      },
  };
}

QCoro::Task<void> AppController::updateStatus(bool isStart) {
  auto alive = alive_;
  if (isStart) {
    // An engine that cannot be brought up is not run: connectCore has told the user why, and
    // neither the timer nor the desktop proxy may pretend otherwise.
    const bool up = co_await tryStartCore();
    if (!up || !*alive) co_return;
    const UpdateLoop::StartResult started = co_await d_.loop.handleStart(loopTasks());
    if (!*alive) co_return;
    if (started == UpdateLoop::StartResult::unanswered) {
      co_await failUnansweredStart();
      co_return;
    }
    const auto id = d_.global.config().currentProfileId.value_or(std::string());
    const SetupState state = builder::getSetupState(d_.global.config(), id);
    if (state.needSetup(d_.global.lastSetupState))
      applyProfileDebounce(false);
    else
      addCheckIpNumDebounce();
    co_return;
  }
  co_await d_.loop.handleStop();
  if (!*alive) co_return;
  // A link that is down has no figures to reset (the call would only wait for a connection).
  if (d_.core.isCompleted()) d_.core.resetTraffic();
  store().clearTraffics();
  store().set<Slice::TotalTraffic>(Traffic{0, 0});
  store().set<Slice::RunTime>(std::nullopt);
  addCheckIpNumDebounce();
}

QCoro::Task<void> AppController::failUnansweredStart() {
  auto alive = alive_;
  const double seconds = double(d_.core.service().startupReplyLimit().count()) / 1000.0;
  const QString limit = QString::number(seconds) + QStringLiteral(" s");
  commonPrint().log(QStringLiteral("updateStatus===> The engine did not answer the start within ") + limit,
                    LogLevel::warning);
  // An engine that hangs with its connection open is let go, so the next Start brings up a new
  // one. Its end is this step's doing and is told once, here.
  // Calls made meanwhile (the dashboard's) end at once instead of waiting for a connection.
  if (d_.core.isCompleted()) d_.global.pendingCoreRestart = true;
  d_.core.service().giveUpStart();
  auto stopping = d_.core.shutdown();
  co_await std::move(stopping);
  if (!*alive) co_return;
  store().set<Slice::CoreStatus>(CoreStatus::disconnected);
  d_.global.showNotifier(appLocalizations().coreStartNoAnswer(limit));
  co_await updateStatus(false);
}

void AppController::handleEngineLost() {
  if (!d_.global.startTime && !sel::isStart(store())) return;
  detach(updateStatus(false), QStringLiteral("engine lost"));
}

void AppController::updateStart() {
  detach(updateStatus(!sel::isStart(store())), QStringLiteral("updateStart"));
}

QCoro::Task<bool> AppController::tryStartCore() {
  if (d_.core.isCompleted()) co_return true;
  auto alive = alive_;
  d_.global.pendingCoreRestart = true;
  co_await connectCore();
  if (!*alive) co_return false;
  // Nothing was shut down, so no end of a connection follows to clear the flag: clear it
  // here, or the next real crash would pass without a notice.
  d_.global.pendingCoreRestart = false;
  // An engine that did not come up gets no further calls: each would only wait for a
  // connection in vain.
  if (store().app().coreStatus != CoreStatus::connected) co_return false;
  co_await initCore();
  if (!*alive) co_return false;
  store().set<Slice::Init>(true);
  if (sel::isStart(store())) co_await d_.loop.handleStart();
  co_return true;
}

QCoro::Task<void> AppController::restartCore() {
  auto alive = alive_;
  // Only a connection this shutdown ends is followed by an end of the link that clears the
  // flag: with the engine already gone a flag set here would swallow the next real crash.
  d_.global.pendingCoreRestart = d_.core.isCompleted();
  co_await d_.core.shutdown();
  if (!*alive) co_return;
  co_await connectCore();
  if (!*alive) co_return;
  // An engine that did not come up has been reported; its requests would not be sent.
  if (store().app().coreStatus != CoreStatus::connected) co_return;
  co_await initCore();
  if (!*alive) co_return;
  store().set<Slice::Init>(true);
  if (sel::isStart(store())) co_await d_.loop.handleStart();
}

QCoro::Task<Result<bool>> AppController::requestAdmin(bool enable) {
  auto alive = alive_;
  const bool real = store().app().realTunEnable;
  if (enable != real && !real) {
    AuthorizeCode code = AuthorizeCode::error;
    QString unreachable;  // why the service manager could not be asked
    if (d_.authorizer) {
      // A service manager that cannot be asked is a refusal: TUN stays off and the caller's
      // setup goes on without it.
      try {
        code = co_await d_.authorizer->authorizeCore();
      } catch (...) {
        unreachable = currentExceptionText();
        commonPrint().log(QStringLiteral("requestAdmin===> ") + unreachable, LogLevel::warning);
        code = AuthorizeCode::error;
      }
      if (!*alive) co_return Result<bool>{std::nullopt, ResultType::error, {}};
    }
    if (code == AuthorizeCode::error) {
      enable = false;
      // The switch shows what is in force, and the user learns why TUN stays off. (The switch
      // going off reaches the engine as an options update that asks for nothing.)
      if (store().config().patchClashConfig.tun.enable) {
        store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
          ClashConfig next = c;
          next.tun.enable = false;
          return next;
        });
        const auto& l = appLocalizations();
        d_.global.showNotifier(unreachable.isEmpty() ? l.tunNoHelperService()
                                                     : l.tunNoServiceManager(unreachable));
      }
    } else if (code == AuthorizeCode::success) {
      co_await restartCore();
      co_return Result<bool>{std::nullopt, ResultType::error, {}};
    }
  }
  store().set<Slice::RealTunEnable>(enable);
  co_return Result<bool>::success(enable);
}

// ---- toggles and view hooks ----

void AppController::updateTun() {
  store().updatePatchClashConfig([](const ClashConfig& c) -> std::optional<ClashConfig> {
    ClashConfig next = c;
    next.tun.enable = !c.tun.enable;
    return next;
  });
}

void AppController::updateSystemProxy() {
  store().update<Slice::NetworkSetting>([](auto v) {
    v.systemProxy = !v.systemProxy;
    return v;
  });
}

void AppController::updateAutoLaunch() {
  store().update<Slice::AppSetting>([](auto v) {
    v.autoLaunch = !v.autoLaunch;
    return v;
  });
}

QCoro::Task<void> AppController::updateVisible() {
  if (!d_.desktop.isWindowVisible) co_return;
  auto alive = alive_;
  const std::optional<bool> visible = co_await d_.desktop.isWindowVisible();
  if (!*alive) co_return;
  if (visible.value_or(true)) {
    if (d_.desktop.hideWindow) d_.desktop.hideWindow();
  } else if (d_.desktop.showWindow) {
    d_.desktop.showWindow();
  }
}

bool AppController::trayAvailable() const {
  if (!d_.desktop.trayAvailable) return true;
  bool available = true;
  runGuarded(QStringLiteral("trayAvailable"), [&] { available = d_.desktop.trayAvailable(); });
  return available;
}

void AppController::updateTray() {
  if (!d_.desktop.updateTray) return;
  const TrayState state = sel::trayState(store());
  runGuarded(QStringLiteral("updateTray"), [&] { d_.desktop.updateTray(state); });
}

void AppController::updateBrightness() {
  if (!d_.desktop.platformBrightness) return;
  auto apply = [this, alive = alive_] {
    if (*alive) store().set<Slice::SystemBrightness>(d_.desktop.platformBrightness());
  };
  if (d_.desktop.afterNextFrame)
    d_.desktop.afterNextFrame(guarded(QStringLiteral("updateBrightness"), apply));
  else
    apply();
}

void AppController::updateViewSize(ViewSize size) {
  auto apply = [this, alive = alive_, size] {
    if (*alive) store().set<Slice::ViewSize>(size);
  };
  if (d_.desktop.afterNextFrame)
    d_.desktop.afterNextFrame(guarded(QStringLiteral("updateViewSize"), apply));
  else
    apply();
}

void AppController::backBlock() {
  store().set<Slice::BackBlock>(true);
}
void AppController::unBackBlock() {
  store().set<Slice::BackBlock>(false);
}

QCoro::Task<void> AppController::updateLocalIp() {
  store().set<Slice::LocalIp>(std::string());
  auto alive = alive_;
  co_await scheduler().sleep(d_.timings.localIpDelay);
  if (!*alive) co_return;
  store().set<Slice::LocalIp>(Utils::getLocalIpAddress().toStdString());
}

void AppController::toPage(PageLabel page) {
  store().set<Slice::CurrentPageLabel>(page);
}
void AppController::toProfiles() {
  toPage(PageLabel::profiles);
}

void AppController::initLink() {
  if (!d_.desktop.listenAppLinks) return;
  d_.desktop.listenAppLinks([this, alive = alive_](const QString& url) {
    if (!*alive) return;
    const auto& l = appLocalizations();
    StyledText text{{l.doYouWantToPass(), TextSpan::Style::body},
                    {QStringLiteral(" ") + url + QStringLiteral(" "), TextSpan::Style::link},
                    {l.create() + l.profile(), TextSpan::Style::body}};
    auto ask = [](AppController* self, std::shared_ptr<bool> alive, QCoro::Task<std::optional<bool>> pending,
                  QString link) -> QCoro::Task<void> {
      const std::optional<bool> answer = co_await std::move(pending);
      if (answer != true || !*alive) co_return;
      if (self->d_.desktop.addProfileFormURL) {
        self->d_.desktop.addProfileFormURL(link);
      } else {
        detach(self->addProfileFormURL(link), QStringLiteral("addProfileFormURL"));
      }
    };
    detach(
        ask(this, alive, d_.global.showMessage(messageOptions(l.add() + l.profile(), std::move(text))), url),
        QStringLiteral("installConfig"));
  });
}

}  // namespace velmora::controller

namespace velmora::controller {

QCoro::Task<QString> AppController::updateGeoData(UpdateGeoDataParams params) {
  // The engine downloads from the addresses of the configuration it holds: addresses edited
  // since reach it with a new setup first (a failed one is reported by the setup itself).
  if (setupGeoXUrl_ != d_.global.config().patchClashConfig.geoXUrl) {
    auto alive = alive_;
    auto setting = setupClashConfig(false);
    co_await std::move(setting);
    if (!*alive) co_return QString();
  }
  co_return co_await d_.core.updateGeoData(std::move(params));
}

}  // namespace velmora::controller
