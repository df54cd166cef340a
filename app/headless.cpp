#include "headless.h"

#include <QCoreApplication>

#include <algorithm>

#include "base/guarded.h"
#include "base/print.h"
#include "common/path.h"
#include "core/core_controller.h"
#include "startup.h"

namespace velmora::headless {

ClashConfig headlessOptions(const ClashConfig& stored) {
  ClashConfig options = stored;
  options.tun.enable = false;
  return options;
}

namespace {
// An engine that does not answer the start of its listener hangs: letting it go ends the
// process with an error (exitWhenTheEngineStops), so that it can be started again.
QCoro::Task<void> startPolling(controller::UpdateLoop& loop, core::CoreController& core,
                               std::vector<controller::UpdateLoop::TaskFn> tasks) {
  const controller::UpdateLoop::StartResult started = co_await loop.handleStart(std::move(tasks));
  if (started != controller::UpdateLoop::StartResult::unanswered) co_return;
  commonPrint().log(QStringLiteral("the engine did not answer the start of its listener"), LogLevel::error);
  co_await core.shutdown();
}

QCoro::Task<void> setupAndLog(core::CoreController& core, Config config, ClashConfig options,
                              SetupState state, builder::BuildEnv env, controller::UpdateLoop& loop) {
  auto early = [&loop, &core] {
    // The one task polls the engine, so an engine that hangs with its socket open is noticed
    // (its link is closed after a few unanswered polls, and the process exits with an error).
    std::vector<controller::UpdateLoop::TaskFn> tasks{[&core]() -> QCoro::Task<void> {
      auto polling = core.getTraffic(false);
      (void)co_await std::move(polling);
    }};
    detach(startPolling(loop, core, std::move(tasks)), QStringLiteral("handleStart"));
  };
  auto setup = builder::setupConfig(core, std::move(config), std::move(options), std::move(state),
                                    std::move(env), early);
  const QString answer = co_await std::move(setup);
  if (!answer.isEmpty()) commonPrint().log(QStringLiteral("setupConfig===> ") + answer, LogLevel::warning);
}
}  // namespace

QCoro::Task<bool> run(GlobalState& global, Preferences& preferences, core::CoreController& core,
                      controller::UpdateLoop& loop, builder::BuildEnv env, int version) {
  global.isService = true;
  const startup::InitResult loaded = co_await startup::init(global, preferences);
  if (!loaded.storeReadable) {
    // Without a user to ask, an unreadable document is left exactly as it is.
    commonPrint().log(QStringLiteral("the stored configuration is unreadable: ") + loaded.storeError,
                      LogLevel::error);
    co_return false;
  }
  // Nothing to run is a fault of the set-up, said plainly rather than hidden behind an empty
  // configuration.
  const auto& current = global.config().currentProfileId;
  const bool hasProfile =
      current && std::any_of(global.config().profiles.begin(), global.config().profiles.end(),
                             [&](const Profile& p) { return p.id == *current; });
  if (!hasProfile) {
    commonPrint().log(
        QStringLiteral("there is no profile to run: the data folder %1 names no current profile")
            .arg(AppPath::instance().homeDirPath()),
        LogLevel::error);
    co_return false;
  }
  const QString started = co_await core.preload();
  if (!started.isEmpty()) {
    commonPrint().log(QStringLiteral("engine start failed: ") + started, LogLevel::error);
    co_return false;
  }
  const QString silent = co_await core.handshake();
  if (!silent.isEmpty()) {
    commonPrint().log(QStringLiteral("engine start failed: ") + silent, LogLevel::error);
    co_return false;
  }
  try {
    const bool initialised = co_await core.init(version);
    if (!initialised) {
      commonPrint().log(QStringLiteral("engine start failed: the engine did not confirm its initialisation"),
                        LogLevel::error);
      co_return false;
    }
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("engine start failed: ") + QString::fromUtf8(e.what()), LogLevel::error);
    co_return false;
  }
  const Config config = global.config();
  const ClashConfig options = headlessOptions(config.patchClashConfig);
  SetupState state = builder::getSetupState(config, config.currentProfileId.value_or(std::string()));
  detach(setupAndLog(core, config, options, std::move(state), std::move(env), loop),
         QStringLiteral("setupConfig"));
  co_return true;
}

void exitWhenTheEngineStops(core::CoreController& core, std::function<bool()> stopping) {
  core::CoreService* service = &core.service();
  QObject::connect(
      service, &core::CoreService::connectionEnded, service,
      [service, &core, stopping](std::uint64_t serial) {
        if (stopping() || serial != service->latestConnection()) return;
        commonPrint().log(
            QStringLiteral("the engine stopped; exiting with an error so that it can be started again"),
            LogLevel::error);
        auto end = [](core::CoreController& c) -> QCoro::Task<void> {
          co_await c.destroy();
          QCoreApplication::exit(1);
        };
        detach(end(core), QStringLiteral("engine stopped"));
      });
}

}  // namespace velmora::headless
