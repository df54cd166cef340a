/*
 * Builds every file location of the application from one home folder and creates nothing. The home
 * folder comes from the in-process override, then the VELMORA_DATA_DIR variable, then the
 * platform's application-data location. The profile paths return none for an id that fails
 * isValidProfileId. The executable paths start from their own override, then the running
 * application's folder, then the /proc/self/exe link.
 */
#include "common/path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/ids.h"

namespace {
QString join(const QString& a, const QString& b) {
  return QDir(a).filePath(b);
}
}  // namespace

AppPath& AppPath::instance() {
  static AppPath path;
  return path;
}

// Accepts 1 to 32 characters, each between '0' and '9': "0042" passes, while "", "4a" and a
// 33-digit id fail, so no separator or ".." can reach a file name.
bool AppPath::isValidProfileId(const QString& profileId) {
  if (profileId.isEmpty() || profileId.size() > 32) return false;
  for (const QChar c : profileId)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

QString AppPath::homeDirPath() const {
  // Both the override and the variable are cleaned, so "/data/" and "/data/./" both become
  // "/data". The platform location is returned as given and may be empty when Qt has none.
  if (!homeOverride_.isEmpty()) return QDir::cleanPath(homeOverride_);
  const QString env = qEnvironmentVariable("VELMORA_DATA_DIR");
  if (!env.isEmpty()) return QDir::cleanPath(env);
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppPath::configFilePath() const {
  return join(homeDirPath(), QStringLiteral("config.yaml"));
}

QString AppPath::profilesPath() const {
  return join(homeDirPath(), QStringLiteral("profiles"));
}

std::optional<QString> AppPath::getProfilePath(const QString& profileId) const {
  if (!isValidProfileId(profileId)) return std::nullopt;
  return join(profilesPath(), profileId + QStringLiteral(".yaml"));
}

QString AppPath::getProvidersRootPath() const {
  return join(profilesPath(), QStringLiteral("providers"));
}

std::optional<QString> AppPath::getProvidersDirPath(const QString& profileId) const {
  if (!isValidProfileId(profileId)) return std::nullopt;
  return join(getProvidersRootPath(), profileId);
}

QString AppPath::tempPath() const {
  return join(homeDirPath(), QStringLiteral("temp"));
}

QString AppPath::validateFilePath() const {
  // The name differs between calls only as far as Utils::id() returns a different text.
  return join(tempPath(),
              QStringLiteral("validate") + QString::fromStdString(Utils::id()) + QStringLiteral(".yaml"));
}

QString AppPath::sharedPreferencesPath() const {
  return join(homeDirPath(), QString::fromLatin1(kSharedPreferencesFileName));
}

QString AppPath::lockFilePath() const {
  return join(homeDirPath(), QStringLiteral("Velmora.lock"));
}

QString AppPath::downloadDirPath() const {
  // The override is returned uncleaned. With no platform downloads folder, the user's home folder
  // is used.
  if (!downloadOverride_.isEmpty()) return downloadOverride_;
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return dir.isEmpty() ? QDir::homePath() : dir;
}

QString AppPath::executableDirPath() const {
  if (!executableOverride_.isEmpty()) return executableOverride_;
  // Before a QCoreApplication exists, applicationDirPath() cannot be asked, so the /proc/self/exe
  // link is resolved instead; canonicalPath() gives an empty text where that link does not exist.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString AppPath::executableExtension() {
#ifdef Q_OS_WIN
  return QStringLiteral(".exe");
#else
  return QString();
#endif
}

QString AppPath::corePath() const {
  // On Windows this is "<dir>/Tessaric.exe", elsewhere "<dir>/Tessaric" with no extension.
  return join(executableDirPath(), QStringLiteral("Tessaric") + executableExtension());
}

QString AppPath::helperPath() const {
  return join(executableDirPath(), QStringLiteral("Brisolan") + executableExtension());
}
