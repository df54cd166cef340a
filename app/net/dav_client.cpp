/*
 * Talks WebDAV to the user's server for backup and recovery. Each public method forwards to a
 * static Session coroutine that holds a shared_ptr to the session, so the network manager, the
 * credentials and the negotiated authentication stay alive until that coroutine ends. Every
 * request goes through send, which retries after a 401 challenge and follows 302 replies, and
 * through sendOnce, which builds the request. Authentication state is shared across requests:
 * takeChallenge sets the scheme and the Digest parameters, and authorization reads them and
 * advances the nonce count. Any failed step throws DavError through fail.
 */
#include "net/dav_client.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include "base/guarded.h"
#include "common/http.h"
#include "l10n/l10n.h"

#include <cstring>
#include <map>

namespace velmora::net {

namespace {

// Lower-case hex of the MD5 digest, the form Digest authentication hashes over.
QByteArray md5Hex(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray originOf(const QUrl& url) {
  return (url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
          QString::number(url.port(url.scheme().toLower() == u"https" ? 443 : 80)))
      .toUtf8();
}

// Any 3xx status counts, not only 302.
bool isRedirect(int status) {
  return status >= 300 && status < 400;
}

// The first Location header, resolved against the request URL so a relative target such as "../b"
// works. With no such header the result is an empty, invalid QUrl, which every caller tests with
// isValid.
QUrl locationOf(const HttpCall& answer, const QUrl& url) {
  for (const auto& [key, value] : answer.headers)
    if (key.compare("location", Qt::CaseInsensitive) == 0) return url.resolved(QUrl::fromEncoded(value));
  return {};
}

}  // namespace

// Scans once from left to right. Runs of non-token bytes (commas, blanks, NUL) are skipped. A
// token followed by "=" is a name with a value; a token without "=" is skipped. For `realm="a b",
// nonce=xyz` the result is realm→"a b" and nonce→xyz. A name that appears twice keeps its last
// value.
std::map<QByteArray, QByteArray> readChallengeParams(const QByteArray& text) {
  // Token characters of the header grammar; a quoted value keeps what "\" escapes, whatever
  // it is ("a\\b" is a\b).
  auto isToken = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  };
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::map<QByteArray, QByteArray> out;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (text[i] == '\0' || !isToken(text[i])) {
      ++i;
      continue;
    }
    qsizetype k = i;
    while (k < n && text[k] != '\0' && isToken(text[k])) ++k;
    const QByteArray name = text.mid(i, k - i).toLower();
    qsizetype j = k;
    while (j < n && isBlank(text[j])) ++j;
    if (j >= n || text[j] != '=') {  // the scheme's name, or a word without a value
      // Resume right after the bare word, so a following "name=value" is still read.
      i = k;
      continue;
    }
    ++j;
    while (j < n && isBlank(text[j])) ++j;
    QByteArray value;
    if (j < n && text[j] == '"') {
      ++j;
      while (j < n && text[j] != '"') {
        // The byte after a backslash is taken literally. A backslash that is the last byte is kept
        // as it is.
        if (text[j] == '\\' && j + 1 < n) ++j;
        value += text[j];
        ++j;
      }
      if (j < n) ++j;  // the closing quote
    } else {
      while (j < n && text[j] != ',' && !isBlank(text[j])) value += text[j++];
    }
    out[name] = value;
    i = j;
  }
  return out;
}

// Per-client request context. base, user, password, fileName and timeouts are fixed at
// construction. scheme, challenge and nonceCount are the negotiated authentication, which each
// request reads and each 401 may replace.
struct DAVClient::Session {
  enum class Scheme { none, basic, digest };
  struct Challenge {
    QByteArray realm, nonce, opaque, algorithm, qop;
    bool stale = false;
  };

  QUrl base;
  QString user;
  QString password;
  QString fileName;
  Timeouts timeouts;
  // The application's proxy decision, like every other outgoing request: through the engine
  // while the proxy runs.
  QNetworkAccessManager* client = VelmoraHttpOverrides::createHttpClient();
  Scheme scheme = Scheme::none;
  Challenge challenge;
  // Counts Digest requests under the current nonce; reset to 0 whenever a new challenge is taken.
  int nonceCount = 0;

  // The manager is deleted through its event loop instead of at once.
  ~Session() { client->deleteLater(); }

  // kFolder, a slash and the file name as typed, e.g. "a.zip" gives kFolder + "/a.zip".
  QString backupFile() const { return QLatin1String(kFolder) + QLatin1Char('/') + fileName; }
  QUrl urlOf(const QString& path, bool folder = false) const;
  bool sameOrigin(const QUrl& url) const { return originOf(url) == originOf(base); }
  QByteArray authorization(const QByteArray& verb, const QUrl& url);
  bool takeChallenge(const HttpCall& answer);
  [[noreturn]] static void fail(const QByteArray& verb, const QUrl& url, const HttpCall& answer);

  static QCoro::Task<HttpCall> send(std::shared_ptr<Session> self, QByteArray verb, QUrl url,
                                    QByteArray body = {}, std::map<QByteArray, QByteArray> headers = {});
  static QCoro::Task<HttpCall> sendOnce(std::shared_ptr<Session> self, QByteArray verb, QUrl url,
                                        QByteArray body, std::map<QByteArray, QByteArray> headers);
  static QCoro::Task<bool> ping(std::shared_ptr<Session> self);
  static QCoro::Task<void> makeFolder(std::shared_ptr<Session> self);
  static QCoro::Task<void> makeLevels(std::shared_ptr<Session> self, QString folder);
  static QCoro::Task<void> requireOptions(std::shared_ptr<Session> self, QString path);
  static QCoro::Task<bool> backup(std::shared_ptr<Session> self, QByteArray bytes);
  static QCoro::Task<QByteArray> recovery(std::shared_ptr<Session> self);
};

// Uses the default Timeouts: 8 s to connect and 60 s of transfer inactivity.
DAVClient::DAVClient(const DAV& dav, QObject* parent) : DAVClient(dav, Timeouts{}, parent) {}

DAVClient::DAVClient(const DAV& dav, Timeouts timeouts, QObject* parent)
    : QObject(parent), session_(std::make_shared<Session>()) {
  Session& s = *session_;
  s.user = QString::fromStdString(dav.user);
  s.password = QString::fromStdString(dav.password);
  s.fileName = QString::fromStdString(dav.fileName);
  s.timeouts = timeouts;
  QString uri = QString::fromStdString(dav.uri);
  // With a trailing slash the base names a folder, so urlOf appends segments after it instead of
  // replacing its last one.
  if (!uri.endsWith(QLatin1Char('/'))) uri += QLatin1Char('/');
  // A URI that fails strict parsing leaves base invalid; ping then answers false without sending
  // anything.
  s.base = QUrl(uri, QUrl::StrictMode);
  // Redirects are left to send, which decides whether to follow them and with what credentials.
  s.client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // The coroutine owns its own copies of the session and the completer, so it can finish after the
  // client is gone. Any exception from ping becomes false, and the result completes the one-shot
  // that pingResult waits on.
  auto checking = [](std::shared_ptr<Session> session,
                     std::shared_ptr<core::OneShot<bool>> done) -> QCoro::Task<void> {
    bool ok = false;
    try {
      auto pinging = Session::ping(std::move(session));
      ok = co_await std::move(pinging);
    } catch (...) {
      ok = false;
    }
    done->complete(ok);
  };
  detach(checking(session_, pingCompleter_), QStringLiteral("WebDAV reachability"));
}

DAVClient::~DAVClient() = default;

QCoro::Task<bool> DAVClient::pingResult() {
  // A local copy keeps the completer alive across the suspension.
  auto done = pingCompleter_;
  const std::optional<bool> result = co_await done->wait();
  // An empty result counts as unreachable.
  co_return result.value_or(false);
}

QString DAVClient::backupFile() const {
  return session_->backupFile();
}

QCoro::Task<bool> DAVClient::backup(QByteArray bytes) {
  auto running = Session::backup(session_, std::move(bytes));
  co_return co_await std::move(running);
}

QCoro::Task<QByteArray> DAVClient::recovery() {
  auto running = Session::recovery(session_);
  co_return co_await std::move(running);
}

// Starts from base's encoded path and appends each non-empty segment, percent-encoded on its own.
// With base path "/dav/" and path "/backup/my file#1.zip" the result is
// "/dav/backup/my%20file%231.zip". Repeated slashes collapse, and "/" leaves the base path
// unchanged. folder adds a trailing slash, as MKCOL targets use.
QUrl DAVClient::Session::urlOf(const QString& path, bool folder) const {
  QUrl url = base;
  QString joined = base.path(QUrl::FullyEncoded);
  // Each segment is encoded on its own, so a name with "#", "?" or "/" stays one name.
  const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (int i = 0; i < segments.size(); ++i) {
    if (!joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
    joined += QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
  }
  if (folder && !joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
  url.setPath(joined, QUrl::StrictMode);
  return url;
}

QCoro::Task<bool> DAVClient::Session::ping(std::shared_ptr<Session> self) {
  // A base without a valid host is unreachable without any request.
  if (!self->base.isValid() || self->base.host().isEmpty()) co_return false;
  // Only a 200 reply counts as reachable. Transport failures and refused authentication throw from
  // send, and the constructor's lambda turns them into false.
  auto sending = send(self, "OPTIONS", self->urlOf(QStringLiteral("/")), {}, {{"depth", "0"}});
  const HttpCall answer = co_await std::move(sending);
  co_return answer.status == 200;
}

// The order is fixed: create the folder, require OPTIONS on the file path to answer 200, make sure
// the folder and its parents exist, then PUT. PUT is accepted on 200, 201 or 204. Every failure
// throws, so the result is only ever true.
QCoro::Task<bool> DAVClient::Session::backup(std::shared_ptr<Session> self, QByteArray bytes) {
  auto making = makeFolder(self);
  co_await std::move(making);
  auto checking = requireOptions(self, self->backupFile());
  co_await std::move(checking);
  auto parent = makeLevels(self, QLatin1String(kFolder));
  co_await std::move(parent);
  const QUrl url = self->urlOf(self->backupFile());
  auto putting = send(self, "PUT", url, std::move(bytes));
  const HttpCall answer = co_await std::move(putting);
  if (answer.status != 200 && answer.status != 201 && answer.status != 204) fail("PUT", url, answer);
  co_return true;
}

QCoro::Task<QByteArray> DAVClient::Session::recovery(std::shared_ptr<Session> self) {
  auto making = makeFolder(self);
  co_await std::move(making);
  auto checking = requireOptions(self, self->backupFile());
  co_await std::move(checking);
  QUrl url = self->urlOf(self->backupFile());
  auto getting = send(self, "GET", url);
  HttpCall answer = co_await std::move(getting);
  // send already follows 302 replies. This covers other 3xx codes, or a 302 that send returned
  // unfollowed; any redirect after this hop ends as a failure below.
  if (isRedirect(answer.status)) {
    // One more hop to the address the server names.
    const QUrl next = locationOf(answer, url);
    if (!next.isValid()) fail("GET", url, answer);
    url = next;
    auto again = send(self, "GET", url);
    answer = co_await std::move(again);
  }
  if (answer.status != 200) fail("GET", url, answer);
  co_return answer.body;
}

// 201 means created and 405 is taken as already existing; any other status throws.
QCoro::Task<void> DAVClient::Session::makeFolder(std::shared_ptr<Session> self) {
  const QUrl url = self->urlOf(QLatin1String(kFolder), true);
  auto sending = send(self, "MKCOL", url);
  const HttpCall answer = co_await std::move(sending);
  if (answer.status != 201 && answer.status != 405) fail("MKCOL", url, answer);
}

QCoro::Task<void> DAVClient::Session::makeLevels(std::shared_ptr<Session> self, QString folder) {
  const QUrl url = self->urlOf(folder, true);
  auto sending = send(self, "MKCOL", url);
  const HttpCall answer = co_await std::move(sending);
  // 409 means a parent is missing; any other status besides these three throws.
  if (answer.status == 201 || answer.status == 405) co_return;
  if (answer.status != 409) fail("MKCOL", url, answer);
  // A missing parent: make each level from the top.
  QString path;
  // Creates each prefix from the top, e.g. "/a/b" tries "/a/" then "/a/b/". Each level must answer
  // 201 or 405.
  for (const QString& segment : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    path += QLatin1Char('/') + segment;
    const QUrl level = self->urlOf(path, true);
    auto making = send(self, "MKCOL", level);
    const HttpCall made = co_await std::move(making);
    if (made.status != 201 && made.status != 405) fail("MKCOL", level, made);
  }
}

QCoro::Task<void> DAVClient::Session::requireOptions(std::shared_ptr<Session> self, QString path) {
  const QUrl url = self->urlOf(path);
  auto sending = send(self, "OPTIONS", url);
  const HttpCall answer = co_await std::move(sending);
  if (answer.status != 200) fail("OPTIONS", url, answer);
}

// Allows at most 10 attempts, counting both authentication retries and redirects, and then throws
// with the last answer. A request that gets no answer at all throws at once. The verb, body and
// headers are resent unchanged on every attempt.
QCoro::Task<HttpCall> DAVClient::Session::send(std::shared_ptr<Session> self, QByteArray verb, QUrl url,
                                               QByteArray body, std::map<QByteArray, QByteArray> headers) {
  HttpCall answer;
  bool staleAnswered = false;
  for (int hops = 0; hops < 10; ++hops) {
    // Whether this request carries credentials (another request may have just negotiated them).
    const bool withCredentials = self->scheme != Scheme::none && self->sameOrigin(url);
    auto once = sendOnce(self, verb, url, body, headers);
    answer = co_await std::move(once);
    if (!answer.answered()) fail(verb, url, answer);
    // A 401 from a foreign origin is returned as it is, since credentials are never sent there.
    if (answer.status == 401 && self->sameOrigin(url)) {
      const bool stale = self->takeChallenge(answer);
      if (self->scheme == Scheme::none) fail(verb, url, answer);
      // Retry once after a challenge to a request without credentials, and once more for a
      // stale Digest nonce.
      if (!withCredentials || (stale && !staleAnswered)) {
        staleAnswered = staleAnswered || stale;
        continue;
      }
      fail(verb, url, answer);
    }
    // Only 302 is followed here, and only to a valid http or https target. Credentials are added
    // again only if the target keeps the base's origin.
    if (answer.status == 302) {
      const QUrl next = locationOf(answer, url);
      const QString scheme = next.scheme().toLower();
      if (!next.isValid() || (scheme != u"http" && scheme != u"https")) co_return answer;
      url = next;
      continue;
    }
    co_return answer;
  }
  fail(verb, url, answer);
}

// A fresh request each time, so the Authorization header is rebuilt with a new cnonce and the next
// nonce count.
QCoro::Task<HttpCall> DAVClient::Session::sendOnce(std::shared_ptr<Session> self, QByteArray verb, QUrl url,
                                                   QByteArray body,
                                                   std::map<QByteArray, QByteArray> headers) {
  QNetworkRequest request(url);
  request.setRawHeader("accept-charset", "utf-8");
  request.setRawHeader("Content-Type", "text/xml");
  // Caller headers replace the fixed ones of the same name.
  for (const auto& [key, value] : headers) request.setRawHeader(key, value);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Manual reuse and network-only loading keep Qt from adding cached credentials or answering from
  // its cache.
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Credentials only for the origin the user typed, and never to plain http from https.
  if (self->scheme != Scheme::none && self->sameOrigin(url))
    request.setRawHeader("Authorization", self->authorization(verb, url));
  HttpLimits limits;
  limits.connect = self->timeouts.connect;
  limits.inactivity = self->timeouts.transfer;
  // Only downloads are capped, at kMaxArchiveBytes (512 MiB).
  if (verb == "GET") limits.sizeCap = kMaxArchiveBytes;
  auto performing = perform(self->client, request, verb, body, limits, nullptr);
  co_return co_await std::move(performing);
}

// Reads every WWW-Authenticate header; the last one of each kind wins, matched without regard to
// case. The scheme word is cut off before the parameters are read. Digest is taken only with a
// nonce and an absent, MD5 or MD5-sess algorithm. Otherwise Basic is used if offered, else the
// scheme is none, which send treats as failure. The result is true only for an accepted Digest
// challenge marked stale.
bool DAVClient::Session::takeChallenge(const HttpCall& answer) {
  // Prefer Digest when the server offers both.
  std::optional<QByteArray> basic, digest;
  for (const auto& [key, value] : answer.headers) {
    if (key.compare("www-authenticate", Qt::CaseInsensitive) != 0) continue;
    const QByteArray trimmed = value.trimmed();
    if (trimmed.toLower().startsWith("digest")) digest = trimmed.mid(6);
    if (trimmed.toLower().startsWith("basic")) basic = trimmed.mid(5);
  }
  if (digest) {
    const auto params = readChallengeParams(*digest);
    Challenge c;
    auto get = [&](const char* k) {
      const auto it = params.find(k);
      return it == params.end() ? QByteArray() : it->second;
    };
    c.realm = get("realm");
    c.nonce = get("nonce");
    c.opaque = get("opaque");
    c.algorithm = get("algorithm");
    c.qop = get("qop");
    c.stale = get("stale").toLower() == "true";
    const QByteArray algorithm = c.algorithm.toUpper();
    if (!c.nonce.isEmpty() && (algorithm.isEmpty() || algorithm == "MD5" || algorithm == "MD5-SESS")) {
      challenge = c;
      nonceCount = 0;
      scheme = Scheme::digest;
      return c.stale;
    }
  }
  if (basic) {
    scheme = Scheme::basic;
    return false;
  }
  scheme = Scheme::none;
  return false;
}

// Called only while scheme is basic or digest. Basic is base64 of "user:password". Digest hashes
// HA1 = MD5(user:realm:password), rehashed with nonce and cnonce for MD5-sess, and HA2 =
// MD5(verb:uri), where uri is the request's path and query. It then combines them with the nonce,
// plus nc, cnonce and "auth" when the server offers qop auth.
QByteArray DAVClient::Session::authorization(const QByteArray& verb, const QUrl& url) {
  const QByteArray name = user.toUtf8();
  const QByteArray secret = password.toUtf8();
  if (scheme == Scheme::basic) return "Basic " + (name + ':' + secret).toBase64();
  const Challenge& c = challenge;
  const QByteArray uri = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  const QByteArray cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
  QByteArray ha1 = md5Hex(name + ':' + c.realm + ':' + secret);
  if (c.algorithm.toUpper() == "MD5-SESS") ha1 = md5Hex(ha1 + ':' + c.nonce + ':' + cnonce);
  const QByteArray ha2 = md5Hex(verb + ':' + uri);
  const bool auth = c.qop.split(',').contains("auth") || c.qop.trimmed() == "auth";
  // Eight hex digits of the incremented count; the third request under one nonce sends "00000003".
  const QByteArray nc = QByteArray::number(++nonceCount, 16).rightJustified(8, '0');
  const QByteArray response = auth ? md5Hex(ha1 + ':' + c.nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                                   : md5Hex(ha1 + ':' + c.nonce + ':' + ha2);
  auto quoted = [](const QByteArray& v) {
    QByteArray out = v;
    // Escapes backslashes and quotes, so a realm a"b goes out as "a\"b".
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
  };
  QByteArray header = "Digest username=" + quoted(name) + ", realm=" + quoted(c.realm) +
                      ", nonce=" + quoted(c.nonce) + ", uri=" + quoted(uri) +
                      ", response=" + quoted(response);
  // The algorithm is echoed unquoted, spelled as the server sent it.
  if (!c.algorithm.isEmpty()) header += ", algorithm=" + c.algorithm;
  if (!c.opaque.isEmpty()) header += ", opaque=" + quoted(c.opaque);
  if (auth) header += ", qop=auth, nc=" + nc + ", cnonce=" + quoted(cnonce);
  return header;
}

// Always throws DavError, naming the verb and the URL without user info or query. The checks run
// in a fixed order: no answer first, then too large, then the HTTP status, and otherwise the
// transport's error text.
void DAVClient::Session::fail(const QByteArray& verb, const QUrl& url, const HttpCall& answer) {
  const QString where = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
  const QString method = QString::fromLatin1(verb);
  if (answer.stalled)
    throw DavError(appLocalizations().davNoAnswer(method + QLatin1Char(' ') + where).toStdString());
  if (answer.tooLarge)
    throw DavError(appLocalizations().davTooLarge(method + QLatin1Char(' ') + where).toStdString());
  if (answer.status != 0)
    throw DavError(appLocalizations()
                       .davHttpStatus(method + QLatin1Char(' ') + where, QString::number(answer.status))
                       .toStdString());
  throw DavError(QStringLiteral("%1 %2: %3").arg(method, where, answer.errorText).toStdString());
}

}  // namespace velmora::net
