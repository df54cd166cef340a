#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <map>
#include <memory>
#include <optional>

// The operating system's store of secrets (the WebDAV password lives there, never
// in a file of ours). Behind an interface so that a run without a store can keep
// secrets in memory and tests can use either.
class CredentialStore {
 public:
  struct ReadResult {
    bool ok = false;                // false: the store could not be asked
    std::optional<QString> secret;  // none: no entry
    QString error;
  };
  struct WriteResult {
    bool ok = false;
    QString error;
  };

  virtual ~CredentialStore() = default;
  virtual QCoro::Task<ReadResult> read(QString key) = 0;
  virtual QCoro::Task<WriteResult> write(QString key, QString secret) = 0;
  virtual QCoro::Task<WriteResult> remove(QString key) = 0;

  // The entry name of a WebDAV account.
  static QString davKey(const QString& uri, const QString& user) {
    return QStringLiteral("webdav:") + user + QLatin1Char('@') + uri;
  }
};

// Secrets kept for the life of the process only.
class MemoryCredentialStore final : public CredentialStore {
 public:
  QCoro::Task<ReadResult> read(QString key) override;
  QCoro::Task<WriteResult> write(QString key, QString secret) override;
  QCoro::Task<WriteResult> remove(QString key) override;

 private:
  std::map<QString, QString> secrets_;
};

// The platform's store through QtKeychain (Secret Service on Linux, Credential
// Manager on Windows), under the service name "Velmora".
class KeychainCredentialStore final : public CredentialStore {
 public:
  explicit KeychainCredentialStore(QString service = QStringLiteral("Velmora"))
      : service_(std::move(service)) {}
  QCoro::Task<ReadResult> read(QString key) override;
  QCoro::Task<WriteResult> write(QString key, QString secret) override;
  QCoro::Task<WriteResult> remove(QString key) override;

 private:
  QString service_;
};
