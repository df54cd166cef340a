#pragma once

// Replacing a file's content in one step: the bytes go to a temporary beside the file, which is
// renamed over it only once every byte has been written. Each write goes straight to the system
// (no buffer in between), so a full disk or a file-size limit fails the write that meets it;
// the temporary is then removed and the old file stays as it was. (A buffered QSaveFile can
// report success for a file whose buffered bytes never reached the disk: an empty or cut-off
// file replaces the old one.) Usable from any thread.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <map>
#include <mutex>
#include <utility>

// Who tells the user that a replacement failed.
enum class WriteFailureNotice {
  caller,      // the caller shows or raises the error text it gets
  background,  // nobody waits for it: WriteFailures logs and announces it, once
};

class FileReplacement {
 public:
  // Creates the missing folders and the temporary; a failure shows in write() and commit().
  explicit FileReplacement(QString path, WriteFailureNotice notice = WriteFailureNotice::caller);
  // Not committed: the temporary goes, the old file stays.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Appends to the new content; false once anything failed (later writes do nothing).
  bool write(const char* data, qint64 size);
  bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
  // Puts the new content in place: "" or the error text ("Cannot write <path>: <reason>").
  QString commit();
  bool failed() const { return !error_.isEmpty(); }
  const QString& error() const { return error_; }
  // The system's reason alone ("No space left on device").
  const QString& reason() const { return reason_; }

 private:
  void fail(const QString& reason);

  QString path_;
  WriteFailureNotice notice_;
  QSaveFile file_;
  QString error_;
  QString reason_;
  bool finished_ = false;
};

// Replaces `path` with `bytes` (folders created): "" or the error text; the old file stays on
// failure.
QString replaceFile(const QString& path, const QByteArray& bytes,
                    WriteFailureNotice notice = WriteFailureNotice::caller);

// The files whose background replacement failed. The first failure of a file is logged as an
// error and announced; more failures of it are not, until a write of it succeeds again.
class WriteFailures final : public QObject {
  Q_OBJECT

 public:
  static WriteFailures& instance();

  // `error` is logged; `reason` (the system's) is what failed() and current() give.
  void report(const QString& path, const QString& reason, const QString& error);
  void clear(const QString& path);
  // The files that failed and have not been written since, with the system's reasons.
  QList<std::pair<QString, QString>> current() const;

 signals:
  // Emitted on the reporting thread; connect with a context object to be told on its thread.
  void failed(const QString& path, const QString& reason);

 private:
  WriteFailures() = default;

  mutable std::mutex mutex_;
  std::map<QString, QString> failing_;  // path → reason
};
