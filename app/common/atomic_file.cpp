#include "common/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString writeFileAtomically(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return QStringLiteral("Cannot create the folder of ") + path;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
  if (file.write(bytes) != bytes.size() || !file.commit())
    return QStringLiteral("Cannot write ") + path + QStringLiteral(": ") + file.errorString();
  return {};
}
