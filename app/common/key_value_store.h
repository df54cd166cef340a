#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// A persistent map of text keys to text values kept as one compact JSON object of texts in
// one file. Every change rewrites the file atomically (QSaveFile): a crash mid-save leaves
// the previous file whole. A file that exists but cannot be read, or does not hold a JSON
// object of texts, is reported (open() fails) and never replaced silently.
//
// The store's own writer thread writes the changes one after another in the order they were
// made, so a later change is never overwritten by an earlier one. Reads give the newest value:
// a change counts from the moment it is made, and a write that fails takes its change back
// (the file stays as it was). The destructor waits until every change is written. Its
// functions may be called from any thread.
class KeyValueStore {
 public:
  struct OpenResult {
    std::unique_ptr<KeyValueStore> store;  // null when the file is unusable
    QString error;                         // why, when store is null
  };
  static OpenResult open(const QString& path);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  const QString& path() const { return path_; }
  // The newest value; while a value of `key` is still being made (setStringLater), waits for it.
  std::optional<QString> getString(const QString& key) const;
  bool contains(const QString& key) const { return getString(key).has_value(); }
  // Each waits until the change and those made before it are written, and returns false when
  // the file could not be written; memory then stays as it was.
  bool setString(const QString& key, const QString& value);
  bool remove(const QString& key);
  bool clear();
  // Sets `key` to the text `make` returns; `make` runs on the writer thread, so a large
  // document costs the caller nothing. The future tells whether it was written (false when
  // `make` threw or the file could not be written; memory then goes back as above).
  QFuture<bool> setStringLater(const QString& key, std::function<QString()> make);

  // Test seam: called after each chunk written to the temporary file, with the
  // number of bytes written so far (a test can end the process there).
  static void setWriteProbe(std::function<void(qint64)> probe);

 private:
  struct Writer;
  struct Change;
  KeyValueStore(QString path, std::map<QString, QString> values);
  QFuture<bool> queue(Change change);
  // Replaces the file with `bytes`; false, with the file untouched, when that fails.
  static bool write(const QString& path, const QByteArray& bytes);

  QString path_;
  std::unique_ptr<Writer> writer_;
};
