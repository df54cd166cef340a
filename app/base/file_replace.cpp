/*
 * Writes a file's new content through an unbuffered QSaveFile and records only the first failure,
 * with its system reason and full error text, cancelling the temporary at once. commit() flushes
 * and renames, then for background notices reports the outcome to WriteFailures. That process-wide
 * registry keeps failing paths under a mutex, so each path is logged and announced once until a
 * successful write clears it.
 */
#include "base/file_replace.h"

#include <QDir>
#include <QFileInfo>

#include "base/print.h"

FileReplacement::FileReplacement(QString path, WriteFailureNotice notice)
    : path_(std::move(path)), notice_(notice), file_(path_) {
  // On this failure file_ stays closed, and write() and commit() return the stored error without
  // touching it.
  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
    reason_ = QStringLiteral("cannot create its folder");
    error_ = QStringLiteral("Cannot create the folder of ") + path_;
    return;
  }
  // Unbuffered: every byte is handed to the system by write() itself, which reports a full
  // disk there and then.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(file_.errorString());
}

FileReplacement::~FileReplacement() {
  // Cancelling removes the temporary, so an abandoned replacement leaves the old file as it was.
  if (!finished_ && file_.isOpen()) file_.cancelWriting();
}

void FileReplacement::fail(const QString& reason) {
  // The first failure wins; later ones keep its reason and error text.
  if (!error_.isEmpty()) return;
  reason_ = reason;
  error_ = QStringLiteral("Cannot write ") + path_ + QStringLiteral(": ") + reason;
  if (file_.isOpen()) file_.cancelWriting();
}

bool FileReplacement::write(const char* data, qint64 size) {
  if (!error_.isEmpty() || finished_) return false;
  // A short count (the disk filled part way) is followed by a write that gives the reason.
  for (qint64 done = 0; done < size;) {
    const qint64 n = file_.write(data + done, size - done);
    if (n <= 0) {
      fail(file_.error() != QFileDevice::NoError ? file_.errorString()
                                                 : QStringLiteral("nothing was written"));
      return false;
    }
    done += n;
  }
  return true;
}

QString FileReplacement::commit() {
  // finished_ makes commit() repeatable: a second call returns the same text without reporting
  // again.
  if (!finished_) {
    finished_ = true;
    if (error_.isEmpty()) {
      if (!file_.flush() || file_.error() != QFileDevice::NoError) {
        fail(file_.errorString());
      } else if (!file_.commit()) {
        // QSaveFile::commit() has already closed the file, so the texts are set here directly.
        reason_ = file_.errorString();
        error_ = QStringLiteral("Cannot write ") + path_ + QStringLiteral(": ") + reason_;
      }
    }
    if (notice_ == WriteFailureNotice::background) {
      if (error_.isEmpty())
        WriteFailures::instance().clear(path_);
      else
        WriteFailures::instance().report(path_, reason_, error_);
    }
  }
  return error_;
}

QString replaceFile(const QString& path, const QByteArray& bytes, WriteFailureNotice notice) {
  FileReplacement file(path, notice);
  // The result of write() is not needed: commit() returns any error it recorded.
  file.write(bytes);
  return file.commit();
}

WriteFailures& WriteFailures::instance() {
  static WriteFailures* failures = new WriteFailures();  // lives for the whole process
  return *failures;
}

void WriteFailures::report(const QString& path, const QString& reason, const QString& error) {
  {
    std::lock_guard lock(mutex_);
    // emplace leaves an existing entry untouched, so a repeated failure of the same path is
    // neither logged nor emitted and keeps its first reason.
    if (!failing_.emplace(path, reason).second) return;
  }
  // Logging and emitting happen after the lock is released, so a directly connected slot can call
  // current() without blocking on the non-recursive mutex.
  commonPrint().log(error + QStringLiteral(" (the previous file is kept)"), LogLevel::error);
  emit failed(path, reason);
}

void WriteFailures::clear(const QString& path) {
  std::lock_guard lock(mutex_);
  failing_.erase(path);
}

QList<std::pair<QString, QString>> WriteFailures::current() const {
  std::lock_guard lock(mutex_);
  QList<std::pair<QString, QString>> out;
  for (const auto& [path, reason] : failing_) out.append({path, reason});
  return out;
}
