/*
 * Each accepted socket gets a Conn that is shared by the lambdas serving it. The client's bytes
 * are buffered until the header ends, then the head is rewritten and sent on a new upstream
 * socket. After that, bytes flow both ways unchanged until either side closes. The owner reads
 * port() to aim clients at it and lines() to see what they asked for.
 */
#pragma once

// A forwarding HTTP proxy on a loopback port: it takes requests in absolute form
// ("PUT http://localhost:8080/x HTTP/1.1"), records their method and target, and passes each
// on to 127.0.0.1 at the target's port (never elsewhere), one request per connection.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

class ForwardProxy : public QObject {
 public:
  explicit ForwardProxy(QObject* parent = nullptr) : QObject(parent) {
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
    });
    // Port 0 lets the system choose a free port, and port() reports it. If listening fails, port()
    // gives 0.
    server_.listen(QHostAddress::LocalHost, 0);
  }

  quint16 port() const { return server_.serverPort(); }
  // "METHOD target" of every request, as the client sent it.
  QStringList lines() const { return lines_; }

 private:
  // Holds the state for one client connection. Each of the client's lambdas keeps a shared_ptr to
  // it, so it lives as long as those connections.
  struct Conn {
    QByteArray buffer;
    // A QPointer reads as null once the upstream socket is deleted, for example together with its
    // parent client.
    QPointer<QTcpSocket> upstream;
  };

  void serve(QTcpSocket* client) {
    auto conn = std::make_shared<Conn>();
    // When the client hangs up, the upstream side is closed too, and the client is deleted later
    // along with its upstream child.
    QObject::connect(client, &QTcpSocket::disconnected, client, [client, conn] {
      if (conn->upstream) conn->upstream->disconnectFromHost();
      client->deleteLater();
    });
    QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, conn] {
      // Once the head has been forwarded, later client bytes, such as the rest of a body, pass
      // straight through.
      if (conn->upstream) {
        conn->upstream->write(client->readAll());
        return;
      }
      conn->buffer += client->readAll();
      const qsizetype end = conn->buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      QList<QByteArray> head = conn->buffer.left(end).split('\n');
      const QList<QByteArray> first = head.value(0).trimmed().split(' ');
      const QUrl target(QString::fromLatin1(first.value(1)));
      // The line is recorded before validation, so rejected requests still appear in lines().
      lines_ << QString::fromLatin1(first.value(0) + ' ' + first.value(1));
      if (!target.isValid() || target.port() <= 0) return client->disconnectFromHost();
      QByteArray out = first.value(0) + ' ' + target.path(QUrl::FullyEncoded).toLatin1();
      if (target.hasQuery()) out += '?' + target.query(QUrl::FullyEncoded).toLatin1();
      out += ' ' + first.value(2) + "\r\n";
      for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray line = head[i].trimmed();
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        // Connection-level headers are dropped and replaced by "Connection: close", so the
        // upstream ends its reply by closing, and that close then closes the client.
        if (name == "connection" || name == "proxy-connection" || name == "keep-alive") continue;
        out += line + "\r\n";
      }
      // Any bytes already read past the blank line, which are the start of the body, follow the
      // rewritten head.
      out += "Connection: close\r\n\r\n" + conn->buffer.mid(end + 4);
      // Parenting the upstream socket to the client ties its lifetime to the client's.
      auto* upstream = new QTcpSocket(client);
      conn->upstream = upstream;
      QPointer<QTcpSocket> back(client);
      QObject::connect(upstream, &QTcpSocket::readyRead, client, [upstream, back] {
        if (back) back->write(upstream->readAll());
      });
      QObject::connect(upstream, &QTcpSocket::disconnected, client, [upstream, back] {
        if (back) {
          // The last upstream bytes are passed on before the client is closed, so the end of the
          // reply is not lost.
          back->write(upstream->readAll());
          back->disconnectFromHost();
        }
      });
      QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [back](QAbstractSocket::SocketError) {
        if (back) back->disconnectFromHost();
      });
      upstream->connectToHost(QHostAddress::LocalHost, quint16(target.port()));
      upstream->write(out);
    });
  }

  QTcpServer server_;
  QStringList lines_;
};
