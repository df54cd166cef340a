/*
 * Decides whether a path would lie strictly inside a folder once links are resolved, and turns
 * bytes into text only when they are valid UTF-8.
 */
#include "views/proxies/upload_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

namespace velmora::views::proxies {

bool isInsideFolder(const QString& path, const QString& folder) {
  if (path.isEmpty() || folder.isEmpty()) return false;
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return false;
  // The deepest part that exists is resolved with its links; what does not exist yet is
  // appended as written, and may not climb with "..".
  QString existing = QFileInfo(path).absoluteFilePath();
  QStringList tail;
  // Walks up until a part exists, keeping the missing names in order: for data/new/a.yaml with
  // only data present, existing ends as data and tail as [new, a.yaml].
  while (!QFileInfo::exists(existing)) {
    const QFileInfo info(existing);
    if (info.isSymLink()) return false;  // a dangling link
    const QString parent = info.path();
    // A path that is its own parent is the filesystem root, so nothing on the path exists.
    if (parent == existing) return false;
    tail.prepend(info.fileName());
    existing = parent;
  }
  for (const QString& part : tail)
    if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
  QString resolved = QFileInfo(existing).canonicalFilePath();
  if (resolved.isEmpty()) return false;
  if (!tail.isEmpty()) resolved += QLatin1Char('/') + tail.join(QLatin1Char('/'));
  resolved = QDir::cleanPath(resolved);
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  // Needing more than the prefix means at least one name follows the folder, so the folder itself
  // is never counted as inside it.
  return resolved.startsWith(prefix) && resolved.size() > prefix.size();
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  // Stateless: the bytes are decoded on their own, with nothing held for a later call, and
  // hasError then reports any invalid sequence in them.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace velmora::views::proxies
