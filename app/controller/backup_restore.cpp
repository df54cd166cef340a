#include "controller/backup_restore.h"

#include "common/path.h"
#include "profiles/backup.h"

namespace velmora::controller {

QCoro::Task<Config> restoreMerged(GlobalState& global, QByteArray bytes, RecoveryOption option) {
  const RecoveryStrategy strategy = global.config().appSetting.recoveryStrategy;
  auto restoring = profiles::restoreArchive(std::move(bytes), AppPath::instance().homeDirPath());
  const Config restored = co_await std::move(restoring);
  Config base = global.config();
  const RecoveryStrategy liveStrategy = base.appSetting.recoveryStrategy;
  base.appSetting.recoveryStrategy = strategy;
  Config merged = profiles::recoverConfig(base, restored, option);
  if (option == RecoveryOption::onlyProfiles) merged.appSetting.recoveryStrategy = liveStrategy;
  co_return merged;
}

}  // namespace velmora::controller
