#pragma once

// A small scripted HTTP/1.1 server on a loopback port, for the outgoing-request tests. One
// request per connection; replies are chosen by path and may be late, stall, never end or
// never come.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <memory>

struct StubReply {
  enum class Mode {
    normal,     // status, headers and body, then close
    stall,      // read the request, answer nothing
    stallBody,  // headers and part of the body, then nothing
    endless,    // headers without a length, then body chunks forever
    raw,        // the body is the whole answer, written as it is, then close
    drip,       // headers announcing a large body, then one byte of it (or `body`, when it is
                // not empty) every `delayMs`, for ever
  };
  int status = 200;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  int delayMs = 0;
  Mode mode = Mode::normal;
};

struct StubRequest {
  QByteArray method;
  QByteArray target;                      // as sent: a path, or an absolute URL when sent to a proxy
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  QString path() const {
    return target.startsWith('/') ? QString::fromUtf8(target).section(QLatin1Char('?'), 0, 0)
                                  : QUrl(QString::fromUtf8(target)).path();
  }
};

class HttpStub : public QObject {
 public:
  explicit HttpStub(QObject* parent = nullptr) : QObject(parent) {
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) serve(socket);
    });
    m_server.listen(QHostAddress::LocalHost, 0);
  }

  quint16 port() const { return m_server.serverPort(); }
  QUrl url(const QString& path = QStringLiteral("/")) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
  }
  void route(const QString& path, StubReply reply) { m_routes.insert(path, std::move(reply)); }
  void setDefault(StubReply reply) { m_default = std::move(reply); }
  // Decides every reply from the request (and the requests before it) when set.
  void setHandler(std::function<StubReply(const StubRequest&)> handler) { m_handler = std::move(handler); }

  QList<StubRequest> requests() const { return m_requests; }
  // Connections whose client went away before the reply was complete.
  int abandoned() const { return m_abandoned; }
  // Pieces written by dripping replies so far.
  int dripped() const { return m_dripped; }
  int connections() const { return m_connections; }
  // Replies written to their end.
  int completed() const { return m_completed; }

 private:
  struct Conn {
    QByteArray buffer;
    bool answered = false;
    bool complete = false;
  };

  void serve(QTcpSocket* socket) {
    ++m_connections;
    auto conn = std::make_shared<Conn>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, conn] {
      if (!conn->complete) ++m_abandoned;
      socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, conn] {
      conn->buffer += socket->readAll();
      if (conn->answered) return;
      const qsizetype end = conn->buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      StubRequest request;
      const QList<QByteArray> lines = conn->buffer.left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.target = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
          request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
      }
      const qsizetype length = request.headers.value("content-length", "0").toLongLong();
      if (conn->buffer.size() - (end + 4) < length) return;
      request.body = conn->buffer.mid(end + 4, length);
      conn->answered = true;
      m_requests.append(request);
      const StubReply reply = m_handler ? m_handler(request) : m_routes.value(request.path(), m_default);
      QPointer<QTcpSocket> guard(socket);
      if (reply.mode == StubReply::Mode::drip) return drip(socket, reply);
      QTimer::singleShot(reply.delayMs, socket, [this, guard, reply, conn] {
        if (guard) answer(guard, reply, conn);
      });
    });
  }

  void drip(QTcpSocket* socket, const StubReply& reply) {
    StubReply declared = reply;
    declared.body = QByteArray(1024 * 1024, 'd');  // announced, sent a piece at a time
    socket->write(head(declared, true));
    auto* pump = new QTimer(socket);
    const QByteArray piece = reply.body.isEmpty() ? QByteArray("d") : reply.body;
    QObject::connect(pump, &QTimer::timeout, socket, [this, socket, piece] {
      socket->write(piece);
      ++m_dripped;
    });
    pump->start(std::max(1, reply.delayMs));
  }

  static QByteArray head(const StubReply& reply, bool withLength) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\nConnection: close\r\n";
    bool hasType = false;
    for (const auto& [name, value] : reply.headers) {
      out += name + ": " + value + "\r\n";
      hasType = hasType || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!hasType) out += "Content-Type: application/json\r\n";
    if (withLength) out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    return out + "\r\n";
  }

  void answer(QTcpSocket* socket, const StubReply& reply, const std::shared_ptr<Conn>& conn) {
    switch (reply.mode) {
      case StubReply::Mode::stall:
      case StubReply::Mode::drip:  // answered as the request arrives
        return;
      case StubReply::Mode::stallBody: {
        StubReply declared = reply;
        declared.body.append(QByteArray(1024, 'x'));  // announced, never sent
        socket->write(head(declared, true) + reply.body);
        return;
      }
      case StubReply::Mode::endless: {
        socket->write(head(reply, false));
        auto* pump = new QTimer(socket);
        QObject::connect(pump, &QTimer::timeout, socket, [socket] {
          if (socket->bytesToWrite() < 1024 * 1024) socket->write(QByteArray(256 * 1024, 'y'));
        });
        pump->start(5);
        return;
      }
      case StubReply::Mode::raw:
        socket->write(reply.body);
        conn->complete = true;
        socket->disconnectFromHost();
        return;
      case StubReply::Mode::normal:
        break;
    }
    socket->write(head(reply, true) + reply.body);
    conn->complete = true;
    ++m_completed;
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  QHash<QString, StubReply> m_routes;
  StubReply m_default{404, {}, "not found"};
  QList<StubRequest> m_requests;
  std::function<StubReply(const StubRequest&)> m_handler;
  int m_abandoned = 0;
  int m_dripped = 0;
  int m_connections = 0;
  int m_completed = 0;
};
