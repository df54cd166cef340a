#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

#include "models/config.h"
#include "profiles/archive.h"

namespace velmora::profiles {

// A backup that cannot be restored. Raised before anything is written.
class BackupError : public std::runtime_error {
 public:
  explicit BackupError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The largest backup file read: the archive's cap on unpacked bytes and room for its headers.
inline constexpr qint64 kMaxBackupFileBytes = ArchiveLimits{}.maxTotalSize + 16 * 1024 * 1024;

// The archive: "config.json" holding `configJson` (the document as its writer makes it, so
// without the WebDAV password), then every regular file lying directly in
// "<dataDir>/profiles", named "profiles/<file name>". Runs in a worker; raises ArchiveError.
QByteArray buildBackupArchive(const ojson& configJson, const QString& dataDir);

// What an archive entry name is used for. Names are read with "\" as "/" (archives made on
// Windows), and only three kinds of entry are ever used.
enum class EntryUse {
  config,       // exactly "config.json"
  clashConfig,  // exactly "clashConfig.json": engine options kept apart by older versions
  profileFile,  // "profiles/<one file name>"
  ignored,      // another ".json" entry, a folder entry, or a name outside "profiles/"
  refused,      // "..", ".", empty segments, absolute names, drive letters, control characters
};
struct EntryName {
  EntryUse use = EntryUse::ignored;
  QString path;  // for profileFile: "profiles/<name>", relative to the data folder
};
EntryName classifyEntryName(const QString& rawName);

struct RestoredFile {
  QString path;  // relative to the data folder: "profiles/<name>"
  QByteArray content;
};

struct RestorePlan {
  Config config;                    // from "config.json", with "clashConfig.json" applied
  std::vector<RestoredFile> files;  // in archive order
  QStringList skipped;              // entry names that were refused (links, traversal)
};

// Decodes the archive and checks everything before anything is written: the entry names,
// "config.json" (read with the upgrading reader), "clashConfig.json" and the profile ids,
// which must be decimal digits. Raises BackupError ("invalid backup file" without a
// "config.json") or ArchiveError (broken archive, caps passed). Runs in a worker.
RestorePlan readBackupArchive(const QByteArray& bytes, const ArchiveLimits& limits = {});

// Writes each file of the plan under `dataDir`, each one atomically, creating "profiles".
// A link in the way is replaced; a folder in the way is kept and its entry skipped. Raises
// BackupError on the first failure; the files written before it stay.
void writeRestoredFiles(const RestorePlan& plan, const QString& dataDir);

// The restored document merged into the current one. The strategy is the current document's
// (read before anything is restored): override replaces the profile list, compatible puts each
// restored profile in place by id or appends it with a unique label. Unless `option` is
// onlyProfiles, the settings are taken from the backup (a WebDAV account equal to the current
// one keeps the current password, which archives never hold). A current id that points to no
// profile afterwards becomes the backup's first profile's.
Config recoverConfig(const Config& current, const Config& restored, RecoveryOption option);

// The archive of `config` and the profile files of `dataDir`, built in a worker. The document
// is turned into JSON here, so the worker gets a copy.
QCoro::Task<QByteArray> backupData(Config config, QString dataDir);

// Decodes and checks an archive and writes its profile files (in a worker); gives the
// backed-up document with "clashConfig.json" applied. Raises as recoveryData does.
QCoro::Task<Config> restoreArchive(QByteArray bytes, QString dataDir, ArchiveLimits limits = {});

// Restores an archive: decoding, checks and the atomic file writes run in a worker; the result
// is `current` with the backup merged in by recoverConfig, which the caller stores. Raises
// BackupError (nothing written) or, for a failed write, after the files before it.
QCoro::Task<Config> recoveryData(QByteArray bytes, RecoveryOption option, Config current, QString dataDir,
                                 ArchiveLimits limits = {});

}  // namespace velmora::profiles
