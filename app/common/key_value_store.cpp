#include "common/key_value_store.h"

#include "base/file_replace.h"
#include "common/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
std::function<void(qint64)>& writeProbe() {
  static std::function<void(qint64)> probe;
  return probe;
}

// The map as one compact JSON object: the file's format, written on the writer thread.
QByteArray encodeObject(const std::map<QString, QString>& values) {
  QJsonObject object;
  for (const auto& [k, v] : values) object.insert(k, v);
  QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  // QJsonDocument writes U+FEFF as its raw bytes and, reading, takes a raw one that opens a
  // text for a byte-order mark and drops it: written as an escape, the text comes back whole.
  // (UTF-8 never has these bytes inside another character, and outside texts JSON has none.)
  bytes.replace("\xEF\xBB\xBF", "\\ufeff");
  return bytes;
}

}  // namespace

struct KeyValueStore::Change {
  enum class Kind { set, remove, clear };
  Kind kind = Kind::set;
  QString key;
  std::optional<QString> value;   // a set's text; none while `make` has not run yet
  std::function<QString()> make;  // runs on the writer thread
  std::unique_ptr<QPromise<bool>> done;

  void applyTo(std::map<QString, QString>& values) const {
    switch (kind) {
      case Kind::set:
        if (value) values[key] = *value;
        break;
      case Kind::remove:
        values.erase(key);
        break;
      case Kind::clear:
        values.clear();
        break;
    }
  }
};

// The changes waiting to be written and the thread that writes them, first in first out.
struct KeyValueStore::Writer {
  Writer(QString path, std::map<QString, QString> stored)
      : path(std::move(path)), values(stored), disk(std::move(stored)) {}

  const QString path;
  std::mutex mutex;
  std::condition_variable changed;    // a change was queued, made or written
  std::deque<Change> queue;           // front: the change being written
  std::map<QString, QString> values;  // `disk` and then the queue's changes that are made
  bool stopping = false;
  std::thread thread;
  std::map<QString, QString> disk;  // what the file holds; the writer thread's alone once it runs

  // Under `mutex`.
  void recompute() {
    values = disk;
    for (const Change& c : queue) c.applyTo(values);
  }

  // Under `mutex`: whether the newest change of `key` is a value still being made.
  bool awaitingValue(const QString& key) const {
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
      if (it->kind == Change::Kind::clear) return false;
      if (it->key == key) return it->kind == Change::Kind::set && !it->value;
    }
    return false;
  }

  void run() {
    for (;;) {
      Change* change = nullptr;
      std::function<QString()> make;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        change = &queue.front();  // stays in place: only this thread removes elements
        make = std::move(change->make);
      }
      bool ok = true;
      if (make) {
        std::optional<QString> made;
        try {
          made = make();
        } catch (...) {
          ok = false;
        }
        make = nullptr;  // what it holds is released here, off the caller's thread
        if (ok) {
          {
            std::lock_guard lock(mutex);
            change->value = std::move(made);
            recompute();
          }
          changed.notify_all();
        }
      }
      std::map<QString, QString> next = disk;
      if (ok) {
        change->applyTo(next);
        ok = KeyValueStore::write(path, encodeObject(next));
      }
      std::unique_ptr<QPromise<bool>> done;
      {
        std::lock_guard lock(mutex);
        done = std::move(change->done);
        queue.pop_front();
        if (ok) disk = std::move(next);
        recompute();
      }
      changed.notify_all();
      done->addResult(ok);
      done->finish();
    }
  }
};

void KeyValueStore::setWriteProbe(std::function<void(qint64)> probe) {
  writeProbe() = std::move(probe);
}

KeyValueStore::KeyValueStore(QString path, std::map<QString, QString> values)
    : path_(path), writer_(std::make_unique<Writer>(std::move(path), std::move(values))) {}

KeyValueStore::~KeyValueStore() {
  {
    std::lock_guard lock(writer_->mutex);
    writer_->stopping = true;
  }
  writer_->changed.notify_all();
  if (writer_->thread.joinable()) writer_->thread.join();  // after the last queued change
}

KeyValueStore::OpenResult KeyValueStore::open(const QString& path) {
  removeStaleTemporaries(path);
  const QFileInfo info(path);
  if (!info.exists())  // first run: empty until the first write
    return {std::unique_ptr<KeyValueStore>(new KeyValueStore(path, {})), {}};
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
  std::map<QString, QString> values;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString())
      return {nullptr,
              path + QStringLiteral(": the value of \"") + it.key() + QStringLiteral("\" is not a text")};
    values.emplace(it.key(), it.value().toString());
  }
  return {std::unique_ptr<KeyValueStore>(new KeyValueStore(path, std::move(values))), {}};
}

std::optional<QString> KeyValueStore::getString(const QString& key) const {
  std::unique_lock lock(writer_->mutex);
  writer_->changed.wait(lock, [&] { return !writer_->awaitingValue(key); });
  if (auto it = writer_->values.find(key); it != writer_->values.end()) return it->second;
  return std::nullopt;
}

QFuture<bool> KeyValueStore::queue(Change change) {
  change.done = std::make_unique<QPromise<bool>>();
  change.done->start();
  QFuture<bool> future = change.done->future();
  {
    std::lock_guard lock(writer_->mutex);
    if (!writer_->thread.joinable()) writer_->thread = std::thread([w = writer_.get()] { w->run(); });
    change.applyTo(writer_->values);  // the newest change: the same as recomputing
    writer_->queue.push_back(std::move(change));
  }
  writer_->changed.notify_all();
  return future;
}

bool KeyValueStore::write(const QString& path, const QByteArray& bytes) {
  // Nobody waits on a failed save of the store with a way to show it: it is logged and
  // announced once.
  FileReplacement file(path, WriteFailureNotice::background);
  constexpr qint64 kChunk = 64 * 1024;
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 n = std::min(kChunk, bytes.size() - done);
    if (!file.write(bytes.constData() + done, n)) break;
    done += n;
    if (auto& probe = writeProbe()) probe(done);
  }
  return file.commit().isEmpty();
}

QFuture<bool> KeyValueStore::setStringLater(const QString& key, std::function<QString()> make) {
  Change change;
  change.key = key;
  change.make = std::move(make);
  return queue(std::move(change));
}

bool KeyValueStore::setString(const QString& key, const QString& value) {
  Change change;
  change.key = key;
  change.value = value;
  QFuture<bool> written = queue(std::move(change));
  return written.result();
}

bool KeyValueStore::remove(const QString& key) {
  {
    std::lock_guard lock(writer_->mutex);
    if (!writer_->values.count(key) && !writer_->awaitingValue(key)) return true;
  }
  Change change;
  change.kind = Change::Kind::remove;
  change.key = key;
  QFuture<bool> written = queue(std::move(change));
  return written.result();
}

bool KeyValueStore::clear() {
  Change change;
  change.kind = Change::Kind::clear;
  QFuture<bool> written = queue(std::move(change));
  return written.result();
}
