#include "manager/proxy.h"

#include "base/file_replace.h"
#include "base/guarded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace velmora::manager {
namespace {

// The port of the recorded set; none without a record.
std::optional<int> markedPort(const QString& file) {
  if (file.isEmpty()) return std::nullopt;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  const int port = in.readAll().trimmed().toInt(&ok);
  if (!ok || port <= 0) return std::nullopt;
  return port;
}

void mark(const QString& file, int port) {
  if (file.isEmpty()) return;
  QDir().mkpath(QFileInfo(file).absolutePath());
  replaceFile(file, QByteArray::number(port) + '\n', WriteFailureNotice::background);
}

void unmark(const QString& file) {
  if (!file.isEmpty()) QFile::remove(file);
}

}  // namespace

Proxy::Proxy(std::unique_ptr<platform::SystemProxySetting> setting, QObject* parent, QString markFile)
    : QObject(parent), setting_(std::move(setting)), markFile_(std::move(markFile)) {
  // One thread and a FIFO queue: commands reach the system in the order given.
  worker_.setMaxThreadCount(1);
  worker_.setExpiryTimeout(-1);
}

Proxy::~Proxy() {
  worker_.waitForDone();
}

void Proxy::waitForDone() {
  worker_.waitForDone();
}

QCoro::Task<std::optional<bool>> Proxy::startProxy(int port, std::vector<std::string> bypassDomain) {
  auto setting = setting_;
  auto future = QtConcurrent::run(
      &worker_, [setting, port, bypass = std::move(bypassDomain), file = markFile_]() -> std::optional<bool> {
        try {
          const bool applied = setting->apply(port, bypass);
          if (applied) mark(file, port);
          return applied;
        } catch (...) {
          logFailure(QStringLiteral("startProxy"), currentExceptionText());
          return std::nullopt;
        }
      });
  co_return co_await future;
}

QCoro::Task<std::optional<bool>> Proxy::stopProxy() {
  co_return co_await clearOwn(QStringLiteral("stopProxy"), true);
}

QCoro::Task<std::optional<bool>> Proxy::clearIfOwn() {
  co_return co_await clearOwn(QStringLiteral("clearIfOwn"), false);
}

QCoro::Task<std::optional<bool>> Proxy::clearOwn(QString what, bool withoutRecordFile) {
  auto setting = setting_;
  auto future = QtConcurrent::run(
      &worker_, [setting, file = markFile_, what, withoutRecordFile]() -> std::optional<bool> {
        try {
          if (file.isEmpty()) return withoutRecordFile ? std::optional<bool>(setting->clear()) : false;
          const std::optional<int> marked = markedPort(file);
          if (!marked) return false;
          // Changed since by someone else: the setting is theirs now. At a stop of this run, one
          // that cannot be read back is still this run's to clear; at start-up it is left alone.
          const std::optional<int> now = setting->localPort();
          if (now != marked && (now || !withoutRecordFile)) {
            unmark(file);
            return false;
          }
          const bool cleared = setting->clear();
          if (cleared) unmark(file);
          return cleared;
        } catch (...) {
          logFailure(what, currentExceptionText());
          return std::nullopt;
        }
      });
  co_return co_await future;
}

}  // namespace velmora::manager
