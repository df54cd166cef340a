/*
 * Keeps the Config document as JSON text in one KeyValueStore and keeps the WebDAV password apart
 * from it, in a credential store or in memory. The store is opened once, on first use, and its
 * "config" is checked then; a failure leaves store() null for the rest of the run, so each getter
 * gives none and each save refuses. saveConfig files the password first and then hands the text to
 * the store's writer thread. Numbering stops an older save from being queued after a newer one.
 * getConfig puts an empty stored password back from memory or the credential store.
 */
#include "common/preferences.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>

#include "base/print.h"
#include "common/path.h"
#include "models/json_value.h"

namespace {
// A stored document: the JSON text must hold an object that the reader accepts.
std::optional<Config> readConfigText(const QString& text, QString* error) {
  const std::string bytes = text.toStdString();
  // The third argument turns exceptions off, so text that is not JSON gives a discarded value
  // instead of throwing.
  ojson json = ojson::parse(bytes, nullptr, false);
  if (json.is_discarded()) {
    *error = QStringLiteral("the stored configuration is not valid JSON");
    return std::nullopt;
  }
  if (!json.is_object()) {
    *error = QStringLiteral("the stored configuration is not a JSON object");
    return std::nullopt;
  }
  try {
    // A throw from the conversion is turned into the error text rather than escaping.
    return Config::compatibleFromJson(std::move(json));
  } catch (const std::exception& e) {
    *error = QStringLiteral("the stored configuration cannot be read: ") + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}
}  // namespace

Preferences::Preferences(QString storePath, std::shared_ptr<CredentialStore> credentials, QObject* parent)
    : QObject(parent), path_(std::move(storePath)), credentials_(std::move(credentials)) {}

Preferences::~Preferences() = default;

Preferences& Preferences::instance() {
  // Parented to the application object when one exists, so it is destroyed with it; without one,
  // nothing deletes it.
  static Preferences* preferences =
      new Preferences(appPath().sharedPreferencesPath(), std::make_shared<KeychainCredentialStore>(),
                      QCoreApplication::instance());
  return *preferences;
}

KeyValueStore* Preferences::store() {
  if (!opened_) {
    // Set before opening, so a failed open is never retried and every later call gets the same
    // result, null included.
    opened_ = true;
    auto result = KeyValueStore::open(path_);
    store_ = std::move(result.store);
    error_ = result.error;
    if (store_) {
      // A missing "config" is accepted as a fresh file. Only a present but unreadable one drops
      // the store.
      if (const auto text = store_->getString(kConfigKey)) {
        QString why;
        if (!readConfigText(*text, &why)) {
          error_ = path_ + QStringLiteral(": ") + why;
          store_.reset();
        }
      }
    }
    if (!store_)
      CommonPrint::instance().log(QStringLiteral("preferences unreadable: ") + error_, LogLevel::error);
  }
  return store_.get();
}

bool Preferences::isInit() {
  return store() != nullptr;
}

QString Preferences::initError() {
  // Called only to open the store on first use, so that error_ is filled in.
  store();
  return error_;
}

QCoro::Task<std::optional<Config>> Preferences::getConfig() {
  auto* s = store();
  if (!s) co_return std::nullopt;
  const auto text = s->getString(kConfigKey);
  if (!text) co_return std::nullopt;
  QString why;
  auto config = readConfigText(*text, &why);
  if (!config) co_return std::nullopt;
  // The writer stores the password as empty text, so a nonempty one here came from the document
  // itself and is kept.
  if (config->dav && config->dav->password.empty()) {
    const auto password = co_await loadPassword(*config->dav);
    if (password) config->dav->password = password->toStdString();
  }
  co_return config;
}

QCoro::Task<bool> Preferences::saveConfig(Config config) {
  auto* s = store();
  if (!s) co_return false;
  // Numbered as asked for: a save overtaken by a later one while it waited for the credential
  // store is not queued, so an older document never replaces a newer one.
  const std::uint64_t number = ++savesAsked_;
  if (config.dav) co_await storePassword(*config.dav);
  // The store may have been dropped while waiting for the credential store.
  if (store() != s) co_return false;
  if (number < savesQueued_) {
    // Copied first, because another save may reassign lastSave_ while this coroutine is suspended.
    QFuture<bool> newer = lastSave_;
    co_return co_await newer;
  }
  savesQueued_ = number;
  // The text is made and written on the store's writer thread, after the changes queued before
  // it. The writer stores the password as the empty text.
  lastSave_ = s->setStringLater(
      kConfigKey, [config = std::move(config)] { return QString::fromStdString(safeDump(toJson(config))); });
  QFuture<bool> saving = lastSave_;
  co_return co_await saving;
}

std::optional<ClashConfig> Preferences::getClashConfig() {
  auto* s = store();
  if (!s) return std::nullopt;
  const auto text = s->getString(kClashConfigKey);
  if (!text) return std::nullopt;
  ojson json = ojson::parse(text->toStdString(), nullptr, false);
  // Absent, non-JSON or non-object text gives none without a log; only a conversion that throws is
  // logged.
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  try {
    return fromJson<ClashConfig>(json);
  } catch (const std::exception& e) {
    CommonPrint::instance().log(
        QStringLiteral("stored engine options unreadable: ") + QString::fromUtf8(e.what()),
        LogLevel::warning);
    return std::nullopt;
  }
}

void Preferences::clearClashConfig() {
  if (auto* s = store()) s->remove(kClashConfigKey);
}

void Preferences::clearPreferences() {
  // Removes every key, "config" included.
  if (auto* s = store()) s->clear();
}

QCoro::Task<void> Preferences::storePassword(const DAV& dav) {
  // Empty passwords are never filed. An unchanged key and secret skip the write, so repeated saves
  // do not touch the credential store.
  if (dav.password.empty()) co_return;
  const QString key =
      CredentialStore::davKey(QString::fromStdString(dav.uri), QString::fromStdString(dav.user));
  const QString secret = QString::fromStdString(dav.password);
  if (lastStored_ && lastStored_->first == key && lastStored_->second == secret) co_return;
  if (!inMemoryOnly_ && credentials_) {
    const auto result = co_await credentials_->write(key, secret);
    if (result.ok) {
      lastStored_ = std::make_pair(key, secret);
      co_return;
    }
    // From now on every password goes to memory only. The signal is emitted once, because later
    // calls skip this branch; with no credential store at all, the password goes to memory without
    // a signal.
    inMemoryOnly_ = true;
    CommonPrint::instance().log(
        QStringLiteral("credential store unavailable, the WebDAV password is kept for this run only: ") +
            result.error,
        LogLevel::warning);
    emit credentialStoreUnavailable(result.error);
  }
  co_await memory_.write(key, secret);
  lastStored_ = std::make_pair(key, secret);
}

QCoro::Task<bool> Preferences::removePassword(DAV dav) {
  const QString key =
      CredentialStore::davKey(QString::fromStdString(dav.uri), QString::fromStdString(dav.user));
  co_await memory_.remove(key);
  // Forgotten so that saving the same password again writes it again.
  if (lastStored_ && lastStored_->first == key) lastStored_.reset();
  if (!credentials_) co_return true;
  const auto result = co_await credentials_->remove(key);
  if (!result.ok)
    CommonPrint::instance().log(
        QStringLiteral("credential store: the WebDAV password was not removed: ") + result.error,
        LogLevel::warning);
  co_return result.ok;
}

QCoro::Task<std::optional<QString>> Preferences::loadPassword(const DAV& dav) {
  const QString key =
      CredentialStore::davKey(QString::fromStdString(dav.uri), QString::fromStdString(dav.user));
  const auto fromMemory = co_await memory_.read(key);
  // Memory is asked first, since in memory-only mode the password is never in the credential
  // store.
  if (fromMemory.secret) co_return fromMemory.secret;
  if (!credentials_) co_return std::nullopt;
  const auto result = co_await credentials_->read(key);
  if (!result.ok) {
    CommonPrint::instance().log(QStringLiteral("credential store unavailable: ") + result.error,
                                LogLevel::warning);
    co_return std::nullopt;
  }
  // Remembered so that saving a document with this same password does not write it back.
  if (result.secret) lastStored_ = std::make_pair(key, *result.secret);
  co_return result.secret;
}
