/*
 * Builds backup archives and restores them. A backup is "config.json" plus the files lying
 * directly in "profiles". It is measured against the reader's caps before any packing, so an
 * archive that is made can also be read back. A restore decodes the archive into a RestorePlan,
 * checking entry names, JSON and profile ids, then writes the plan's files, and recoverConfig
 * merges the backed-up Config into the current one. backupData and restoreArchive run that work
 * through QtConcurrent and bring errors back as text in an Outcome, rethrown on the caller's
 * thread. classifyEntryName is used both when planning and again just before writing.
 */
#include "profiles/backup.h"

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <optional>
#include <string_view>

#include "base/file_replace.h"
#include "base/memory.h"
#include "base/print.h"
#include "l10n/l10n.h"
#include "models/profile_list.h"

namespace velmora::profiles {

// Each counted item is one entry, checked against the same three caps readArchive applies. For
// example, with the defaults, a 2 KiB document and three 50 MiB files pass at the second file
// (about 100 MiB) and throw at the third (about 150 MiB, over 128 MiB).
QByteArray buildBackupArchive(const ojson& configJson, const QString& dataDir, const ArchiveLimits& limits) {
  // What a recovery reads back, counted before anything is read: the files the archive takes
  // (as addDirectoryToArchive lists them) and the document.
  const QDir folder(QDir(dataDir).filePath(QStringLiteral("profiles")));
  std::int64_t total = 0;
  int entries = 0;
  const auto count = [&](std::int64_t size) {
    ++entries;
    total += size;
    if (size > limits.maxEntrySize || total > limits.maxTotalSize || entries > limits.maxEntries)
      throw BackupTooLarge(QStringLiteral("the backup unpacks to more than a recovery reads"));
  };
  // This is the same dump call addTextFile makes, so the counted size equals the stored entry's
  // size.
  count(std::int64_t(configJson.dump(-1, ' ', false, ojson::error_handler_t::replace).size()));
  // These are the same filters addDirectoryToArchive uses; its name sort does not change the sum.
  const QFileInfoList files =
      folder.exists() ? folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks) : QFileInfoList();
  for (const QFileInfo& info : files)
    if (info.isFile() && !info.isSymLink()) count(info.size());
  ArchiveWriter archive;
  ArchiveExt::addTextFile(archive, QStringLiteral("config.json"), configJson);
  ArchiveExt::addDirectoryToArchive(archive, folder.path(), dataDir);
  QByteArray bytes = archive.finish();
  // kMaxBackupFileBytes is the size readBackupArchive refuses outright, so the packed file is held
  // to it too.
  if (bytes.size() > kMaxBackupArchiveBytes)
    throw BackupTooLarge(QStringLiteral("the backup archive is larger than a recovery reads"));
  return bytes;
}

namespace {

// An empty segment comes from "//" or a leading separator, and "." and ".." would move the joined
// path.
bool safeSegment(const QString& segment) {
  if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
  for (const QChar c : segment) {
    // ":" covers drive letters and alternate data streams; control characters never name a file.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char(':')) return false;
  }
  return true;
}

}  // namespace

// Examples: "profiles\\1.yaml" becomes the profileFile "profiles/1.yaml"; "profiles/../x" is
// refused; "profiles/a/b" has three segments and is ignored; "profiles/1.json" is ignored because
// the ".json" test comes first; "profiles/" is a folder and ignored.
EntryName classifyEntryName(const QString& rawName) {
  QString name = rawName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return {EntryUse::refused, {}};
  const bool isFolder = name.endsWith(QLatin1Char('/'));
  if (isFolder) name.chop(1);
  const QStringList segments = name.split(QLatin1Char('/'));
  for (const QString& segment : segments)
    if (!safeSegment(segment)) return {EntryUse::refused, {}};
  if (isFolder) return {EntryUse::ignored, {}};
  if (name.endsWith(QLatin1String(".json"))) {
    if (name == QLatin1String("config.json")) return {EntryUse::config, {}};
    if (name == QLatin1String("clashConfig.json")) return {EntryUse::clashConfig, {}};
    return {EntryUse::ignored, {}};
  }
  if (segments.size() == 2 && segments[0] == QLatin1String("profiles")) return {EntryUse::profileFile, name};
  return {EntryUse::ignored, {}};
}

namespace {

ojson parseJsonEntry(const QByteArray& bytes, const char* name) {
  // With exceptions off, bad JSON gives a discarded value instead of throwing.
  ojson j = ojson::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (j.is_discarded()) throw BackupError(appLocalizations().backupEntryNotJson(QLatin1String(name)));
  return j;
}

}  // namespace

RestorePlan readBackupArchive(const QByteArray& bytes, const ArchiveLimits& limits) {
  // The file size is checked before any decoding work is spent on it.
  if (bytes.size() > kMaxBackupFileBytes)
    throw BackupError(appLocalizations().backupFileTooLarge(QString::number(kMaxBackupFileBytes)));
  std::vector<ArchiveEntry> entries;
  try {
    entries = readArchive(bytes, limits);
  } catch (const ArchiveError& e) {
    throw BackupError(appLocalizations().backupInvalidReason(QString::fromStdString(e.what())));
  }

  // These point into `entries`, which lives until the function returns.
  const ArchiveEntry* config = nullptr;
  const ArchiveEntry* clashConfig = nullptr;
  RestorePlan plan;
  QHash<QString, qsizetype> fileIndex;  // path -> its place in plan.files
  for (const ArchiveEntry& entry : entries) {
    const EntryName kind = classifyEntryName(entry.name);
    switch (kind.use) {
      case EntryUse::config:
        // The first usable "config.json" wins and later ones are dropped, unlike profile files,
        // where the later entry wins.
        if (!config && !entry.isLink && !entry.isDirectory) config = &entry;
        break;
      case EntryUse::clashConfig:
        if (!clashConfig && !entry.isLink && !entry.isDirectory) clashConfig = &entry;
        break;
      case EntryUse::profileFile:
        if (entry.isLink || entry.isDirectory) {
          plan.skipped << entry.name;
          break;
        }
        // A later entry of the same name replaces the earlier, as writing in order would (and
        // is written in its place: the order of distinct files does not matter).
        if (const auto it = fileIndex.constFind(kind.path); it != fileIndex.cend()) {
          plan.files[std::size_t(*it)].content = entry.content;
        } else {
          fileIndex.insert(kind.path, qsizetype(plan.files.size()));
          plan.files.push_back({kind.path, entry.content});
        }
        break;
      case EntryUse::refused:
        plan.skipped << entry.name;
        break;
      case EntryUse::ignored:
        break;
    }
  }
  if (!config) throw BackupError(appLocalizations().backupInvalid());

  try {
    // The reader's ReadError is turned into a BackupError, so callers see one kind of failure.
    plan.config = Config::compatibleFromJson(parseJsonEntry(config->content, "config.json"));
    if (clashConfig)
      plan.config.patchClashConfig =
          fromJson<ClashConfig>(parseJsonEntry(clashConfig->content, "clashConfig.json"));
  } catch (const ReadError& e) {
    throw BackupError(appLocalizations().backupInvalidReason(QString::fromStdString(e.what())));
  }
  // Profile ids become file names and engine paths.
  for (const Profile& p : plan.config.profiles)
    if (!isSafeProfileId(p.id))
      throw BackupError(appLocalizations().backupBadProfileId(QString::fromStdString(p.id)));
  return plan;
}

// Example: the path "profiles/1.yaml" joins to "<root>/profiles/1.yaml", whose parent equals
// profilesDir. Anything deeper or outside fails the check.
void writeRestoredFiles(const RestorePlan& plan, const QString& dataDir) {
  const QDir root(QFileInfo(dataDir).absoluteFilePath());
  const QString profilesDir = QDir::cleanPath(root.filePath(QStringLiteral("profiles")));
  for (const RestoredFile& file : plan.files) {
    const QString target = QDir::cleanPath(root.filePath(file.path));
    // Checked again on the joined path: the plan may have been built by other code.
    if (QFileInfo(target).absolutePath() != profilesDir ||
        classifyEntryName(file.path).use != EntryUse::profileFile)
      throw BackupError(appLocalizations().restoreOutsideProfiles(file.path));
    // The folder is made only when there is a file to write, so an empty plan touches nothing.
    if (!QDir().mkpath(profilesDir)) throw BackupError(appLocalizations().profileFileNotCreated(profilesDir));
    // A link planted where a profile file belongs is replaced, never written through; a real
    // folder of that name (the provider caches) is left alone and the entry skipped.
    const QFileInfo existing(target);
    if (existing.isSymLink()) {
      QFile::remove(target);
    } else if (existing.isDir()) {
      continue;
    }
    FileReplacement out(target);
    out.write(file.content);
    // commit() returns an empty text on success; any other text counts as failure.
    if (!out.commit().isEmpty()) throw BackupError(appLocalizations().fileNotWritten(target, out.reason()));
  }
}

Config recoverConfig(const Config& current, const Config& restored, RecoveryOption option) {
  // The strategy is read from the current document, never from the backup.
  const RecoveryStrategy strategy = current.appSetting.recoveryStrategy;
  Config next = current;
  if (strategy == RecoveryStrategy::override) {
    next.profiles = restored.profiles;
  } else {
    putProfiles(next.profiles, restored.profiles);
  }
  if (option != RecoveryOption::onlyProfiles) {
    // Every other stored field comes from the archive; profiles were merged above.
#define VM_RESTORE_FIELD_(name, field) \
  if constexpr (std::string_view(#field) != "profiles") next.field = restored.field;
    VM_CONFIG_FIELDS(VM_RESTORE_FIELD_)
#undef VM_RESTORE_FIELD_
    // Archives never hold the WebDAV password: the same account keeps the one in hand.
    const DAV* kept = current.dav ? &*current.dav : nullptr;
    if (next.dav && kept && next.dav->password.empty() && next.dav->uri == kept->uri &&
        next.dav->user == kept->user)
      next.dav->password = kept->password;
  }
  // Example: if the current id was "3" and override replaced the list with profiles "7" and "8",
  // the id becomes "7".
  if (!getProfile(next.profiles, next.currentProfileId) && !restored.profiles.empty())
    next.currentProfileId = restored.profiles.front().id;
  return next;
}

namespace {

// What crosses back from a worker: a value or the error's text and kind.
template <class T>
struct Outcome {
  std::optional<T> value;
  QString error;
  bool tooLarge = false;  // the catalogue's text is taken on the caller's thread
};

Outcome<QByteArray> buildInWorker(const ojson& document, const QString& dataDir) {
  Outcome<QByteArray> o;
  try {
    o.value = buildBackupArchive(document, dataDir);
  } catch (const BackupTooLarge& e) {
    o.error = QString::fromUtf8(e.what());
    o.tooLarge = true;
  } catch (const std::exception& e) {
    o.error = QString::fromUtf8(e.what());
  }
  return o;
}

Outcome<Config> restoreInWorker(const QByteArray& bytes, const QString& dataDir,
                                const ArchiveLimits& limits) {
  Outcome<Config> o;
  try {
    RestorePlan plan = readBackupArchive(bytes, limits);
    writeRestoredFiles(plan, dataDir);
    o.value = std::move(plan.config);
  } catch (const std::exception& e) {
    o.error = QString::fromUtf8(e.what());
  }
  return o;
}

}  // namespace

QCoro::Task<QByteArray> backupData(Config config, QString dataDir) {
  // The document is built on the caller's thread, so the worker gets only this JSON copy and the
  // folder path.
  const ojson document = toJson(config);
  QFuture<Outcome<QByteArray>> work = QtConcurrent::run(buildInWorker, document, dataDir);
  const Outcome<QByteArray> out = co_await work;
  releaseFreedMemoryInBackground();  // the packing's buffers
  if (out.tooLarge) {
    commonPrint().log(QStringLiteral("backup refused: ") + out.error, LogLevel::warning);
    throw BackupTooLarge(appLocalizations().backupTooLarge());
  }
  // No value means the worker failed; its text is rethrown here as a BackupError.
  if (!out.value) throw BackupError(out.error);
  co_return *out.value;
}

QCoro::Task<Config> restoreArchive(QByteArray bytes, QString dataDir, ArchiveLimits limits) {
  // Reading and writing both happen in the worker, so files may already be written when this
  // throws for a failed write.
  QFuture<Outcome<Config>> work = QtConcurrent::run(restoreInWorker, bytes, dataDir, limits);
  const Outcome<Config> out = co_await work;
  releaseFreedMemoryInBackground();  // the unpacking's buffers
  if (!out.value) throw BackupError(out.error);
  co_return *out.value;
}

QCoro::Task<Config> recoveryData(QByteArray bytes, RecoveryOption option, Config current, QString dataDir,
                                 ArchiveLimits limits) {
  // `current` is taken by value at the call, so the merge uses the strategy and WebDAV password as
  // they were before the restore began.
  auto restoring = restoreArchive(std::move(bytes), std::move(dataDir), limits);
  const Config restored = co_await std::move(restoring);
  co_return recoverConfig(current, restored, option);
}

}  // namespace velmora::profiles
