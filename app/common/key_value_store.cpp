#include "common/key_value_store.h"

#include "common/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {
std::function<void(qint64)>& writeProbe() {
  static std::function<void(qint64)> probe;
  return probe;
}

}  // namespace

void KeyValueStore::setWriteProbe(std::function<void(qint64)> probe) {
  writeProbe() = std::move(probe);
}

KeyValueStore::OpenResult KeyValueStore::open(const QString& path) {
  std::unique_ptr<KeyValueStore> store(new KeyValueStore(path));
  removeStaleTemporaries(path);
  const QFileInfo info(path);
  if (!info.exists()) return {std::move(store), {}};  // first run: empty until the first write
  if (!info.isFile()) return {nullptr, QStringLiteral("not a file: ") + path};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {nullptr, QStringLiteral("cannot read ") + path + ": " + file.errorString()};
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return {nullptr, QStringLiteral("cannot read ") + path + ": " + file.errorString()};
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return {nullptr, path + QStringLiteral(" is not valid JSON: ") + parseError.errorString()};
  if (!doc.isObject()) return {nullptr, path + QStringLiteral(" does not hold a JSON object")};
  const QJsonObject object = doc.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString())
      return {nullptr,
              path + QStringLiteral(": the value of \"") + it.key() + QStringLiteral("\" is not a text")};
    store->values_.emplace(it.key(), it.value().toString());
  }
  return {std::move(store), {}};
}

std::optional<QString> KeyValueStore::getString(const QString& key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

bool KeyValueStore::write(const std::map<QString, QString>& values) {
  QJsonObject object;
  for (const auto& [k, v] : values) object.insert(k, v);
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

  if (!QDir().mkpath(QFileInfo(path_).absolutePath())) return false;
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  constexpr qint64 kChunk = 64 * 1024;
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 n = file.write(bytes.constData() + done, std::min(kChunk, bytes.size() - done));
    if (n <= 0) {
      file.cancelWriting();
      return false;
    }
    done += n;
    if (auto& probe = writeProbe()) {
      file.flush();
      probe(done);
    }
  }
  return file.commit();
}

bool KeyValueStore::setString(const QString& key, const QString& value) {
  auto next = values_;
  next[key] = value;
  if (!write(next)) return false;
  values_ = std::move(next);
  return true;
}

bool KeyValueStore::remove(const QString& key) {
  if (!values_.count(key)) return true;
  auto next = values_;
  next.erase(key);
  if (!write(next)) return false;
  values_ = std::move(next);
  return true;
}

bool KeyValueStore::clear() {
  if (!write({})) return false;
  values_.clear();
  return true;
}
