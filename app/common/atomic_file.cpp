/*
 * Writes a file through a temporary that replaces it in one step, and clears temporaries left by
 * replaces that died midway; writeFileAtomically returns an empty text on success or a localized
 * error, and removeStaleTemporaries removes "<name>." plus six ASCII letters or digits once older
 * than a minute.
 */
#include "common/atomic_file.h"

#include "base/file_replace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "l10n/l10n.h"

QString writeFileAtomically(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return appLocalizations().profileFolderNotCreated(path);
  FileReplacement file(path);
  file.write(bytes);
  // An empty commit result means success; otherwise the replacement's reason goes into the error
  // text.
  if (file.commit().isEmpty()) return {};
  return appLocalizations().fileNotWritten(path, file.reason());
}

void removeStaleTemporaries(const QString& path) {
  const QFileInfo store(path);
  const QDir dir = store.absoluteDir();
  const QString prefix = store.fileName() + QLatin1Char('.');
  const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-60);
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    const QString name = f.fileName();
    // Example: for store.json the prefix "store.json." has 11 characters, so only 17-character
    // names qualify.
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix)) continue;
    const QStringView tail = QStringView(name).mid(prefix.size());
    const bool random = std::all_of(tail.begin(), tail.end(),
                                    [](QChar c) { return c.unicode() < 0x80 && (c.isLetterOrNumber()); });
    if (random && f.lastModified().toUTC() < cutoff) QFile::remove(f.absoluteFilePath());
  }
}
