/*
 * Two stores of secrets behind one coroutine interface: an in-memory map for the process's life
 * and QtKeychain jobs for the platform store. Each keychain call builds a job, starts it, suspends
 * until its finished signal, then maps the job's error onto ok, secret and error text.
 */
#include "common/credential_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

QCoro::Task<CredentialStore::ReadResult> MemoryCredentialStore::read(QString key) {
  // ok with no secret unless the key is present.
  ReadResult result{true, std::nullopt, {}};
  if (auto it = secrets_.find(key); it != secrets_.end()) result.secret = it->second;
  co_return result;
}

QCoro::Task<CredentialStore::WriteResult> MemoryCredentialStore::write(QString key, QString secret) {
  secrets_[key] = secret;
  co_return WriteResult{true, {}};
}

QCoro::Task<CredentialStore::WriteResult> MemoryCredentialStore::remove(QString key) {
  secrets_.erase(key);
  co_return WriteResult{true, {}};
}

namespace {
// Jobs are deleted by us (not auto-deleted) so their error can be read after `finished`.
template <class Job>
std::unique_ptr<Job, void (*)(Job*)> makeJob(const QString& service, const QString& key) {
  auto* job = new Job(service);
  job->setAutoDelete(false);
  job->setKey(key);
  // Freed through deleteLater when the pointer goes out of scope, not deleted at once.
  return {job, [](Job* j) { j->deleteLater(); }};
}
}  // namespace

QCoro::Task<CredentialStore::ReadResult> KeychainCredentialStore::read(QString key) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
  job->start();
  // Suspends until finished fires; the unique pointer keeps the job alive meanwhile.
  co_await qCoro(job.get(), &QKeychain::Job::finished);
  if (job->error() == QKeychain::NoError) co_return ReadResult{true, job->textData(), {}};
  // A missing entry is not a failure: the store answered, there is just no secret.
  if (job->error() == QKeychain::EntryNotFound) co_return ReadResult{true, std::nullopt, {}};
  co_return ReadResult{false, std::nullopt, job->errorString()};
}

QCoro::Task<CredentialStore::WriteResult> KeychainCredentialStore::write(QString key, QString secret) {
  auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
  job->setTextData(secret);
  job->start();
  co_await qCoro(job.get(), &QKeychain::Job::finished);
  if (job->error() == QKeychain::NoError) co_return WriteResult{true, {}};
  co_return WriteResult{false, job->errorString()};
}

QCoro::Task<CredentialStore::WriteResult> KeychainCredentialStore::remove(QString key) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
  job->start();
  co_await qCoro(job.get(), &QKeychain::Job::finished);
  // Deleting an absent entry counts as done.
  if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
    co_return WriteResult{true, {}};
  co_return WriteResult{false, job->errorString()};
}
