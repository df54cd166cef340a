#pragma once

// QtTest first: the records' generic toString must not be visible to QtTest's own overloads.
#include <QTest>

// Shared pieces of the engine-link tests: the real stand-in engine, its scenario and record
// files, a log capture and a listener that records events.

#include "core/event.h"
#include "core/service.h"

#include "common/print.h"
#include "models/common.h"
#include "models/core.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace coretest {

using ojson = nlohmann::ordered_json;

// The stand-in engine of this build (tests and the engine both land in <build>/bin).
inline QString enginePath() {
  const QString build = qEnvironmentVariable("VELMORA_BINARY_DIR");
  if (build.isEmpty()) return QCoreApplication::applicationDirPath() + QStringLiteral("/Tessaric");
  return build + QStringLiteral("/bin/Tessaric");
}

// Runs a task to its end in a nested event loop and gives its value or rethrows its error.
template <class T>
T await(QCoro::Task<T>&& task) {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  auto runner = [](QCoro::Task<T> t, std::optional<T>& v, std::exception_ptr& e, bool& d,
                   QEventLoop& l) -> QCoro::Task<> {
    try {
      v.emplace(co_await std::move(t));
    } catch (...) {
      e = std::current_exception();
    }
    d = true;
    l.quit();
  }(std::move(task), value, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void await(QCoro::Task<void>&& task) {
  auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(task));
  await(std::move(wrapped));
}

// Collects application log lines ("[APP] ..." payloads) with their levels.
class LogCapture {
 public:
  LogCapture() {
    CommonPrint::instance().setMirror(&m_context, [this](const Log& log) { m_lines.push_back(log); });
  }
  ~LogCapture() { CommonPrint::instance().resetMirror(); }
  int count(const QString& part, std::optional<LogLevel> level = std::nullopt) const {
    int n = 0;
    for (const auto& l : m_lines)
      if (QString::fromStdString(l.payload).contains(part) && (!level || l.logLevel == *level)) ++n;
    return n;
  }
  QString joined(LogLevel level) const {
    QString out;
    for (const auto& l : m_lines)
      if (l.logLevel == level) out += QString::fromStdString(l.payload);
    return out;
  }

 private:
  QObject m_context;
  std::vector<Log> m_lines;
};

struct SeenEvent {
  QString kind;
  QString text;
  bool superseded = false;
};

class RecordingListener : public velmora::core::CoreEventListener {
 public:
  std::vector<SeenEvent> seen;
  void onLog(const Log& log) override { seen.push_back({"log", QString::fromStdString(log.payload)}); }
  void onDelay(const Delay& d) override {
    seen.push_back({"delay", QString::fromStdString(d.name) + "=" + QString::number(d.value.value_or(-99))});
  }
  void onRequest(const TrackerInfo& t) override { seen.push_back({"request", QString::fromStdString(t.id)}); }
  void onLoaded(const QString& name) override { seen.push_back({"loaded", name}); }
  void onCrash(const QString& message, bool superseded) override { seen.push_back({"crash", message, superseded}); }
  int count(const QString& kind) const {
    return int(std::count_if(seen.begin(), seen.end(), [&](const SeenEvent& e) { return e.kind == kind; }));
  }
};

// A helper-service stand-in that is never usable and counts stop requests.
class CountingHelper : public velmora::core::CoreHelperLink {
 public:
  int stops = 0;
  QCoro::Task<bool> isUsable() override { co_return false; }
  QCoro::Task<bool> startCore(QString) override { co_return false; }
  QCoro::Task<bool> stopCore() override {
    ++stops;
    co_return false;
  }
};

// One engine run: scenario and record files in a temporary folder, passed through the
// environment the engine inherits.
class EngineFiles {
 public:
  explicit EngineFiles(const ojson& scenario = ojson::object()) {
    QFile f(m_dir.filePath("scenario.json"));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(scenario.dump()));
    f.close();
    qputenv("TESSARIC_SCENARIO", m_dir.filePath("scenario.json").toLocal8Bit());
    qputenv("TESSARIC_RECORD", m_dir.filePath("record.jsonl").toLocal8Bit());
  }
  ~EngineFiles() {
    qunsetenv("TESSARIC_SCENARIO");
    qunsetenv("TESSARIC_RECORD");
  }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  // Every line the engine received, verbatim.
  QList<QByteArray> receivedLines() const {
    QFile f(m_dir.filePath("record.jsonl"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out;
    for (const QByteArray& l : f.readAll().split('\n'))
      if (!l.isEmpty()) out.push_back(l);
    return out;
  }
  // The last received request of `method`, parsed; null when none.
  ojson lastRequest(const std::string& method) const {
    const auto lines = receivedLines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      ojson j = ojson::parse(it->constData(), it->constData() + it->size(), nullptr, false);
      if (j.is_object() && j.value("method", std::string()) == method) return j;
    }
    return nullptr;
  }

 private:
  QTemporaryDir m_dir;
};

inline velmora::core::CoreServiceOptions fastOptions(QString corePath = enginePath()) {
  velmora::core::CoreServiceOptions o;
  o.corePath = std::move(corePath);
  o.connectionWait = std::chrono::milliseconds(400);
  o.replyLimit = std::chrono::milliseconds(3000);
  o.delayTestLimit = std::chrono::milliseconds(1500);
  return o;
}

}  // namespace coretest
