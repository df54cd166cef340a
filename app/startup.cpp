/*
 * Prepares the program at start. initApp resets the volatile state, then init reads the stored
 * document, moves an older stored ClashConfig into it and applies the locale. Its InitResult
 * reports whether the store was readable, whether this is a first run and the locale chosen.
 * orphanEntries and sweepOrphans find and delete files in the profiles folder and its providers
 * folder that match no profile id, and importSampleProfile copies a file in as the new current
 * profile. Failures come back as a non-empty message string; an empty one means success.
 */
#include "startup.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <set>

#include "base/file_replace.h"
#include "base/guarded.h"
#include "base/print.h"
#include "common/atomic_file.h"
#include "common/path.h"
#include "core/core_controller.h"
#include "l10n/language_change.h"

namespace velmora::startup {

int osVersion() {
  const auto os = QOperatingSystemVersion::current();
  // A known system with a positive major number wins; otherwise the kernel's first dot-separated
  // part is used, and 0 when it is not a number.
  if (os.type() != QOperatingSystemVersion::Unknown && os.majorVersion() > 0) return os.majorVersion();
  // Linux: the kernel's major number ("6.1.0-13-amd64" -> 6).
  bool ok = false;
  const int major = QSysInfo::kernelVersion().section(QLatin1Char('.'), 0, 0).toInt(&ok);
  return ok ? major : 0;
}

AppState initialAppState(int version, Brightness brightness) {
  AppState app;  // the record's defaults are the start values: fresh bounded lists, connecting, dashboard
  app.version = version;
  app.brightness = brightness;
  return app;
}

PackageInfo packageInfo() {
  PackageInfo info;
  info.version = QStringLiteral(VELMORA_VERSION);
  info.buildNumber = QStringLiteral("0");
  return info;
}

// config is taken by value and changed only here. The store is reset with the merged copy before
// the old entry is cleared, and the save is handed to detach rather than awaited.
QCoro::Task<void> migrateOldData(GlobalState& global, Preferences& preferences, Config config) {
  const std::optional<ClashConfig> old = preferences.getClashConfig();
  if (!old) co_return;
  config.patchClashConfig = *old;
  global.store().resetConfig(config);
  preferences.clearClashConfig();
  detach(preferences.saveConfig(config), QStringLiteral("migrateOldData"));
}

QCoro::Task<InitResult> init(GlobalState& global, Preferences& preferences) {
  InitResult result;
  // A crash between writing the engine's configuration and renaming it over "config.yaml"
  // leaves its temporary behind; nothing else would ever remove it.
  removeStaleTemporaries(AppPath::instance().configFilePath());
  global.packageInfo = packageInfo();
  // An unreadable store skips reading and migration and records its error; firstRun is true only
  // when the store opened but held no document.
  result.storeReadable = preferences.isInit();
  std::optional<Config> stored;
  if (result.storeReadable) {
    stored = co_await preferences.getConfig();
  } else {
    result.storeError = preferences.initError();
  }
  result.firstRun = result.storeReadable && !stored;
  // The defaults stand in for an unreadable document only in memory: the store refuses
  // to save them and the sweep never sees their empty profile list.
  Config config = stored ? std::move(*stored) : Config{};
  global.store().resetConfig(config);
  // Migration gets the config just loaded and resets the store again only when an old ClashConfig
  // exists.
  if (result.storeReadable) co_await migrateOldData(global, preferences, config);
  const auto& locale = global.config().appSetting.locale;
  result.localeName = l10n::applyLocaleSetting(
      locale ? std::optional<QString>(QString::fromStdString(*locale)) : std::nullopt);
  co_return result;
}

QCoro::Task<InitResult> initApp(GlobalState& global, Preferences& preferences, int version) {
  global.expectedCoreDigest = GlobalState::builtInCoreDigest();
  global.isPre = false;
  // The current brightness is carried over; apart from it and version, the reset restores the
  // start values.
  global.store().resetApp(initialAppState(version, global.store().app().brightness));
  co_return co_await init(global, preferences);
}

QStringList orphanEntries(const QString& profilesDir, const std::vector<std::string>& profileIds) {
  const std::set<QString> ids = [&] {
    std::set<QString> out;
    for (const auto& id : profileIds) out.insert(QString::fromStdString(id));
    return out;
  }();
  const QString providersName = QStringLiteral("providers");
  QStringList entries;
  const QDir profiles(profilesDir);
  if (profiles.exists()) {
    for (const QFileInfo& info :
         profiles.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
      // Any name containing providers is left out, the providers folder among them; that folder's
      // contents are listed next.
      if (info.fileName().contains(providersName)) continue;
      entries << info.filePath();
    }
  }
  const QDir providers(profiles.filePath(providersName));
  if (providers.exists()) {
    for (const QFileInfo& info :
         providers.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
      entries << info.filePath();
  }
  QStringList orphans;
  for (const QString& path : entries) {
    // The name without its last extension: "<id>.yaml" -> "<id>", a provider folder "<id>"
    // as it is; a leading dot starts no extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    // An exact, case-sensitive match against the profile ids; everything else is an orphan.
    if (!ids.count(base)) orphans << path;
  }
  return orphans;
}

QCoro::Task<QString> sweepOrphans(core::CoreController& core, QString profilesDir,
                                  std::vector<std::string> profileIds) {
  // The listing runs on a worker thread, and the lambda holds its own copies of the folder and the
  // ids.
  QFuture<QStringList> listing =
      QtConcurrent::run([profilesDir, profileIds] { return orphanEntries(profilesDir, profileIds); });
  const QStringList orphans = co_await listing;
  // Every deletion is started before any is awaited.
  std::vector<QCoro::Task<QString>> pending;
  pending.reserve(std::size_t(orphans.size()));
  for (const QString& path : orphans) pending.push_back(core.deleteFile(path));
  QString firstError;
  // Every task is awaited even after an error, so all deletions finish; only the first non-empty
  // answer is kept, and an empty result means every deletion succeeded.
  for (auto& task : pending) {
    const QString answer = co_await std::move(task);
    if (!answer.isEmpty() && firstError.isEmpty()) firstError = answer;
  }
  co_return firstError;
}

QString importSampleProfile(Store& store, const QString& samplePath) {
  QFile in(samplePath);
  if (!in.open(QIODevice::ReadOnly))
    return QStringLiteral("cannot read ") + samplePath + QStringLiteral(": ") + in.errorString();
  const QByteArray bytes = in.readAll();
  // completeBaseName cuts only the last extension: "sample.v2.yaml" gives "sample.v2".
  Profile profile = Profile::normal(QFileInfo(samplePath).completeBaseName().toStdString());
  const auto target = AppPath::instance().getProfilePath(QString::fromStdString(profile.id));
  if (!target) return QStringLiteral("unusable profile id");
  if (!QDir().mkpath(QFileInfo(*target).absolutePath())) return QStringLiteral("cannot create ") + *target;
  const QString written = replaceFile(*target, bytes, WriteFailureNotice::background);
  if (!written.isEmpty()) return written;
  // The store changes only after the file is written, so a failed write leaves the profiles and
  // the current profile as they were.
  profile.lastUpdateDate = DateTime::nowLocal();
  store.setProfile(profile);
  store.set<Slice::CurrentProfileId>(profile.id);
  return QString();
}

}  // namespace velmora::startup
