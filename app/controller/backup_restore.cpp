/*
 * Restores a backup archive by unpacking it into the home folder, then merging its configuration
 * into the current document on a worker thread.
 */
#include "controller/backup_restore.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include "common/path.h"
#include "profiles/backup.h"

namespace velmora::controller {

QCoro::Task<Config> restoreMerged(GlobalState& global, QByteArray bytes, RecoveryOption option) {
  // Read before the unpacking is awaited, so the strategy in force at the start decides even if it
  // changes meanwhile.
  const RecoveryStrategy strategy = global.config().appSetting.recoveryStrategy;
  auto restoring = profiles::restoreArchive(std::move(bytes), AppPath::instance().homeDirPath());
  const Config restored = co_await std::move(restoring);
  Config base = global.config();
  const RecoveryStrategy liveStrategy = base.appSetting.recoveryStrategy;
  base.appSetting.recoveryStrategy = strategy;
  // Merging thousands of profiles takes a while: on a worker, with copies of both documents.
  QFuture<Config> merging = QtConcurrent::run(profiles::recoverConfig, std::move(base), restored, option);
  Config merged = co_await merging;
  // When only profiles are restored, the strategy setting goes back to its live value.
  if (option == RecoveryOption::onlyProfiles) merged.appSetting.recoveryStrategy = liveStrategy;
  co_return merged;
}

}  // namespace velmora::controller
