#pragma once

// QtTest first: the records' generic toString must not be visible to QtTest's own overloads.
#include <QTest>

// What every test of the engine link needs: the stand-in engine of this build, a way to run a
// task to its end, the scenario and record files of one engine run, a data folder with the
// engine behind a core controller, small file helpers and a capture of the application log.

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/print.h"
#include "common/path.h"
#include "core/core_controller.h"
#include "core/event.h"
#include "core/service.h"
#include "models/common.h"

namespace enginetest {

using ojson = nlohmann::ordered_json;

// The stand-in engine of this build (tests and the engine both land in <build>/bin, so a test
// run by hand finds it beside itself).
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

// The error text of a task that must fail; `none` when it succeeds, so a check on the text fails.
template <class T>
QString failureOf(QCoro::Task<T>&& task, const QString& none = QStringLiteral("<no error>")) {
  try {
    await(std::move(task));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return none;
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes`, making the folders on the way; false when the file could not be written.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write(bytes) == bytes.size();
}

// Link options for the stand-in engine with the given waits.
inline velmora::core::CoreServiceOptions engineOptions(std::chrono::milliseconds connectionWait,
                                                       std::chrono::milliseconds replyLimit,
                                                       QString corePath = enginePath()) {
  velmora::core::CoreServiceOptions o;
  o.corePath = std::move(corePath);
  o.connectionWait = connectionWait;
  o.replyLimit = replyLimit;
  return o;
}

// Short waits, for tests where no engine ever connects: calls give up after 0.4 s. Never for a
// test that starts an engine: on a loaded machine a process may take seconds to connect.
inline velmora::core::CoreServiceOptions fastOptions(QString corePath = enginePath()) {
  auto o =
      engineOptions(std::chrono::milliseconds(400), std::chrono::milliseconds(3000), std::move(corePath));
  o.delayTestLimit = std::chrono::milliseconds(1500);
  return o;
}

// Waits for tests that start the stand-in engine: the connection and the replies end them, and
// the caps are generous so that a loaded machine does not fail the test.
inline velmora::core::CoreServiceOptions engineRunOptions(QString corePath = enginePath()) {
  auto o = engineOptions(std::chrono::seconds(30), std::chrono::seconds(30), std::move(corePath));
  o.startupReplyLimit = std::chrono::seconds(30);
  o.delayTestLimit = std::chrono::seconds(30);
  return o;
}

// One engine run: scenario and record files in a temporary folder, passed through the
// environment the engine inherits.
class EngineFiles {
 public:
  explicit EngineFiles(const ojson& scenario = ojson::object()) {
    writeFile(m_dir.filePath("scenario.json"), QByteArray::fromStdString(scenario.dump()));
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
    QList<QByteArray> out;
    for (const QByteArray& l : readFile(m_dir.filePath("record.jsonl")).split('\n'))
      if (!l.isEmpty()) out.push_back(l);
    return out;
  }
  // The received requests of `method`, parsed, oldest first.
  std::vector<ojson> requests(const std::string& method) const {
    std::vector<ojson> out;
    for (const QByteArray& l : receivedLines()) {
      ojson j = ojson::parse(l.constData(), l.constData() + l.size(), nullptr, false);
      if (j.is_object() && j.value("method", std::string()) == method) out.push_back(std::move(j));
    }
    return out;
  }
  // The last received request of `method`, parsed; null when none.
  ojson lastRequest(const std::string& method) const {
    auto all = requests(method);
    return all.empty() ? ojson(nullptr) : std::move(all.back());
  }

 private:
  QTemporaryDir m_dir;
};

// A temporary data folder (the application's home while it lives) and the real stand-in engine
// behind a link and a core controller. The test starts the engine; it is stopped at the end.
class EngineHome {
 public:
  EngineHome(const ojson& scenario, velmora::core::CoreServiceOptions options) : files(scenario) {
    AppPath::instance().setHomeDirPath(home.path());
    service = std::make_unique<velmora::core::CoreService>(std::move(options), nullptr, &events);
    controller = std::make_unique<velmora::core::CoreController>(service.get());
  }
  ~EngineHome() {
    await(controller->destroy());
    controller.reset();
    service.reset();
    AppPath::instance().setHomeDirPath({});
  }

  QTemporaryDir home;
  EngineFiles files;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> controller;
};

// Collects application log lines ("[APP] ..." payloads) with their levels.
class LogCapture {
 public:
  LogCapture() {
    CommonPrint::instance().setMirror(&m_context, [this](const LogLine& log) { m_lines.push_back(log); });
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
  std::vector<LogLine> m_lines;
};

}  // namespace enginetest
