#pragma once

// How the application comes up before any window exists: the initial volatile state,
// the stored configuration (or the defaults on a first run), the migration of an older
// build's engine options, the locale, and the sweep of files that belong to no profile.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "common/preferences.h"
#include "providers/global_state.h"

namespace velmora::core {
class CoreController;
}

namespace velmora::startup {

// What loading the stored configuration found.
struct InitResult {
  // The store could be read (a missing store or a missing key is a readable first run).
  bool storeReadable = true;
  // No stored document: the built-in defaults are in use and nothing was saved.
  bool firstRun = false;
  // Why the store is unreadable (empty otherwise).
  QString storeError;
  // The messages table that was loaded ("en", "zh_CN", ...).
  QString localeName;
};

// The operating system's major version number (the kernel's on Linux).
int osVersion();

// The volatile state every start begins with.
AppState initialAppState(int version, Brightness brightness);

// Package information of this build.
PackageInfo packageInfo();

// Stored configuration, migration, locale. While the store is unreadable the defaults
// stand in, but nothing is ever saved over the user's document (the store refuses) and
// the caller must not run the orphan sweep.
QCoro::Task<InitResult> init(GlobalState& global, Preferences& preferences);

// Folds an older build's separately stored engine options into `config`: they replace
// the engine options in memory and in the store, and the old key is removed.
QCoro::Task<void> migrateOldData(GlobalState& global, Preferences& preferences, Config config);

// Digest, volatile state, colours and init.
QCoro::Task<InitResult> initApp(GlobalState& global, Preferences& preferences, int version);

// Entries of the profiles folder and its providers folder (no recursion) whose base
// name is no profile id. Entry names are compared, never whole paths, so a data folder
// whose path happens to contain "providers" changes nothing.
QStringList orphanEntries(const QString& profilesDir, const std::vector<std::string>& profileIds);

// Deletes every orphan entry through the engine, all requests started at once; gives
// the first non-empty engine answer ("" when all succeeded).
QCoro::Task<QString> sweepOrphans(core::CoreController& core, QString profilesDir,
                                  std::vector<std::string> profileIds);

// On a first run with VELMORA_SAMPLE_PROFILE set (the demo run): copies that file in as a
// local profile and makes it current. Gives an error text, "" on success or when unused.
QString importSampleProfile(Store& store, const QString& samplePath);

}  // namespace velmora::startup
