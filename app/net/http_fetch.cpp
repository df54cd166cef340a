/*
 * Implements fetch as a small HTTP/1.1 GET client over its own TCP or TLS socket, so the amount of
 * body held in memory stays bounded. fetch loops over redirect hops. For each hop it creates one
 * Exchange, which gets what is left of the overall deadline, and awaits the Exchange's one-shot
 * done. An Exchange connects and writes the request. pump then moves socket bytes into m_in, and
 * parse walks a stage machine through head, body or chunk stages, trailers and finished. Every
 * ending goes through finish, which stops the timers and the slow window, aborts the socket and
 * completes done; fail records the error and clears the body before calling it.
 */
#include "net/http_fetch.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

#include "base/memory.h"
#include "base/one_shot.h"
#include "base/scheduler.h"
#include "net/net_settings.h"

namespace velmora::net {

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Used both as the socket's read buffer and as the largest read per pump round, so at most this
// much sits unparsed.
constexpr qint64 kSocketBuffer = 512 * 1024;  // read off the connection ahead of the parser
// Also the shared budget for all trailer lines of a chunked body.
constexpr qsizetype kHeadLimit = 64 * 1024;   // status line and header fields; trailers
// A chunk-size line still without its newline after this many buffered bytes is malformed.
constexpr qsizetype kLineLimit = 1024;        // one chunk-size line
// Counted per request: the 20th request's redirect is refused, so at most 19 redirects are
// followed.
constexpr int kRedirectLimit = 20;

// Socket errors not listed become UnknownNetworkError.
QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
      return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
      return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
      return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
      return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
      return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError:
      return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
      return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError:
      return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
      return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
      return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError:
      return QNetworkReply::UnknownProxyError;
    default:
      return QNetworkReply::UnknownNetworkError;
  }
}

// 300 and 305 are not treated as redirects; such answers come back with their body.
bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Empty text is false; no sign, space or prefix is accepted, so "-1" or " 5" fail, and hex accepts
// both letter cases.
bool isDigits(QByteArrayView text, bool hex) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
  });
}

// One request over a connection of its own. The socket reads at most its buffer ahead, and only
// when this thread takes the bytes; the body is counted as it is taken.
class Exchange : public QObject {
 public:
  Exchange(QUrl url, QNetworkProxy proxy, const Headers& headers, const HttpLimits& limits,
           std::shared_ptr<CancelToken> token)
      : m_url(std::move(url)),
        m_proxy(std::move(proxy)),
        m_headers(headers),
        m_limits(limits),
        m_token(std::move(token)) {}

  // The scheduler callback captures this, so a pending window timer is cancelled before the object
  // goes.
  ~Exchange() override { stopSlowWindow(); }

  HttpCall call;
  std::optional<QUrl> redirect;  // where a redirect answer points, resolved against the URL
  // fetch awaits this; finish completes it.
  std::shared_ptr<core::OneShot<bool>> done = core::OneShot<bool>::create();

  void start() {
    // Ends before any socket exists; finish tolerates a null socket.
    if (m_token && m_token->isCancelled()) return cancel();
    // A zero or negative remaining share of the deadline, as fetch passes on late hops, counts as
    // timed out.
    if (m_limits.overall && m_limits.overall->count() <= 0) return timeOut();
    const bool tls = m_url.scheme() == QLatin1String("https");
    // Only plain http through an HTTP proxy connects to the proxy directly and names the whole
    // URL; https and other proxy types are left to the socket's own proxy support.
    m_absoluteForm = !tls && m_proxy.type() == QNetworkProxy::HttpProxy;
    if (tls) {
      auto* ssl = new QSslSocket(this);
      // Over TLS the request is written after the handshake, not on connected.
      QObject::connect(ssl, &QSslSocket::encrypted, this, [this] { send(); });
      m_socket = ssl;
    } else {
      m_socket = new QTcpSocket(this);
      QObject::connect(m_socket, &QTcpSocket::connected, this, [this] { send(); });
    }
    m_socket->setProxy(m_absoluteForm ? QNetworkProxy(QNetworkProxy::NoProxy) : m_proxy);
    m_socket->setReadBufferSize(kSocketBuffer);
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { pump(); });
    QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { ended(); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
      // A close is read to its end first: it may be how the body ends.
      if (error != QAbstractSocket::RemoteHostClosedError) fail(replyError(error), m_socket->errorString());
    });
    if (m_token) QObject::connect(m_token.get(), &CancelToken::cancelled, this, [this] { cancel(); });
    m_overall.setSingleShot(true);
    QObject::connect(&m_overall, &QTimer::timeout, this, [this] { timeOut(); });
    if (m_limits.overall) m_overall.start(*m_limits.overall);
    // One timer for both the connect and the inactivity limit: first it waits for the response
    // headers, then it restarts with every received chunk.
    m_idle.setSingleShot(true);
    // The connect limit and the inactivity limit both end up here as stalled.
    QObject::connect(&m_idle, &QTimer::timeout, this, [this] {
      call.stalled = true;
      fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    });
    // Until parseHead replaces it, this one limit covers the connection, the TLS handshake and the
    // wait for the full response head.
    if (m_limits.connect) m_idle.start(*m_limits.connect);

    if (tls) {
      // Ports default to 443 and 80 when the URL names none.
      static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(m_url.host(), quint16(m_url.port(443)));
    } else if (m_absoluteForm) {
      m_socket->connectToHost(m_proxy.hostName(), m_proxy.port());
    } else {
      m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
    }
  }

 private:
  enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers, finished };

  void send() {
    // A connect completing after a cancel or timeout writes nothing.
    if (m_stage == Stage::finished) return;
    QByteArray target;
    if (m_absoluteForm) {
      target = m_url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
      target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
      if (!target.startsWith('/')) target.prepend('/');
    }
    // The authority without user info, such as "host:8080"; toEncoded leaves the leading "//" that
    // the loop strips.
    QByteArray host = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath |
                                      QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (host.startsWith('/')) host.remove(0, 1);
    // Only GET is sent.
    QByteArray out = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!m_url.userName().isEmpty()) {
      const QString pair =
          m_url.userName(QUrl::FullyDecoded) + QLatin1Char(':') + m_url.password(QUrl::FullyDecoded);
      // The URL's user and password, decoded, joined by ':' as UTF-8 and base64-encoded.
      out += "Authorization: Basic " + pair.toUtf8().toBase64() + "\r\n";
    }
    for (const auto& [name, value] : m_headers) {
      // A line break in a value (a typed user agent, say) would start a header of its own.
      if (name.contains('\n') || name.contains('\r') || value.contains('\n') || value.contains('\r'))
        continue;
      out += name + ": " + value + "\r\n";
    }
    // The server closes after the reply, which gives close-delimited bodies their end and keeps
    // the connection from being reused.
    out += "Connection: close\r\n\r\n";
    m_socket->write(out);
  }

  // Takes what the socket holds and reads as far as it goes.
  void pump() {
    while (m_stage != Stage::finished) {
      QByteArray more = m_socket->read(kSocketBuffer);
      if (more.isEmpty()) return;
      // Only after the head do bytes restart the inactivity limit and count toward the slow
      // window; header bytes trickling in do not extend the connect limit.
      if (m_stage != Stage::head) {
        if (m_limits.inactivity) m_idle.start(*m_limits.inactivity);
        m_windowBytes += more.size();
      }
      // When everything was parsed the new bytes replace the buffer; otherwise the consumed prefix
      // is dropped, so m_in holds only unparsed data.
      if (m_pos == m_in.size()) {
        m_in = std::move(more);
      } else {
        m_in.remove(0, m_pos);
        m_in += more;
      }
      m_pos = 0;
      parse();
    }
  }

  qsizetype available() const { return m_in.size() - m_pos; }

  // One line without its end ("\r\n" or "\n"); none while it is incomplete.
  std::optional<QByteArray> takeLine() {
    // Bare "\n" line ends are accepted as well as "\r\n".
    const qsizetype end = m_in.indexOf('\n', m_pos);
    if (end < 0) return std::nullopt;
    QByteArray line = m_in.mid(m_pos, end - m_pos);
    m_pos = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    return line;
  }

  void parse() {
    while (m_stage != Stage::finished) {
      switch (m_stage) {
        case Stage::head:
          if (!parseHead()) return;
          break;
        case Stage::body: {
          qsizetype n = available();
          // With 10 bytes remaining and 25 available, 10 are taken and the reply finishes; the
          // other 15 are never read. With -1, everything is taken until the close.
          if (m_remaining >= 0) n = qsizetype(std::min<qint64>(n, m_remaining));
          if (n == 0) return;
          if (!take(n)) return;
          if (m_remaining >= 0 && (m_remaining -= n) == 0) finish();
          break;
        }
        case Stage::chunkSize: {
          std::optional<QByteArray> line = takeLine();
          // Without a full line, waits unless more than kLineLimit bytes are already buffered.
          if (!line) return available() > kLineLimit ? malformed() : void();
          const qsizetype semicolon = line->indexOf(';');
          // Chunk extensions after ';' are ignored.
          const QByteArray digits = (semicolon < 0 ? *line : line->left(semicolon)).trimmed();
          // At most 15 hex digits keeps the size below 2^60, so the conversion cannot overflow.
          if (!isDigits(digits, true) || digits.size() > 15) return malformed();
          m_remaining = digits.toLongLong(nullptr, 16);
          // Compared against the room left, not a sum: with cap 100 and 90 bytes held, a chunk of
          // 0x20 (32) exceeds 10 and ends the transfer before its data is read.
          if (m_limits.sizeCap >= 0 && m_remaining > m_limits.sizeCap - call.body.size()) return tooLarge();
          // A zero-size chunk ends the data; trailers follow.
          m_stage = m_remaining == 0 ? Stage::trailers : Stage::chunkData;
          break;
        }
        case Stage::chunkData: {
          const qsizetype n = qsizetype(std::min<qint64>(available(), m_remaining));
          if (n == 0) return;
          if (!take(n)) return;
          if ((m_remaining -= n) == 0) m_stage = Stage::chunkEnd;
          break;
        }
        case Stage::chunkEnd: {
          std::optional<QByteArray> line = takeLine();
          // More than one byte buffered without a newline can no longer be "\r\n".
          if (!line) return available() > 1 ? malformed() : void();
          if (!line->isEmpty()) return malformed();
          m_stage = Stage::chunkSize;
          break;
        }
        case Stage::trailers: {
          const qsizetype before = m_pos;
          std::optional<QByteArray> line = takeLine();
          // Trailer lines share one kHeadLimit budget, counted across all of them.
          if (!line) return available() > kHeadLimit - m_trailers ? malformed() : void();
          m_trailers += m_pos - before;
          if (m_trailers > kHeadLimit) return malformed();
          // The empty line ends the message; trailer fields are read past and discarded.
          if (line->isEmpty()) finish();
          break;
        }
        case Stage::finished:
          return;
      }
    }
  }

  // Reads the status line and the header fields once they are all there; false while they are not.
  bool parseHead() {
    // end is the '\n' closing the last header line; skip moves past the blank line that follows,
    // using "\r\n" or "\n" endings, whichever terminator comes first.
    qsizetype end = m_in.indexOf("\n\r\n", m_pos);
    qsizetype skip = 3;
    const qsizetype bare = m_in.indexOf("\n\n", m_pos);
    if (bare >= 0 && (end < 0 || bare < end)) {
      end = bare;
      skip = 2;
    }
    // Waits while the head is incomplete; more than kHeadLimit buffered without its end is
    // malformed.
    if (end < 0 || end - m_pos > kHeadLimit) {
      if (available() > kHeadLimit) malformed(QStringLiteral("The reply's header is too long"));
      return false;
    }
    const QList<QByteArray> lines = m_in.mid(m_pos, end - m_pos).split('\n');
    m_pos = end + skip;

    const QByteArray statusLine = lines.first().trimmed();
    // In "HTTP/1.1 200 OK", index 8 is the space, 9 to 11 the code, and 12 a space or the end, so
    // the reason phrase is optional.
    const QByteArray code = statusLine.mid(9, 3);
    if (!statusLine.startsWith("HTTP/1.") || statusLine.size() < 12 || statusLine[8] != ' ' ||
        !isDigits(code, false) || (statusLine.size() > 12 && statusLine[12] != ' ')) {
      malformed();
      return false;
    }
    const int status = code.toInt();
    // 101 switches protocols, which this reader cannot follow.
    if (status == 101) {
      malformed();
      return false;
    }
    // The interim head is consumed and the stage stays head, so parse looks for the next head
    // under the same connect limit.
    if (status < 200) return true;  // an interim answer: the real one follows

    Headers headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      QByteArray line = lines[i];
      if (line.endsWith('\r')) line.chop(1);
      const qsizetype colon = line.indexOf(':');
      const QByteArray name = line.left(colon);
      // Rejects lines without a name and names with blanks, including folded continuation lines
      // that start with a space or tab.
      if (colon <= 0 || name.contains(' ') || name.contains('\t')) {
        malformed();
        return false;
      }
      headers.append({name, line.mid(colon + 1).trimmed()});
    }
    call.status = status;
    call.headers = headers;

    QByteArray encoding;
    std::optional<QByteArray> length;
    std::optional<QByteArray> location;
    for (const auto& [name, value] : headers) {
      if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
        // Several Transfer-Encoding fields are joined with commas, as one list.
        encoding += (encoding.isEmpty() ? "" : ",") + value;
      } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
        // Repeated Content-Length values must match exactly; at most 18 digits keeps the value
        // below 10^18, within qint64.
        if ((length && *length != value) || !isDigits(value, false) || value.size() > 18) {
          malformed();
          return false;
        }
        length = value;
      } else if (name.compare("location", Qt::CaseInsensitive) == 0) {
        location = value;
      }
    }
    // A redirect without Location is handled as an ordinary answer with its body.
    if (isRedirectStatus(status) && location) {
      redirect = m_url.resolved(QUrl(QString::fromUtf8(*location)));
      finish();
      return true;
    }
    // These answers never carry a body.
    if (status == 204 || status == 304) {
      finish();
      return true;
    }
    // From here the inactivity limit replaces the connect limit; without one, the idle timer
    // stops.
    if (m_limits.inactivity)
      m_idle.start(*m_limits.inactivity);
    else
      m_idle.stop();
    startSlowWindow();
    // Transfer-Encoding takes precedence over Content-Length.
    if (!encoding.isEmpty()) {
      // Chunked when it is the last coding; otherwise the body runs to the close.
      const bool chunked = encoding.split(',').last().trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
      m_stage = chunked ? Stage::chunkSize : Stage::body;
      m_remaining = -1;
    } else if (length) {
      m_remaining = length->toLongLong();
      // A declared length over the cap ends the transfer before any body is read.
      if (m_limits.sizeCap >= 0 && m_remaining > m_limits.sizeCap) {
        tooLarge();
        return false;
      }
      m_stage = Stage::body;
      call.body.reserve(m_remaining);
      if (m_remaining == 0) finish();
    } else {
      m_stage = Stage::body;
      m_remaining = -1;
    }
    return true;
  }

  // Body bytes from the front of the buffer; false (and the transfer ends) past the cap.
  bool take(qsizetype n) {
    // Checked against the whole body so far, chunk by chunk.
    if (m_limits.sizeCap >= 0 && call.body.size() + n > m_limits.sizeCap) {
      tooLarge();
      return false;
    }
    // Grown in place (append copies into a new block, twice the memory for a moment).
    const qsizetype needed = call.body.size() + n;
    if (needed > call.body.capacity()) {
      // Doubling, clamped to the cap: with cap 1000, capacity 600 and 700 needed, it grows to
      // min(1200, 1000) = 1000.
      qsizetype grown = std::max(needed, 2 * call.body.capacity());
      if (m_limits.sizeCap >= 0) grown = std::min<qsizetype>(grown, m_limits.sizeCap);
      call.body.reserve(grown);
    }
    call.body.append(m_in.constData() + m_pos, n);
    m_pos += n;
    return true;
  }

  // The connection closed: the end of a body that runs to the close, otherwise a cut reply.
  void ended() {
    // Bytes still buffered are parsed before the close is judged.
    pump();
    if (m_stage == Stage::finished) return;
    // Only a body without a declared length or chunks ends cleanly at the close; a close in the
    // head, inside a length or inside a chunk is a cut reply.
    if (m_stage == Stage::body && m_remaining < 0) return finish();
    fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
  }

  void malformed(const QString& text = QStringLiteral("The server's reply is not valid HTTP")) {
    fail(QNetworkReply::ProtocolFailure, text);
  }
  void tooLarge() {
    call.tooLarge = true;
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
  }
  void timeOut() {
    call.timedOut = true;
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
  }
  void cancel() {
    call.cancelled = true;
    fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
  }

  void fail(QNetworkReply::NetworkError error, const QString& text) {
    // The first ending wins; later errors are ignored. Any failure clears the body, so a failed
    // call carries no partial data.
    if (m_stage == Stage::finished) return;
    call.error = error;
    call.errorText = text;
    call.body = QByteArray();
    finish();
  }

  // The body's first window starts with the response headers; each one that ends with enough
  // bytes received starts the next.
  void startSlowWindow() {
    // Does nothing without a window limit or while a window is already running.
    if (!m_limits.slowWindow || m_slowTimer) return;
    m_scheduler = &Scheduler::instance();
    m_windowBytes = 0;
    // With a 10 s window and slowBytes of 1000, a window that ends with 999 bytes counted by pump
    // sets tooSlow.
    m_slowTimer = m_scheduler->start(*m_limits.slowWindow, [this] {
      // Cleared first so stopSlowWindow does not cancel a timer that has already fired.
      m_slowTimer = 0;
      if (m_stage == Stage::finished) return;
      if (m_windowBytes < m_limits.slowBytes) {
        call.tooSlow = true;
        return fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
      }
      startSlowWindow();
    });
  }
  void stopSlowWindow() {
    if (m_slowTimer) m_scheduler->cancel(std::exchange(m_slowTimer, 0));
  }

  void finish() {
    m_stage = Stage::finished;
    stopSlowWindow();
    m_idle.stop();
    m_overall.stop();
    m_in = QByteArray();
    if (m_socket) {
      // Signals are disconnected before the abort, so its disconnected or error signals do not
      // re-enter ended or fail.
      m_socket->disconnect(this);
      m_socket->abort();
    }
    done->complete(true);
  }

  QUrl m_url;
  QNetworkProxy m_proxy;
  Headers m_headers;
  HttpLimits m_limits;
  std::shared_ptr<CancelToken> m_token;
  bool m_absoluteForm = false;  // an http URL through an HTTP proxy: the request names the whole URL
  QTcpSocket* m_socket = nullptr;
  QTimer m_idle;
  QTimer m_overall;
  Scheduler* m_scheduler = nullptr;  // the one the slow-transfer window runs on
  Scheduler::TimerId m_slowTimer = 0;
  qint64 m_windowBytes = 0;  // received in the current window
  QByteArray m_in;           // read off the socket, parsed up to m_pos
  qsizetype m_pos = 0;
  Stage m_stage = Stage::head;
  // Counts down as bytes are taken in body and chunk-data stages.
  qint64 m_remaining = -1;  // of the body or the chunk; -1: up to the close
  qsizetype m_trailers = 0;
};

}  // namespace

QCoro::Task<HttpCall> fetch(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, HttpLimits limits,
                            ProxyChooser proxyFor, std::shared_ptr<CancelToken> token) {
  // One deadline for all hops; each hop gets what is left, clamped to zero.
  std::optional<QDeadlineTimer> deadline;
  if (limits.overall) deadline = QDeadlineTimer(*limits.overall);
  // Exact URLs requested so far in this fetch.
  QSet<QUrl> visited;
  for (int hop = 1;; ++hop) {
    visited.insert(url);
    HttpLimits hopLimits = limits;
    if (deadline)
      hopLimits.overall = std::chrono::milliseconds(std::max<qint64>(deadline->remainingTime(), 0));
    // Without a chooser every hop goes without a proxy.
    const QNetworkProxy proxy = proxyFor ? proxyFor(url) : QNetworkProxy(QNetworkProxy::NoProxy);
    auto exchange = std::make_unique<Exchange>(url, proxy, headers, hopLimits, token);
    exchange->start();
    auto finished = exchange->done->wait();
    co_await std::move(finished);
    // The results are moved out before the exchange, with its socket and timers, is destroyed.
    HttpCall call = std::move(exchange->call);
    const std::optional<QUrl> next = exchange->redirect;
    exchange.reset();
    // What arrived before a cut goes, and the C library hands it back to the system.
    if (call.tooLarge) releaseFreedMemoryInBackground();
    if (!next) co_return call;
    // A target rejected by isWebUrl, or a step from https down to http, returns the redirect
    // answer with InsecureRedirectError.
    if (!isWebUrl(*next) ||
        (url.scheme() == QLatin1String("https") && next->scheme() == QLatin1String("http"))) {
      call.error = QNetworkReply::InsecureRedirectError;
      call.errorText = QStringLiteral("Insecure redirect");
      co_return call;
    }
    // Any URL already requested in this fetch counts as a loop.
    if (visited.contains(*next)) {
      call.error = QNetworkReply::TooManyRedirectsError;
      call.errorText = QStringLiteral("Redirect loop");
      call.redirectLoop = true;
      co_return call;
    }
    if (hop >= kRedirectLimit) {
      call.error = QNetworkReply::TooManyRedirectsError;
      call.errorText = QStringLiteral("Too many redirects");
      co_return call;
    }
    url = *next;
  }
}

}  // namespace velmora::net
