#include "mixed_proxy.h"

#include "system_info.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace tessaric {

namespace {
// Most bytes of request head kept while waiting for the blank line (64 * 1024 = 65536); past that
// the client gets a 431.
constexpr qsizetype kMaxHead = 64 * 1024;

// Builds a complete response that closes the connection. For example, a body of "x\n" yields
// "Content-Length: 2".
QByteArray simpleResponse(int status, const char* reason, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Splits "host:port" or "[v6]:port".
bool splitAuthority(const QByteArray& authority, QString& host, quint16& port) {
  // The last colon is used so that colons inside an IPv6 literal stay in the host: "[::1]:8080"
  // splits at index 5 into "[::1]", which becomes "::1", and port 8080.
  const QString a = QString::fromLatin1(authority);
  const int colon = a.lastIndexOf(QLatin1Char(':'));
  // A colon at index 0 means an empty host, as in ":80"; no colon at all also fails.
  if (colon <= 0) return false;
  bool ok = false;
  const uint p = a.mid(colon + 1).toUInt(&ok);
  // toUInt fails on an empty or non-numeric port; zero and values above 65535 are refused too.
  if (!ok || p == 0 || p > 65535) return false;
  host = a.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  port = static_cast<quint16>(p);
  // "[]:80" strips down to an empty host and is refused here.
  return !host.isEmpty();
}
}  // namespace

// One proxied client connection. It is a child of the MixedProxy and owns both its client socket
// and its upstream socket through Qt parenting.
class ProxySession : public QObject {
 public:
  ProxySession(MixedProxy* owner, QTcpSocket* client) : QObject(owner), owner_(owner), client_(client) {
    // Reparenting ties the socket's lifetime to the session, so the deleteLater in
    // MixedProxy::finished removes both.
    client_->setParent(this);
    connect(client_, &QTcpSocket::readyRead, this, [this] { onClientData(); });
    connect(client_, &QTcpSocket::disconnected, this, [this] { onClientGone(); });
    // Errors and disconnects share one handler; finish() ignores any call after the first.
    connect(client_, &QTcpSocket::errorOccurred, this, [this] { onClientGone(); });
  }

  // id, startText and metadata are set in start() only once the target has passed the loopback
  // check.
  std::string id;
  QString startText;
  json metadata;
  Route route;
  std::uint64_t upload = 0;
  std::uint64_t download = 0;
  // Set only after the route is accepted; MixedProxy::finished unregisters and reports only
  // sessions where this is true.
  bool tracked = false;

  // Snapshot used for connection listings and for onFinished; keys keep this insertion order
  // because json is ordered_json.
  json tracker() const {
    json t = json::object();
    t["id"] = id;
    t["upload"] = upload;
    t["download"] = download;
    t["start"] = startText.toStdString();
    t["metadata"] = metadata;
    t["chains"] = route.chains;
    t["rule"] = route.rule;
    t["rulePayload"] = route.rulePayload;
    return t;
  }

  void abort() {
    // Done first: aborting a socket closes it and then reports it gone, and nothing may read
    // a closed socket.
    state_ = State::Done;
    if (upstream_) upstream_->abort();
    client_->abort();
    finish();
  }

 private:
  void onClientData() {
    // Reads can still arrive after refuse() or abort() has closed the socket.
    if (!client_->isOpen()) return;
    if (state_ == State::Head) {
      head_ += client_->readAll();
      // A first byte of 5 or 4 is taken as a SOCKS greeting. The reply is a fixed refusal shaped
      // for whichever of the two version bytes was seen.
      if (!head_.isEmpty() && (head_[0] == '\x05' || head_[0] == '\x04')) {
        // SOCKS is not served here: say so at once instead of waiting for an HTTP head.
        state_ = State::Done;
        client_->write(head_[0] == '\x05' ? QByteArray("\x05\xff", 2)
                                          : QByteArray("\x00\x5b\0\0\0\0\0\0", 8));
        client_->disconnectFromHost();
        return;
      }
      const qsizetype end = head_.indexOf("\r\n\r\n");
      if (end < 0) {
        if (head_.size() > kMaxHead)
          refuse(431, "Request Header Fields Too Large", "request head too large\n");
        return;
      }
      // Bytes after the blank line, such as a request body or early tunnel data, are held in rest_
      // until upstream is connected. Truncating at end + 2 keeps the CRLF of the last header line,
      // so every header line still ends in CRLF.
      rest_ = head_.mid(end + 4);
      head_.truncate(end + 2);
      start();
    } else if (state_ == State::Connecting) {
      // Data that arrives while connecting is buffered and flushed in onUpstreamConnected.
      rest_ += client_->readAll();
    } else if (state_ == State::Piping) {
      const QByteArray bytes = client_->readAll();
      sendUp(bytes);
    } else {
      // Once Done, input is drained and dropped so readyRead does not keep firing.
      client_->readAll();
    }
  }

  void start() {
    // lineEnd is always found, because head_ was cut just after a CRLF.
    const qsizetype lineEnd = head_.indexOf("\r\n");
    const QList<QByteArray> parts = head_.left(lineEnd).split(' ');
    // A request line split on single spaces must give exactly method, target and version.
    if (parts.size() != 3) {
      refuse(400, "Bad Request", "malformed request line\n");
      return;
    }
    const QByteArray method = parts[0];
    QString host;
    quint16 port = 0;
    if (method == "CONNECT") {
      tunnel_ = true;
      if (!splitAuthority(parts[1], host, port)) {
        refuse(400, "Bad Request", "malformed CONNECT target\n");
        return;
      }
    } else {
      const QUrl url(QString::fromLatin1(parts[1]), QUrl::StrictMode);
      if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        refuse(400, "Bad Request", "only absolute http:// targets are proxied\n");
        return;
      }
      host = url.host();
      port = static_cast<quint16>(url.port(80));
      QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
      if (path.isEmpty()) path = "/";
      if (url.hasQuery()) path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
      QByteArray rewritten = method + ' ' + path + ' ' + parts[2] + "\r\n";
      // Lines are split on LF, and trimmed() removes the CR. Proxy-*, Connection and Keep-Alive
      // headers are dropped, and "Connection: close" is added so that upstream closes after one
      // response, which ends the session.
      const QList<QByteArray> lines = head_.mid(lineEnd + 2).split('\n');
      for (QByteArray l : lines) {
        l = l.trimmed();
        if (l.isEmpty()) continue;
        const QByteArray name = l.left(l.indexOf(':')).trimmed().toLower();
        if (name.startsWith("proxy-") || name == "connection" || name == "keep-alive") continue;
        rewritten += l + "\r\n";
      }
      rewritten += "Connection: close\r\n\r\n";
      forwardHead_ = rewritten;
    }
    // Non-loopback targets are refused before routing, so they get no id, route or tracking.
    if (!isLoopbackHost(host)) {
      if (owner_->onLog)
        owner_->onLog("warning", "[TCP] refused " + host.toStdString() + ":" + std::to_string(port) +
                                     ": only loopback targets are served");
      refuse(403, "Forbidden", "Tessaric only forwards to loopback addresses\n");
      return;
    }
    // Without a router, the route is DIRECT under the "Match" rule, neither rejected nor proxied.
    route = owner_->router ? owner_->router(host, port) : Route{{"DIRECT"}, "Match", "", false, false};

    // A target that parses as an address goes in destinationIP; a name goes in host instead.
    const bool isAddress = !QHostAddress(host).isNull();
    id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    startText = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    metadata = json::object();
    metadata["uid"] = 0;
    metadata["network"] = "tcp";
    metadata["sourceIP"] = client_->peerAddress().toString().toStdString();
    metadata["sourcePort"] = std::to_string(client_->peerPort());
    metadata["destinationIP"] = isAddress ? host.toStdString() : std::string();
    metadata["destinationPort"] = std::to_string(port);
    metadata["host"] = isAddress ? std::string() : host.toStdString();
    metadata["dnsMode"] = "normal";
    metadata["process"] = "";
    metadata["processPath"] = "";
    // Same address that connectToHost uses below.
    metadata["remoteDestination"] = loopbackAddress(host).toString().toStdString();
    metadata["sourceGeoIP"] = json::array();
    metadata["destinationGeoIP"] = json::array();
    metadata["destinationIPASN"] = "";
    metadata["sourceIPASN"] = "";
    metadata["specialRules"] = "";
    metadata["specialProxy"] = "";

    if (owner_->onLog)
      owner_->onLog("info", "[TCP] " + metadata["sourceIP"].get<std::string>() + ":" +
                                metadata["sourcePort"].get<std::string>() + " --> " + host.toStdString() +
                                ":" + std::to_string(port) + " match " + route.rule +
                                (route.rulePayload.empty() ? "" : "(" + route.rulePayload + ")") + " using " +
                                (route.chains.empty() ? "DIRECT" : route.chains.front()));
    // Rejected sessions are refused before tracking, so they never appear in listings or reach
    // onFinished.
    if (route.reject) {
      refuse(403, "Forbidden", "rejected by rule\n");
      return;
    }
    // Registered before connecting so connections() lists the session while it connects.
    tracked = true;
    owner_->active_[id] = this;
    owner_->order_.push_back(this);

    state_ = State::Connecting;
    upstream_ = new QTcpSocket(this);
    connect(upstream_, &QTcpSocket::connected, this, [this] { onUpstreamConnected(); });
    connect(upstream_, &QTcpSocket::readyRead, this, [this] { onUpstreamData(); });
    connect(upstream_, &QTcpSocket::disconnected, this, [this] { onUpstreamGone(); });
    // A failure while connecting gets a 502 to the client; a failure later is handled like the
    // upstream closing.
    connect(upstream_, &QTcpSocket::errorOccurred, this, [this] {
      if (state_ == State::Connecting)
        refuse(502, "Bad Gateway", "the target did not accept the connection\n");
      else
        onUpstreamGone();
    });
    upstream_->connectToHost(loopbackAddress(host), port);
  }

  void onUpstreamConnected() {
    // Set to Piping before the writes, so client data arriving from now on goes straight upstream.
    state_ = State::Piping;
    if (tunnel_) {
      // A tunnel gets its 200 reply from the proxy; a plain request instead sends the rewritten
      // head upstream, and that head counts as upload.
      client_->write("HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
      sendUp(forwardHead_);
    }
    if (!rest_.isEmpty()) sendUp(rest_);
    rest_.clear();
    // Forwards any upstream bytes that became readable before this handler ran.
    onUpstreamData();
  }

  // Bytes count as upload once handed to the socket, both for this session and in the owner's
  // shared totals; proxiedUp grows only on proxied routes.
  void sendUp(const QByteArray& bytes) {
    if (bytes.isEmpty() || !upstream_) return;
    upstream_->write(bytes);
    upload += static_cast<std::uint64_t>(bytes.size());
    owner_->counters_.up += static_cast<std::uint64_t>(bytes.size());
    if (route.proxied) owner_->counters_.proxiedUp += static_cast<std::uint64_t>(bytes.size());
  }

  void onUpstreamData() {
    if (!upstream_ || !upstream_->isOpen()) return;
    const QByteArray bytes = upstream_->readAll();
    if (bytes.isEmpty() || !client_->isOpen()) return;
    client_->write(bytes);
    download += static_cast<std::uint64_t>(bytes.size());
    owner_->counters_.down += static_cast<std::uint64_t>(bytes.size());
    if (route.proxied) owner_->counters_.proxiedDown += static_cast<std::uint64_t>(bytes.size());
  }

  // Forwards whatever upstream still holds, then closes the client gracefully. If the client is
  // not yet unconnected, its disconnected signal later reaches onClientGone, which calls finish().
  void onUpstreamGone() {
    if (state_ == State::Done) return;
    onUpstreamData();
    state_ = State::Done;
    client_->disconnectFromHost();
    if (client_->state() == QAbstractSocket::UnconnectedState) finish();
  }

  void onClientGone() {
    if (upstream_ && upstream_->state() != QAbstractSocket::UnconnectedState) upstream_->disconnectFromHost();
    finish();
  }

  // Done is set first so any further client reads are dropped. finish() runs here only if the
  // socket is already unconnected; otherwise the disconnected signal calls it.
  void refuse(int status, const char* reason, const QByteArray& body) {
    state_ = State::Done;
    client_->write(simpleResponse(status, reason, body));
    client_->disconnectFromHost();
    if (upstream_) upstream_->abort();
    if (client_->state() == QAbstractSocket::UnconnectedState) finish();
  }

  // Runs its body once per session; the QPointer check skips the callback if the owner is already
  // gone.
  void finish() {
    if (finished_) return;
    finished_ = true;
    state_ = State::Done;
    QPointer<MixedProxy> owner = owner_;
    if (owner) owner->finished(this);
  }

  enum class State { Head, Connecting, Piping, Done };
  MixedProxy* owner_;
  QTcpSocket* client_;
  QTcpSocket* upstream_ = nullptr;
  State state_ = State::Head;
  QByteArray head_;
  QByteArray rest_;
  QByteArray forwardHead_;
  bool tunnel_ = false;
  bool finished_ = false;
};

MixedProxy::MixedProxy(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
}

MixedProxy::~MixedProxy() {
  // Cleared first, so that sessions torn down along with the proxy report nothing through it.
  onFinished = nullptr;
}

// Listening again on the same port is a no-op. Any other port closes the old listener before
// binding, so a failed bind leaves nothing listening and fills error.
bool MixedProxy::listen(quint16 port, QString& error) {
  if (server_.isListening() && server_.serverPort() == port) return true;
  server_.close();
  // Always the loopback interface, whatever "allow-lan" says: this engine serves tests only.
  if (!server_.listen(QHostAddress::LocalHost, port)) {
    error = server_.errorString();
    return false;
  }
  return true;
}

void MixedProxy::close() {
  server_.close();
}

// Takes every pending connection; each session is parented to this proxy and manages its own
// lifetime.
void MixedProxy::accept() {
  while (QTcpSocket* s = server_.nextPendingConnection()) new ProxySession(this, s);
}

// Listed in start order, not in id order.
json MixedProxy::connections() const {
  json list = json::array();
  for (const ProxySession* s : order_) list.push_back(s->tracker());
  return list;
}

bool MixedProxy::closeConnection(const std::string& id) {
  auto it = active_.find(id);
  if (it == active_.end()) return false;
  // abort() ends in finished(), which erases this entry; the iterator is not used afterwards.
  it->second->abort();
  return true;
}

void MixedProxy::closeAll() {
  // A copy is taken because each abort() removes its session from order_ during the loop.
  const std::vector<ProxySession*> all = order_;
  for (ProxySession* s : all) s->abort();
}

// Untracked sessions, those refused before routing finished, are only deleted. deleteLater is used
// because this is called from inside the session's own handlers.
void MixedProxy::finished(ProxySession* session) {
  if (session->tracked) {
    active_.erase(session->id);
    order_.erase(std::remove(order_.begin(), order_.end(), session), order_.end());
    if (onFinished) onFinished(session->tracker());
  }
  session->deleteLater();
}

}  // namespace tessaric
