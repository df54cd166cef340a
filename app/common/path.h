#pragma once

#include <QString>
#include <optional>

// Where every file of the application lives. The data folder is the platform's
// application-data folder; the environment variable VELMORA_DATA_DIR, or
// setHomeDirPath() in tests, moves it elsewhere. Everything inside it is created by
// its writer, not here.
class AppPath {
 public:
  static AppPath& instance();

  QString homeDirPath() const;
  QString configFilePath() const;  // home/config.yaml
  QString profilesPath() const;    // home/profiles
  // home/profiles/<id>.yaml; none for an id that is not all decimal digits, since
  // ids from stored or restored data become file names.
  std::optional<QString> getProfilePath(const QString& profileId) const;
  QString getProvidersRootPath() const;  // home/profiles/providers
  std::optional<QString> getProvidersDirPath(const QString& profileId) const;
  QString tempPath() const;               // home/temp
  QString validateFilePath() const;       // home/temp/validate<fresh id>.yaml, new at every call
  QString sharedPreferencesPath() const;  // home/shared_preferences.json
  QString lockFilePath() const;           // home/Velmora.lock
  QString downloadDirPath() const;

  QString executableDirPath() const;
  static QString executableExtension();  // ".exe" on Windows, "" elsewhere
  QString corePath() const;              // beside the executable: Tessaric + extension
  QString helperPath() const;            // beside the executable: Brisolan + extension

  // Test seams; an empty text restores the platform's answer.
  void setHomeDirPath(const QString& path) { homeOverride_ = path; }
  void setExecutableDirPath(const QString& path) { executableOverride_ = path; }
  void setDownloadDirPath(const QString& path) { downloadOverride_ = path; }

  static bool isValidProfileId(const QString& profileId);

 private:
  QString homeOverride_;
  QString executableOverride_;
  QString downloadOverride_;
};

inline AppPath& appPath() {
  return AppPath::instance();
}

inline constexpr const char kSharedPreferencesFileName[] = "shared_preferences.json";
