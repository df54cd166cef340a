#pragma once

// QtTest first: the records' generic text form must not be visible to QtTest's own overloads.
#include <QTest>

// Shared pieces of the profile tests: running a task to its end, a scripted loopback HTTP
// server for subscriptions, and the real stand-in engine behind a core controller.

#include "core/controller.h"
#include "core/event.h"
#include "core/service.h"

#include "common/path.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace profilestest {

using ojson = nlohmann::ordered_json;

// Runs a task to its end in a nested event loop (tests only) and gives its value or rethrows.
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

// The error text of a task that must fail; a failing check when it succeeds.
template <class T>
QString failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("<no error>");
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A scripted HTTP/1.1 server on 127.0.0.1 (port chosen by the system).
class SubscriptionServer : public QObject {
 public:
  enum class Mode { normal, stallAfterHeaders, dropMidBody, noAnswer };
  struct Route {
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Mode mode = Mode::normal;
    Route() = default;
    Route(int s, std::vector<std::pair<QByteArray, QByteArray>> h, QByteArray b, Mode m)
        : status(s), headers(std::move(h)), body(std::move(b)), mode(m) {}
  };

  SubscriptionServer() {
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = m_server.nextPendingConnection()) {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
      }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
  }

  void route(const QByteArray& path, Route r) { m_routes[path] = std::move(r); }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
  }
  int hits(const QByteArray& path) const { return m_hits.count(path) ? m_hits.at(path) : 0; }
  QByteArray lastUserAgent() const { return m_lastUserAgent; }

 private:
  void onData(QTcpSocket* s) {
    QByteArray& buffer = m_buffers[s];
    buffer += s->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.clear();
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QByteArray path = first.value(1);
    for (const QByteArray& l : lines)
      if (l.toLower().startsWith("user-agent:")) m_lastUserAgent = l.mid(11).trimmed();
    ++m_hits[path];
    auto it = m_routes.find(path);
    Route r = it == m_routes.end() ? Route{404, {}, "missing", Mode::normal} : it->second;
    if (r.mode == Mode::noAnswer) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
    for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (r.mode == Mode::stallAfterHeaders || r.mode == Mode::dropMidBody) {
      s->write(head + r.body.left(r.body.size() / 2));  // half the body, then silence or hang-up
      if (r.mode == Mode::dropMidBody) s->disconnectFromHost();
      return;
    }
    s->write(head + r.body);
    s->disconnectFromHost();
  }

  QTcpServer m_server;
  std::map<QByteArray, Route> m_routes;
  std::map<QByteArray, int> m_hits;
  std::map<QTcpSocket*, QByteArray> m_buffers;
  QByteArray m_lastUserAgent;
};

inline QString enginePath() {
  return qEnvironmentVariable("VELMORA_BINARY_DIR") + QStringLiteral("/bin/Tessaric");
}

// A temporary data folder and the real stand-in engine, optionally with a scenario.
class EngineRun {
 public:
  explicit EngineRun(const ojson& scenario = ojson::object()) {
    AppPath::instance().setHomeDirPath(home.path());
    writeFile(m_scratch.filePath("scenario.json"), QByteArray::fromStdString(scenario.dump()));
    qputenv("TESSARIC_SCENARIO", m_scratch.filePath("scenario.json").toLocal8Bit());
    velmora::core::CoreServiceOptions o;
    o.corePath = enginePath();
    o.connectionWait = std::chrono::seconds(20);
    o.replyLimit = std::chrono::milliseconds(3000);
    service = std::make_unique<velmora::core::CoreService>(o, nullptr, &events);
    controller = std::make_unique<velmora::core::CoreController>(service.get());
    started = await(controller->preload());
  }
  ~EngineRun() {
    await(controller->destroy());
    controller.reset();
    service.reset();
    qunsetenv("TESSARIC_SCENARIO");
    AppPath::instance().setHomeDirPath({});
  }
  QString profilePath(const QString& id) const { return home.filePath(QStringLiteral("profiles/") + id + ".yaml"); }

  QTemporaryDir home;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> controller;
  QString started;  // preload's error text, empty when the engine started

 private:
  QTemporaryDir m_scratch;
};

}  // namespace profilestest
