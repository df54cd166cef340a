#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// A persistent map of text keys to text values kept as one JSON object in one file.
// Every change rewrites the file atomically (QSaveFile): a crash mid-save leaves the
// previous file whole. A file that exists but cannot be read, or does not hold a
// JSON object of texts, is reported (open() fails) and never replaced silently.
class KeyValueStore {
 public:
  struct OpenResult {
    std::unique_ptr<KeyValueStore> store;  // null when the file is unusable
    QString error;                         // why, when store is null
  };
  static OpenResult open(const QString& path);

  const QString& path() const { return path_; }
  std::optional<QString> getString(const QString& key) const;
  bool contains(const QString& key) const { return values_.count(key) != 0; }
  // Each returns false when the file could not be written; memory then stays as it was.
  bool setString(const QString& key, const QString& value);
  bool remove(const QString& key);
  bool clear();

  // Test seam: called after each chunk written to the temporary file, with the
  // number of bytes written so far (a test can end the process there).
  static void setWriteProbe(std::function<void(qint64)> probe);

 private:
  explicit KeyValueStore(QString path) : path_(std::move(path)) {}
  bool write(const std::map<QString, QString>& values);

  QString path_;
  std::map<QString, QString> values_;
};
