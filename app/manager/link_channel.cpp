/*
 * Derives a per-user local socket name from the lock file's path. It serves the listening side,
 * which collects newline-ended links from each client, and the sending side, which writes them
 * with blocking waits. Each connection's buffer is shared by its read and disconnect handlers. A
 * client idle past kIdleLimit is aborted, and linkReceived is emitted per complete valid line only
 * once the client disconnects.
 */
#include "manager/link_channel.h"

#include "base/print.h"
#include "base/scheduler.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QUrl>

namespace velmora {
namespace {

// A client that says nothing is dropped after this long.
constexpr std::chrono::milliseconds kIdleLimit{5000};

}  // namespace

QStringList appLinksOf(const QStringList& arguments) {
  QStringList links;
  for (const QString& argument : arguments)
    if (isAppLink(argument)) links << argument;
  return links;
}

QString linkChannelName(const QString& lockFilePath) {
  // Hashing the absolute lock path gives each data folder its own channel; only 16 hex characters
  // of the SHA-256 digest are kept, which keeps the name short.
  const QByteArray key = QFileInfo(lockFilePath).absoluteFilePath().toUtf8();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
#if defined(_WIN32)
  // A named pipe; the listening side restricts it to this user.
  return QStringLiteral("velmora-") + qEnvironmentVariable("USERNAME") + QLatin1Char('-') + digest;
#else
  // A socket file in a folder only this user can enter, so nobody else can take the name.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // When XDG_RUNTIME_DIR is unset or is not a folder, the lock file's folder is used.
  const QString folder =
      !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QFileInfo(lockFilePath).absolutePath();
  return QDir(folder).filePath(QStringLiteral("velmora-") + digest + QStringLiteral(".sock"));
#endif
}

LinkChannelServer::LinkChannelServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  // UserAccessOption limits the socket or pipe to the current user.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &LinkChannelServer::accept);
}

LinkChannelServer::~LinkChannelServer() = default;

QString LinkChannelServer::listen(const QString& name) {
  // Removing first lets listen succeed where a leftover socket of the same name would make it
  // fail.
  QLocalServer::removeServer(name);
  if (server_->listen(name)) return {};
  return server_->errorString();
}

void LinkChannelServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    struct Message {
      QByteArray bytes;
      bool refused = false;
    };
    auto message = std::make_shared<Message>();
    QPointer<QLocalSocket> guard(socket);
    // The idle timer holds a QPointer, so the abort is skipped for a socket already deleted;
    // disconnecting cancels the timer.
    const auto idle = Scheduler::instance().start(kIdleLimit, [guard] {
      if (guard) guard->abort();
    });
    connect(socket, &QLocalSocket::readyRead, this, [socket, message] {
      if (message->refused) return;
      message->bytes.append(socket->readAll());
      // Reading goes on while the buffer stays within kMaxLinkMessage; the first read past it
      // clears the buffer and aborts, and the flag makes later reads and the disconnect handler
      // ignore this client.
      if (message->bytes.size() <= kMaxLinkMessage) return;
      commonPrint().log(QStringLiteral("forwarded links refused: message too large"), LogLevel::warning);
      message->refused = true;
      message->bytes.clear();
      socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, message, idle] {
      Scheduler::instance().cancel(idle);
      socket->deleteLater();
      if (message->refused) return;
      // Data still buffered at disconnect is read here, so a last chunk that came with the close
      // is kept.
      if (socket->bytesAvailable() > 0) message->bytes.append(socket->readAll());
      if (message->bytes.size() > kMaxLinkMessage) return;
      // Only complete lines count: a message cut short loses its last piece.
      const qsizetype end = message->bytes.lastIndexOf('\n');
      if (end < 0) return;
      for (const QByteArray& line : message->bytes.left(end).split('\n')) {
        const QString link = QString::fromUtf8(line).trimmed();
        // Each line is trimmed, so a CRLF ending or surrounding spaces still pass isAppLink.
        if (isAppLink(link)) emit linkReceived(link);
      }
    });
  }
}

bool forwardLinks(const QString& name, const QStringList& links, std::chrono::milliseconds timeout) {
  QByteArray message;
  for (const QString& link : links) {
    if (!isAppLink(link)) continue;
    message += link.toUtf8();
    message += '\n';
  }
  // Nothing valid to send counts as success, and no connection is made.
  if (message.isEmpty()) return true;
  // The sender refuses the same size the server would drop.
  if (message.size() > kMaxLinkMessage) return false;
  QLocalSocket socket;
  const int ms = int(timeout.count());
  socket.connectToServer(name);
  // Each wait gets the full timeout, so the whole exchange can take longer than timeout.
  if (!socket.waitForConnected(ms)) return false;
  socket.write(message);
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(ms)) return false;
  socket.disconnectFromServer();
  // The bytes are already written, so the result is true whether or not the disconnect finishes in
  // time.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(ms);
  return true;
}

}  // namespace velmora
