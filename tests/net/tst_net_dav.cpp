// The WebDAV client against a scripted loopback server (statuses and redirects that a real
// server will not produce on demand) and against a real Apache with mod_dav (Basic and Digest).

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/apache_dav.h"
#include "../support/closed_port.h"
#include "common/http.h"
#include "forward_proxy.h"
#include "http_stub.h"
#include "net/dav_client.h"
#include "net_test_support.h"

using velmora::net::DAVClient;

namespace {

// Builds the settings a DAVClient is made from. The defaults match the credentials the scripted
// handlers accept (ann/s3cret, realm dav) and the file name the expected request lines use
// (backup.zip).
DAV davFor(const QUrl& url, const QString& user = QStringLiteral("ann"),
           const QString& password = QStringLiteral("s3cret"),
           const QString& file = QStringLiteral("backup.zip")) {
  DAV dav;
  dav.uri = url.toString().toStdString();
  dav.user = user.toStdString();
  dav.password = password.toStdString();
  dav.fileName = file.toStdString();
  return dav;
}

// Produces a normal-mode reply with no delay: the stub writes status, headers (plus a JSON
// Content-Type unless one is given) and body with a Content-Length, then closes.
StubReply status(int code, QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {}) {
  StubReply r;
  r.status = code;
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

// Lower-case hex, the form in which Digest hashes are joined and compared.
QByteArray md5(const QByteArray& v) {
  return QCryptographicHash::hash(v, QCryptographicHash::Md5).toHex();
}

// The parameters of a Digest Authorization header.
QHash<QByteArray, QByteArray> digestParams(const QByteArray& header) {
  QHash<QByteArray, QByteArray> out;
  // Matches name=value pairs, where the value is either a quoted run without quotes (group 3) or
  // an unquoted token up to a comma or blank (group 2).
  static const QRegularExpression p(QStringLiteral("(\\w+)=(\"([^\"]*)\"|[^,\\s]*)"));
  // Skips the 7 characters of "Digest ", whose presence digestValid checks first.
  auto it = p.globalMatch(QString::fromLatin1(header.mid(7)));
  while (it.hasNext()) {
    const auto m = it.next();
    // Group 3 is null when the unquoted branch matched. So nc=00000001 stores group 2 "00000001",
    // while realm="dav" stores group 3 "dav" without its quotes.
    out.insert(m.captured(1).toLatin1(), (m.captured(3).isNull() ? m.captured(2) : m.captured(3)).toLatin1());
  }
  return out;
}

// Whether a Digest Authorization header proves ann/s3cret for this nonce and request.
bool digestValid(const StubRequest& r, const QByteArray& nonce) {
  const QByteArray header = r.headers.value("authorization");
  if (!header.startsWith("Digest ")) return false;
  const auto p = digestParams(header);
  // The nonce must be the handler's current one, so after the switch to n2 an answer still built
  // on n1 is rejected. The uri must equal the target exactly as sent.
  if (p.value("nonce") != nonce || p.value("uri") != r.target) return false;
  // HA1 = MD5(user:realm:password), HA2 = MD5(method:uri), and with qop=auth the response is
  // MD5(HA1:nonce:nc:cnonce:auth:HA2). The nc and cnonce values are taken from the client's own
  // header.
  const QByteArray ha1 = md5("ann:dav:s3cret");
  const QByteArray ha2 = md5(r.method + ':' + r.target);
  const QByteArray expected =
      md5(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
  return p.value("response") == expected && p.value("qop") == "auth";
}

// Reduces requests to "METHOD target" strings, so whole sequences compare in one QCOMPARE.
QStringList lines(const QList<StubRequest>& requests) {
  QStringList out;
  for (const auto& r : requests) out << QString::fromLatin1(r.method + ' ' + r.target);
  return out;
}

}  // namespace

class NetDavTest : public QObject {
  Q_OBJECT
 private slots:
  void reachability_data();
  void reachability();
  void basicCredentialsOnlyAfterTheChallenge();
  void digestAnswersOneStaleChallenge();
  void challengeValuesAreUnescaped_data();
  void challengeValuesAreUnescaped();
  void backupRequestSequences_data();
  void backupRequestSequences();
  void recoveryFollowsOneRedirect();
  void redirectToAnotherOriginCarriesNoCredentials();
  void failedFolderStopsBeforeWriting();
  void apacheRoundTrip_data();
  void apacheRoundTrip();
  void requestsTakeTheProxyDecision_data();
  void requestsTakeTheProxyDecision();
};

void NetDavTest::reachability_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("base");
  QTest::addColumn<bool>("reachable");
  // Code 0 marks the row without a server. Both base forms must lead to the same OPTIONS target
  // with a final slash.
  QTest::newRow("200, no final slash") << 200 << "/dav" << true;
  QTest::newRow("200, final slash") << 200 << "/dav/" << true;
  QTest::newRow("204 is not an answer") << 204 << "/dav" << false;
  QTest::newRow("500") << 500 << "/dav/" << false;
  QTest::newRow("nothing listens") << 0 << "/dav" << false;
}

void NetDavTest::reachability() {
  QFETCH(int, code);
  QFETCH(QString, base);
  QFETCH(bool, reachable);
  HttpStub stub;
  stub.setDefault(status(code));
  QUrl url = stub.url(base);
  const ClosedPort closed;
  // Points the client at the ClosedPort's port instead of the stub. The stub then records nothing,
  // which is why the request checks below run only for nonzero codes.
  if (code == 0) url.setPort(closed.port());
  DAVClient client(davFor(url));
  QCOMPARE(valueOf(runTask(client.pingResult())), reachable);
  if (code != 0) {
    // Exactly one request: an OPTIONS on the base with a slash appended even when the base lacked
    // it.
    QCOMPARE(lines(stub.requests()), QStringList{QStringLiteral("OPTIONS /dav/")});
    QCOMPARE(stub.requests().first().headers.value("depth"), QByteArray("0"));
    QCOMPARE(stub.requests().first().headers.value("accept-charset"), QByteArray("utf-8"));
    QCOMPARE(stub.requests().first().headers.value("content-type"), QByteArray("text/xml"));
  }
}

void NetDavTest::basicCredentialsOnlyAfterTheChallenge() {
  HttpStub stub;
  // Any request without exactly this Basic header gets a 401 challenge. MKCOL answers 405, as when
  // the folder already exists.
  stub.setHandler([](const StubRequest& r) {
    if (r.headers.value("authorization") != "Basic " + QByteArray("ann:s3cret").toBase64())
      return status(401, {{"WWW-Authenticate", "Basic realm=\"dav\""}});
    if (r.method == "MKCOL") return status(405);
    if (r.method == "PUT") return status(201);
    return status(200);
  });
  DAVClient client(davFor(stub.url(QStringLiteral("/dav"))));
  QVERIFY(valueOf(runTask(client.pingResult())));
  QVERIFY(valueOf(runTask(client.backup("zip bytes"))));
  const auto requests = stub.requests();
  // The ping's first OPTIONS is refused and repeated with credentials. The backup then goes MKCOL
  // folder, OPTIONS file, MKCOL folder again, PUT.
  QCOMPARE(lines(requests), (QStringList{"OPTIONS /dav/", "OPTIONS /dav/", "MKCOL /dav/Velmora/",
                                         "OPTIONS /dav/Velmora/backup.zip", "MKCOL /dav/Velmora/",
                                         "PUT /dav/Velmora/backup.zip"}));
  // Only the very first request goes out bare. Every later one, including the backup's first
  // MKCOL, already carries credentials, with no second challenge.
  QVERIFY(!requests.first().headers.contains("authorization"));
  for (qsizetype i = 1; i < requests.size(); ++i)
    QVERIFY2(requests[i].headers.contains("authorization"), qPrintable(QString::number(i)));
  QCOMPARE(requests.last().body, QByteArray("zip bytes"));
}

void NetDavTest::digestAnswersOneStaleChallenge() {
  HttpStub stub;
  QByteArray nonce = "n1";
  int staleSent = 0;
  // Captures nonce and staleSent by reference, so the handler's changes to them are seen by the
  // checks after the run.
  stub.setHandler([&](const StubRequest& r) {
    const auto challenge = [&](bool stale) {
      return status(401, {{"WWW-Authenticate", "Digest realm=\"dav\", nonce=\"" + nonce +
                                                   "\", qop=\"auth\", algorithm=MD5" +
                                                   (stale ? QByteArray(", stale=true") : QByteArray())}});
    };
    // A request without credentials is challenged with whatever nonce is current.
    if (!r.headers.contains("authorization")) return challenge(false);
    // The first authorised PUT finds its nonce expired.
    if (r.method == "PUT" && staleSent == 0) {
      ++staleSent;
      nonce = "n2";
      return challenge(true);
    }
    // Checked against the current nonce, so a retried PUT still using n1 would get 403 and fail
    // the backup.
    if (!digestValid(r, nonce)) return status(403);
    if (r.method == "MKCOL") return status(201);
    if (r.method == "PUT") return status(204);
    return status(200);
  });
  DAVClient client(davFor(stub.url(QStringLiteral("/dav/"))));
  QVERIFY(valueOf(runTask(client.pingResult())));
  QVERIFY(valueOf(runTask(client.backup("data"))));
  QCOMPARE(staleSent, 1);
  // Two PUTs: the one that met the stale nonce and its single retry.
  QCOMPARE(lines(stub.requests()).count(QStringLiteral("PUT /dav/Velmora/backup.zip")), 2);
}

// A quoted value may escape any character: the realm the server means is the unescaped one,
// and the answer's hash is made from it.
void NetDavTest::challengeValuesAreUnescaped_data() {
  QTest::addColumn<QByteArray>("header");
  QTest::addColumn<QByteArray>("realm");
  QTest::addColumn<QByteArray>("nonce");
  // Raw strings: the header holds a\\b, which must unescape to a\b.
  QTest::newRow("escaped backslash") << QByteArray(R"(Digest realm="a\\b", nonce="n")")
                                     << QByteArray(R"(a\b)") << QByteArray("n");
  QTest::newRow("escaped quote") << QByteArray(R"(Digest realm="say \"hi\"", nonce="n")")
                                 << QByteArray(R"(say "hi")") << QByteArray("n");
  // A backslash before an ordinary letter just yields the letter: x\yz gives xyz.
  QTest::newRow("escaped letter") << QByteArray(R"(Digest realm="x\yz", nonce="n")") << QByteArray("xyz")
                                  << QByteArray("n");
  // Blanks around '=', a comma inside a quoted value and an unquoted nonce must all be handled.
  QTest::newRow("comma and blanks inside quotes")
      << QByteArray(R"(Digest realm = "a, b" ,nonce=n2,qop="auth")") << QByteArray("a, b")
      << QByteArray("n2");
  // Names are matched regardless of case, and the checks below look them up in lower case.
  QTest::newRow("names in any case") << QByteArray(R"(Digest REALM="R", Nonce="N")") << QByteArray("R")
                                     << QByteArray("N");
  // A quote that is never closed gives a value running to the end of the header.
  QTest::newRow("unterminated quote")
      << QByteArray(R"(Digest nonce="n", realm="open)") << QByteArray("open") << QByteArray("n");
}

void NetDavTest::challengeValuesAreUnescaped() {
  QFETCH(QByteArray, header);
  QFETCH(QByteArray, realm);
  QFETCH(QByteArray, nonce);
  const auto params = velmora::net::readChallengeParams(header);
  QCOMPARE(params.count("realm") ? params.at("realm") : QByteArray("<none>"), realm);
  QCOMPARE(params.count("nonce") ? params.at("nonce") : QByteArray("<none>"), nonce);
}

void NetDavTest::backupRequestSequences_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<int>("parentStatus");
  QTest::addColumn<bool>("redirectPut");
  QTest::addColumn<QStringList>("expected");
  // parentStatus is the answer to the second MKCOL; the first MKCOL always gets 405. With 405
  // again, the PUT follows directly.
  QTest::newRow("folder exists") << "backup.zip" << 405 << false
                                 << QStringList{"MKCOL /dav/Velmora/", "OPTIONS /dav/Velmora/backup.zip",
                                                "MKCOL /dav/Velmora/", "PUT /dav/Velmora/backup.zip"};
  // A 409 on the second MKCOL leads to one more MKCOL, answered 201, before the PUT.
  QTest::newRow("409 makes each level")
      << "backup.zip" << 409 << false
      << QStringList{"MKCOL /dav/Velmora/", "OPTIONS /dav/Velmora/backup.zip", "MKCOL /dav/Velmora/",
                     "MKCOL /dav/Velmora/", "PUT /dav/Velmora/backup.zip"};
  // A 302 on the PUT to /dav/ must be repeated, body included, at the Location.
  QTest::newRow("302 on PUT is repeated there")
      << "backup.zip" << 201 << true
      << QStringList{"MKCOL /dav/Velmora/", "OPTIONS /dav/Velmora/backup.zip", "MKCOL /dav/Velmora/",
                     "PUT /dav/Velmora/backup.zip", "PUT /moved/backup.zip"};
  // Space, '#' and '?' are percent-encoded (%20, %23, %3F), so the name stays one segment with no
  // fragment or query.
  QTest::newRow("a name is one path segment")
      << "my backup#1?.zip" << 201 << false
      << QStringList{"MKCOL /dav/Velmora/", "OPTIONS /dav/Velmora/my%20backup%231%3F.zip",
                     "MKCOL /dav/Velmora/", "PUT /dav/Velmora/my%20backup%231%3F.zip"};
}

void NetDavTest::backupRequestSequences() {
  QFETCH(QString, file);
  QFETCH(int, parentStatus);
  QFETCH(bool, redirectPut);
  QFETCH(QStringList, expected);
  HttpStub stub;
  // Counts MKCOLs across the whole test. The ping sends only OPTIONS, so the first MKCOL counted
  // is the backup's first.
  int mkcols = 0;
  stub.setHandler([&](const StubRequest& r) {
    if (r.method == "OPTIONS" && r.target.startsWith("/dav/")) return status(200);
    if (r.method == "MKCOL") {
      ++mkcols;
      if (mkcols == 1) return status(405);
      if (mkcols == 2) return status(parentStatus);
      return status(201);
    }
    if (r.method == "PUT" && redirectPut && r.target.startsWith("/dav/"))
      return status(302, {{"Location", "/moved/backup.zip"}});
    if (r.method == "PUT") return status(201);
    return status(404);
  });
  // Empty user and password: this handler never challenges.
  DAVClient client(davFor(stub.url(QStringLiteral("/dav")), {}, {}, file));
  QVERIFY(valueOf(runTask(client.pingResult())));
  QVERIFY(valueOf(runTask(client.backup("payload"))));
  // mid(1) drops the ping's OPTIONS, leaving only the backup's requests.
  QCOMPARE(lines(stub.requests()).mid(1), expected);
  // The last request is the final PUT, the redirected one where there is one, and it must carry
  // the body again.
  QCOMPARE(stub.requests().last().body, QByteArray("payload"));
}

void NetDavTest::recoveryFollowsOneRedirect() {
  HttpStub stub;
  // The location names this stub's own port.
  stub.setHandler([&stub](const StubRequest& r) {
    if (r.method == "MKCOL") return status(405);
    if (r.method == "GET" && r.target == "/dav/Velmora/backup.zip")
      return status(307, {{"Location", stub.url(QStringLiteral("/store/b.zip")).toEncoded()}});
    return status(200, {}, r.method == "GET" ? QByteArray("archive") : QByteArray());
  });
  DAVClient client(davFor(stub.url(QStringLiteral("/dav"))));
  QCOMPARE(valueOf(runTask(client.recovery())), QByteArray("archive"));
  // mid(1) leaves out the client's first request. The GET is answered 307 and followed once to
  // /store/b.zip, whose 200 body is the result.
  QCOMPARE(lines(stub.requests()).mid(1),
           (QStringList{"MKCOL /dav/Velmora/", "OPTIONS /dav/Velmora/backup.zip",
                        "GET /dav/Velmora/backup.zip", "GET /store/b.zip"}));
}

void NetDavTest::redirectToAnotherOriginCarriesNoCredentials() {
  HttpStub other;
  // The second origin accepts anything with 201, so the redirected PUT succeeds and the backup
  // reports success.
  other.setDefault(status(201));
  HttpStub stub;
  stub.setHandler([&other](const StubRequest& r) {
    if (!r.headers.contains("authorization"))
      return status(401, {{"WWW-Authenticate", "Basic realm=\"dav\""}});
    if (r.method == "MKCOL") return status(405);
    // Requests reaching the PUT carry credentials, since unauthorised ones were refused above. The
    // PUT is sent to a different port, which counts as another origin.
    if (r.method == "PUT")
      return status(302, {{"Location", other.url(QStringLiteral("/steal")).toEncoded()}});
    return status(200);
  });
  DAVClient client(davFor(stub.url(QStringLiteral("/dav"))));
  QVERIFY(valueOf(runTask(client.pingResult())));
  QVERIFY(valueOf(runTask(client.backup("secret archive"))));
  // The other origin sees exactly one PUT, and it must lack the Authorization the first origin
  // received.
  QCOMPARE(lines(other.requests()), QStringList{QStringLiteral("PUT /steal")});
  QVERIFY(!other.requests().first().headers.contains("authorization"));
}

void NetDavTest::failedFolderStopsBeforeWriting() {
  HttpStub stub;
  // Every MKCOL fails with 500 and everything else succeeds. No ping precedes the backup.
  stub.setHandler([](const StubRequest& r) { return status(r.method == "MKCOL" ? 500 : 200); });
  DAVClient client(davFor(stub.url(QStringLiteral("/dav"))));
  const auto backup = runTask(client.backup("x"));
  QVERIFY(errorOf(backup));
  // The error text must name both the failed method and its status.
  QVERIFY2(
      errorOf(backup)->contains(QStringLiteral("MKCOL")) && errorOf(backup)->contains(QStringLiteral("500")),
      qPrintable(*errorOf(backup)));
  const auto recovery = runTask(client.recovery());
  QVERIFY(errorOf(recovery));
  // Neither call may go on to write or read the file once its MKCOL failed.
  for (const QString& line : lines(stub.requests()))
    QVERIFY2(!line.startsWith(QStringLiteral("PUT")) && !line.startsWith(QStringLiteral("GET")),
             qPrintable(line));
}

void NetDavTest::apacheRoundTrip_data() {
  QTest::addColumn<QString>("area");
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("works");
  QTest::newRow("basic") << "basic"
                         << "s3cret" << true;
  QTest::newRow("digest") << "digest"
                          << "s3cret" << true;
  QTest::newRow("basic, wrong password") << "basic"
                                         << "wrong" << false;
  QTest::newRow("digest, wrong password") << "digest"
                                          << "wrong" << false;
}

void NetDavTest::apacheRoundTrip() {
  QFETCH(QString, area);
  QFETCH(QString, password);
  QFETCH(bool, works);
  // Needs a local Apache binary. The test is skipped rather than failed where it is absent.
  if (!ApacheDav::installed()) QSKIP("apache2 is not installed (scripts/setup-deps.sh installs it)");
  ApacheDav apache;
  const QString started = apache.start();
  // start returns an empty string on success, otherwise the reason, shown with Apache's error log.
  QVERIFY2(started.isEmpty(), qPrintable(started + "\n" + apache.errorLog()));
  // Runs on every exit from the test, early returns included, and prints the log only for a failed
  // row.
  const auto log = qScopeGuard([&] {
    if (QTest::currentTestFailed()) qWarning("apache's error log:\n%s", apache.errorLog().constData());
  });

  const QUrl base = apache.url(area);
  // 200000 bytes of i*31 % 251, including NUL bytes: archive[0] is 0 and archive[9] is 279 % 251 =
  // 28. A truncated or altered upload would not compare equal.
  QByteArray archive(200000, '\0');
  for (int i = 0; i < archive.size(); ++i) archive[i] = char(i * 31 % 251);
  // A name with a space, which must land on disk as "Velmora/my backup.zip".
  DAVClient client(davFor(base, QStringLiteral("ann"), password, QStringLiteral("my backup.zip")));
  QCOMPARE(valueOf(runTask(client.pingResult())), works);
  const auto stored = runTask(client.backup(archive));
  QVERIFY2(works || errorOf(stored), "a wrong password must not store anything");
  if (!works) {
    QVERIFY(errorOf(stored));
    // With a wrong password the backup's error must carry the server's 401.
    QVERIFY2(errorOf(stored)->contains(QStringLiteral("401")), qPrintable(*errorOf(stored)));
    return;
  }
  QVERIFY2(!errorOf(stored), errorOf(stored) ? qPrintable(*errorOf(stored)) : "");
  QVERIFY(QFile::exists(apache.filePath(area, QStringLiteral("Velmora/my backup.zip"))));
  // A second backup replaces the file; a fresh client reads it back.
  archive[0] = 'V';
  const auto replaced = runTask(client.backup(archive));
  QVERIFY2(!errorOf(replaced), errorOf(replaced) ? qPrintable(*errorOf(replaced)) : "");
  // A separate client, so the read does not depend on state left in the one that wrote.
  DAVClient reader(davFor(base, QStringLiteral("ann"), password, QStringLiteral("my backup.zip")));
  QCOMPARE(valueOf(runTask(reader.recovery())), archive);
}

// Like every other request of the application, WebDAV leaves through the engine's mixed port
// while the proxy runs (here a forwarding proxy in front of Apache), and directly otherwise.
void NetDavTest::requestsTakeTheProxyDecision_data() {
  QTest::addColumn<bool>("running");
  QTest::newRow("proxy runs") << true;
  QTest::newRow("proxy stopped") << false;
}

void NetDavTest::requestsTakeTheProxyDecision() {
  QFETCH(bool, running);
  if (!ApacheDav::installed()) QSKIP("apache2 is not installed (scripts/setup-deps.sh installs it)");
  ApacheDav apache;
  const QString started = apache.start();
  QVERIFY2(started.isEmpty(), qPrintable(started + "\n" + apache.errorLog()));
  ForwardProxy proxy;
  QVERIFY(proxy.port() != 0);
  // Every request now asks this source whether the proxy runs and on which port. The guard below
  // clears it on any exit, so later tests see no proxy decision.
  VelmoraHttpOverrides::setStateSource([running, &proxy] { return ProxyRunState{running, proxy.port()}; });
  const auto reset = qScopeGuard([] { VelmoraHttpOverrides::setStateSource({}); });

  // "127.0.0.1" is always reached directly; "localhost" takes the decision.
  QUrl base = apache.url(QStringLiteral("digest"));
  base.setHost(QStringLiteral("localhost"));
  // Requests through a forwarding proxy carry absolute targets beginning with this origin.
  const QByteArray origin = "http://localhost:" + QByteArray::number(base.port());
  DAVClient client(davFor(base));
  QVERIFY(valueOf(runTask(client.pingResult())));
  const auto stored = runTask(client.backup("through the engine"));
  QVERIFY2(!errorOf(stored), errorOf(stored) ? qPrintable(*errorOf(stored)) : "");
  QCOMPARE(valueOf(runTask(client.recovery())), QByteArray("through the engine"));
  QVERIFY(QFile::exists(apache.filePath(QStringLiteral("digest"), QStringLiteral("Velmora/backup.zip"))));

  const QStringList seen = proxy.lines();
  // With the proxy stopped, all traffic must have gone directly, so the proxy saw nothing.
  if (!running) {
    QCOMPARE(seen, QStringList());
    return;
  }
  for (const char* expected : {"OPTIONS /digest/", "MKCOL /digest/Velmora/", "PUT /digest/Velmora/backup.zip",
                               "GET /digest/Velmora/backup.zip"}) {
    const QByteArray line(expected);
    const QString absolute =
        QString::fromLatin1(line.left(line.indexOf(' ') + 1) + origin + line.mid(line.indexOf(' ') + 1));
    QVERIFY2(seen.contains(absolute), qPrintable(absolute + QStringLiteral(" not in ") + seen.join(u'|')));
  }
}

QTEST_GUILESS_MAIN(NetDavTest)
#include "tst_net_dav.moc"
