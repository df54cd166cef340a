#pragma once

// QtTest first: the records' generic text form must not be visible to QtTest's own overloads.
#include <QTest>

// Shared pieces of the profile tests: running a task to its end and the real stand-in engine
// behind a core controller (from tests/support), and a scripted loopback HTTP server for
// subscriptions.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <utility>

#include "../support/engine_support.h"

namespace profilestest {

using enginetest::await;
using enginetest::failureOf;
using enginetest::ojson;
using enginetest::readFile;
using enginetest::writeFile;

// A scripted HTTP/1.1 server on 127.0.0.1 (port chosen by the system).
class SubscriptionServer : public QObject {
 public:
  // drip: the header announces the body, which then comes one byte every 100 ms, never ending.
  enum class Mode { normal, stallAfterHeaders, dropMidBody, noAnswer, drip };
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
        QObject::connect(s, &QTcpSocket::disconnected, this, [this] { ++m_closedByClient; });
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
  int dripped() const { return m_dripped; }
  // Connections closed by the client.
  int closedByClient() const { return m_closedByClient; }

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
    if (r.mode == Mode::drip) {
      s->write("HTTP/1.1 200 X\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
      auto* pump = new QTimer(s);
      QObject::connect(pump, &QTimer::timeout, s, [this, s] {
        s->write("#");
        ++m_dripped;
      });
      pump->start(100);
      return;
    }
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
  int m_dripped = 0;
  int m_closedByClient = 0;
};

// A temporary data folder and the real stand-in engine, optionally with a scenario, started.
class EngineRun : public enginetest::EngineHome {
 public:
  explicit EngineRun(const ojson& scenario = ojson::object())
      : EngineHome(scenario,
                   enginetest::engineOptions(std::chrono::seconds(20), std::chrono::milliseconds(3000))) {
    started = await(controller->preload());
  }
  QString profilePath(const QString& id) const {
    return home.filePath(QStringLiteral("profiles/") + id + ".yaml");
  }

  QString started;  // preload's error text, empty when the engine started
};

}  // namespace profilestest
