#include "headless.h"

#include "base/guarded.h"
#include "base/print.h"
#include "core/core_controller.h"
#include "startup.h"

namespace velmora::headless {

ClashConfig headlessOptions(const ClashConfig& stored) {
  ClashConfig options = stored;
  options.tun.enable = false;
  return options;
}

namespace {
QCoro::Task<void> setupAndLog(core::CoreController& core, Config config, ClashConfig options,
                              SetupState state, builder::BuildEnv env, controller::UpdateLoop& loop) {
  auto early = [&loop] {
    detach(loop.handleStart(std::vector<controller::UpdateLoop::TaskFn>{}), QStringLiteral("handleStart"));
  };
  // A named task: GCC 12 mishandles temporaries inside co_await expressions.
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
  const QString started = co_await core.preload();
  if (!started.isEmpty()) {
    commonPrint().log(QStringLiteral("engine start failed: ") + started, LogLevel::error);
    co_return false;
  }
  co_await core.init(version);
  const Config config = global.config();
  const ClashConfig options = headlessOptions(config.patchClashConfig);
  SetupState state = builder::getSetupState(config, config.currentProfileId.value_or(std::string()));
  detach(setupAndLog(core, config, options, std::move(state), std::move(env), loop),
         QStringLiteral("setupConfig"));
  co_return true;
}

}  // namespace velmora::headless
