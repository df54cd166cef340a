#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/credential_store.h"
#include "common/key_value_store.h"
#include "models/clash_config.h"
#include "models/config.h"

// The stored configuration: the whole Config as one JSON text under "config" in the
// key-value store "shared_preferences.json" of the data folder. An older build's
// engine options live under "clash_config" until start-up folds them in and removes
// them. The WebDAV password never goes into the file: it is kept in the credential
// store, or, where there is none, in memory for this run (and the caller is told).
//
// A store file that cannot be read, or whose "config" is not a readable document,
// makes the store unusable: isInit() is false, getConfig() gives none and
// saveConfig() refuses, so the built-in defaults never overwrite the user's document.
class Preferences : public QObject {
  Q_OBJECT

 public:
  static inline const QString kConfigKey = QStringLiteral("config");
  static inline const QString kClashConfigKey = QStringLiteral("clash_config");

  Preferences(QString storePath, std::shared_ptr<CredentialStore> credentials, QObject* parent = nullptr);
  ~Preferences() override;

  // The process-wide instance: the data folder's store and the platform's credential store.
  static Preferences& instance();

  bool isInit();
  // Why the store is unusable (empty when it is usable).
  QString initError();

  QCoro::Task<std::optional<Config>> getConfig();
  // Written off the calling thread, in the order asked for; true once the document is on disk
  // (or a later save, asked for while this one waited for the credential store, is).
  QCoro::Task<bool> saveConfig(Config config);
  std::optional<ClashConfig> getClashConfig();
  void clearClashConfig();
  void clearPreferences();

  // True once a password could not be put into the credential store and is kept
  // in memory only (it is lost at exit).
  bool passwordInMemoryOnly() const { return inMemoryOnly_; }

  // The WebDAV password filed for the account's address and user (a restored archive
  // carries the account without it); none when there is none.
  QCoro::Task<std::optional<QString>> loadPassword(const DAV& dav);
  // Removes the account's password from the credential store and from memory; false when the
  // credential store could not be asked.
  QCoro::Task<bool> removePassword(DAV dav);

 signals:
  // The credential store refused the WebDAV password; it is kept for this run only.
  void credentialStoreUnavailable(const QString& error);

 private:
  KeyValueStore* store();
  QCoro::Task<void> storePassword(const DAV& dav);

  QString path_;
  std::shared_ptr<CredentialStore> credentials_;
  MemoryCredentialStore memory_;
  bool opened_ = false;
  std::unique_ptr<KeyValueStore> store_;
  QString error_;
  bool inMemoryOnly_ = false;
  std::optional<std::pair<QString, QString>> lastStored_;  // key and secret last written
  std::uint64_t savesAsked_ = 0;
  std::uint64_t savesQueued_ = 0;  // the number of the last save handed to the store
  QFuture<bool> lastSave_;
};

inline Preferences& preferences() {
  return Preferences::instance();
}
