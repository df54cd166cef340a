// Outgoing requests against scripted loopback servers: the IP lookup race, the update check,
// downloads with their limits, and the helper-service calls against a stand-in.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>

#include "../support/closed_port.h"
#include "base/memory.h"
#include "base/scheduler.h"
#include "common/utils.h"
#include "flood_server.h"
#include "http_stub.h"
#include "l10n/l10n.h"
#include "net/request.h"
#include "net_test_support.h"

using namespace velmora::net;

// Runs Request against loopback HttpStub servers whose replies are scripted: delays, stalls, raw
// bytes, drips, endless bodies and redirects. Results are read through runTask, valueOf and
// errorOf, and error rows compare only the start of the message. loopbackSettings points the
// helper and update bases at one stub and reports the proxy as stopped, and each test narrows the
// limits it examines. Memory figures from /proc check the size cap, virtual time drives the
// slow-download window, and DownloadOutcome lets a download run in the background while the test
// cancels it or moves time. StubReply is declared a metatype here so it can be a data column.
Q_DECLARE_METATYPE(StubReply)

namespace {

// The helper digest loopbackSettings expects; helperCalls varies its case and trailing bytes to
// show the match is exact.
const QString kDigest = QString(64, QLatin1Char('a'));

// A valid answer in the shape that lookup service `index` is read with.
QByteArray validBody(int index) {
  // The shape per index must match the reader that defaultLookupTable pins at that position (ip/cc
  // for 1 and 3, query/countryCode for 4, ip/country for 6, ip/country_code otherwise), because
  // LookupServers::apply changes only the URLs, not the readers.
  switch (index) {
    case 1:
    case 3:
      return R"({"ip":"203.0.113.7","cc":"NL"})";
    case 4:
      return R"({"query":"203.0.113.7","countryCode":"NL"})";
    case 6:
      return R"({"ip":"203.0.113.7","country":"NL"})";
    default:
      return R"({"ip":"203.0.113.7","country_code":"NL"})";
  }
}

// "ok:<ms>", "stall", "500", "html", "garbage", "nofields", "empty", "array".
StubReply lookupReply(const QString& behaviour, int index) {
  // Only the fields set in a branch differ from the default StubReply; an unknown behaviour string
  // returns that default unchanged.
  StubReply reply;
  if (behaviour.startsWith(QLatin1String("ok"))) {
    reply.body = validBody(index);
    // ok:300 gives a 300 ms delay; plain ok has no second section, which converts to 0.
    reply.delayMs = behaviour.section(QLatin1Char(':'), 1).toInt();
  } else if (behaviour == QLatin1String("stall")) {
    reply.mode = StubReply::Mode::stall;
  } else if (behaviour == QLatin1String("500")) {
    // The body alone would parse, so the rejection has to come from the 500 status.
    reply.status = 500;
    reply.body = validBody(index);
  } else if (behaviour == QLatin1String("html")) {
    reply.headers = {{"Content-Type", "text/html"}};
    reply.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  } else if (behaviour == QLatin1String("garbage")) {
    reply.body = "\x01\xff{{not json";
  } else if (behaviour == QLatin1String("nofields")) {
    reply.body = R"({"address":"203.0.113.7"})";
  } else if (behaviour == QLatin1String("empty")) {
    reply.body.clear();
  } else if (behaviour == QLatin1String("array")) {
    reply.body = "[1,2,3]";
  }
  return reply;
}

// Seven lookup services on seven ports (the client limits connections per host and port).
struct LookupServers {
  // One stub per service index; route and apply both map index i to path /s<i>, so stub i answers
  // only service i.
  std::array<std::unique_ptr<HttpStub>, 7> stubs;
  LookupServers() {
    for (auto& stub : stubs) stub = std::make_unique<HttpStub>();
  }
  void route(const QStringList& specs) {
    // specs must hold at least seven entries, one per service, each turned into that service's
    // reply shape.
    for (int i = 0; i < 7; ++i) stubs[i]->route(QStringLiteral("/s%1").arg(i), lookupReply(specs[i], i));
  }
  void apply(NetSettings& settings) const {
    for (int i = 0; i < 7; ++i) settings.ipServices[i].url = stubs[i]->url(QStringLiteral("/s%1").arg(i));
  }
  // Summed over all seven stubs; the race tests wait for this to reach the number of stalled
  // services.
  int abandoned() const {
    int n = 0;
    for (const auto& stub : stubs) n += stub->abandoned();
    return n;
  }
};

// The default ProxyRunState reports the proxy as not running, so requests go straight to the stub;
// appVersion 1.9.5 is what the update rows compare release tags against.
NetSettings loopbackSettings(const HttpStub& stub) {
  NetSettings settings;
  settings.helperBase = stub.url(QString());
  settings.expectedCoreDigest = kDigest;
  settings.corePath = QStringLiteral("/opt/velmora/Tessaric");
  settings.updateBase = stub.url(QString());
  settings.appVersion = QStringLiteral("1.9.5");
  settings.proxyState = [] { return ProxyRunState{}; };
  return settings;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ and Clang answers __has_feature(address_sanitizer); either one
// turns off the memory checks at the end of downloadCapHoldsWhileBytesArrive.
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A figure from /proc/self/status in bytes: "VmRSS" now, "VmHWM" the peak since the last reset.
qint64 memoryFigure(const char* name) {
  // A line reads like "VmRSS:   12345 kB": the name and one following character are skipped, the
  // rest is trimmed, and its first word times 1024 is returned, so 12345 gives 12641280. Returns
  // -1 when the file cannot be opened or no line starts with the name.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(name))
      return line.mid(qstrlen(name) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
  return -1;
}

// Starts a new peak for "VmHWM".
bool resetPeakMemory() {
  // Writing 5 to clear_refs resets the peak resident size the kernel reports as VmHWM; true only
  // if the file opened and exactly one byte was written.
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// How a download that is awaited in the background ended.
struct DownloadOutcome {
  // Shared through shared_ptr between the test and downloadInto, so the coroutine can still write
  // to it however long it runs. done ends true on success and on error; text stays empty on
  // success.
  bool done = false;
  bool cancelled = false;
  QString text;
};

// Catches only NetError, records it, and sets done on every path that leaves the try block. The
// tests keep the returned task in a local for as long as they poll the outcome.
QCoro::Task<void> downloadInto(Request* r, QUrl url, std::shared_ptr<CancelToken> token,
                               std::shared_ptr<DownloadOutcome> out) {
  try {
    auto downloading = r->getFileResponseForUrl(std::move(url), std::move(token));
    co_await std::move(downloading);
  } catch (const NetError& e) {
    // cancelled tells an end by the caller's token apart from a limit or server error; text keeps
    // the message in both cases.
    out->cancelled = e.cancelled();
    out->text = QString::fromUtf8(e.what());
  }
  out->done = true;
}

}  // namespace

class NetRequestTest : public QObject {
  Q_OBJECT
 private slots:
  void defaultLookupTable();
  void ipRace_data();
  void ipRace();
  void ipRaceCancelled();
  void updateCheck_data();
  void updateCheck();
  void download_data();
  void download();
  void downloadReadsTheAnswer_data();
  void downloadReadsTheAnswer();
  void downloadFollowsRedirects();
  void downloadLimits();
  void downloadIdleTexts();
  void downloadStopsWhenCancelled();
  void downloadTooSlowEnds_data();
  void downloadTooSlowEnds();
  void downloadCapHoldsWhileBytesArrive();
  void downloadRefusesOtherSchemes_data();
  void downloadRefusesOtherSchemes();
  void downloadThroughEngineProxy();
  void downloadVerifiesCertificates();
  void helperCalls_data();
  void helperCalls();
  void helperStartBody();
};

// Pins the default table position by position: scheme, path and reader function, compared by
// address. Index 4 is the only plain-http entry.
void NetRequestTest::defaultLookupTable() {
  const auto services = defaultIpServices();
  QCOMPARE(services.size(), std::size_t(7));
  const QStringList schemes{"https", "https", "https", "https", "http", "https", "https"};
  const QStringList paths{"/", "/", "/json", "/json", "/json", "/geoip", "/json"};
  const std::vector<IpInfo (*)(const ojson&)> readers{
      &IpInfo::fromIpCountryCodeJson,    &IpInfo::fromIpCcJson,
      &IpInfo::fromIpCountryCodeJson,    &IpInfo::fromIpCcJson,
      &IpInfo::fromQueryCountryCodeJson, &IpInfo::fromIpCountryCodeJson,
      &IpInfo::fromIpCountryJson};
  for (int i = 0; i < 7; ++i) {
    QCOMPARE(services[i].url.scheme(), schemes[i]);
    QCOMPARE(services[i].url.path(), paths[i]);
    QVERIFY(services[i].reader == readers[i]);
  }
}

// Each row gives seven behaviours, one per service index, and an empty list points every service
// at a port nobody listens on. expected is "ip cc" joined by a space, or none when checkIp
// succeeds without data. withToken decides whether a CancelToken is passed; when it is, the token
// must be cancelled by the time checkIp returns, whatever the result.
void NetRequestTest::ipRace_data() {
  QTest::addColumn<QStringList>("services");
  QTest::addColumn<QString>("expected");  // "ip cc", "none"
  QTest::addColumn<bool>("withToken");

  QTest::newRow("one answers after 300 ms, the rest stall")
      << QStringList{"stall", "stall", "ok:300", "stall", "stall", "stall", "stall"} << "203.0.113.7 NL"
      << true;
  // Index 4, the plain-http service with the query/countryCode shape, answers at once; each of the
  // six other services is unusable in a different way.
  QTest::newRow("plain-http service with its own reader")
      << QStringList{"500", "html", "garbage", "nofields", "ok:0", "empty", "array"} << "203.0.113.7 NL"
      << false;
  QTest::newRow("last reader shape") << QStringList{"stall", "stall", "stall", "stall",
                                                    "stall", "stall", "ok:100"}
                                     << "203.0.113.7 NL" << true;
  // The good answer comes 400 ms after the six bad ones, so an unusable answer must not end the
  // race early.
  QTest::newRow("bad bodies first, a late good answer still wins")
      << QStringList{"500", "html", "garbage", "nofields", "empty", "array", "ok:400"} << "203.0.113.7 NL"
      << true;
  QTest::newRow("every service answers unusably")
      << QStringList{"500", "html", "garbage", "nofields", "empty", "array", "500"} << "none" << true;
  QTest::newRow("every service refuses the connection") << QStringList{} << "none" << false;
  // Every stall outlasts the 4 s ipLimit set below, so the race ends empty at the limit rather
  // than waiting for ever.
  QTest::newRow("every service stalls past its limit")
      << QStringList{"stall", "stall", "stall", "stall", "stall", "stall", "stall"} << "none" << true;
}

void NetRequestTest::ipRace() {
  QFETCH(QStringList, services);
  QFETCH(QString, expected);
  QFETCH(bool, withToken);

  HttpStub stub;
  LookupServers servers;
  NetSettings settings = loopbackSettings(stub);
  // 4 s bounds every row: the slowest good answer comes at 400 ms, and stalls are cut off at this
  // limit.
  settings.ipLimit = std::chrono::milliseconds(4000);
  if (services.isEmpty()) {
    // A port that nobody listens on.
    const ClosedPort closed;
    const quint16 port = closed.port();
    QVERIFY(port != 0);
    for (int i = 0; i < 7; ++i)
      settings.ipServices[i].url = QUrl(QStringLiteral("http://127.0.0.1:%1/s%2").arg(port).arg(i));
  } else {
    servers.route(services);
    servers.apply(settings);
  }
  Request request(settings);
  auto token = withToken ? CancelToken::create() : nullptr;

  // Even when no service answers usably the result is a success; only the missing data marks none.
  const Result<IpInfo> result = valueOf(runTask(request.checkIp(token)));
  QVERIFY(result.isSuccess());
  if (expected == QLatin1String("none")) {
    QVERIFY(!result.data.has_value());
  } else {
    QVERIFY(result.data.has_value());
    QCOMPARE(QString::fromStdString(result.data->ip + " " + result.data->countryCode), expected);
  }
  if (token) QVERIFY(token->isCancelled());
  // Only rows that found an answer count abandonments, and the count must equal the number of
  // stall entries: each stalled connection is dropped once, and no answered one counts.
  if (!services.isEmpty() && expected != QLatin1String("none")) {
    // The services still stalling were abandoned once the answer was known.
    const int stalled = int(services.count(QStringLiteral("stall")));
    QTRY_COMPARE_WITH_TIMEOUT(servers.abandoned(), stalled, 10000);
  }
}

// All seven services stall, so only the token can end the race; checkIp then returns an error
// result rather than an empty success.
void NetRequestTest::ipRaceCancelled() {
  HttpStub stub;
  LookupServers servers;
  NetSettings settings = loopbackSettings(stub);
  servers.route(QStringList(7, QStringLiteral("stall")));
  servers.apply(settings);
  Request request(settings);

  auto token = CancelToken::create();
  // The timer's context is the token, so the cancel cannot run after the token is destroyed, and
  // the lambda keeps its own reference.
  QTimer::singleShot(200, token.get(), [token] { token->cancel(); });
  const Result<IpInfo> result = valueOf(runTask(request.checkIp(token)));
  QCOMPARE(result.type, ResultType::error);
  QCOMPARE(QString::fromStdString(result.message), QStringLiteral("cancelled"));
  QTRY_COMPARE_WITH_TIMEOUT(servers.abandoned(), 7, 10000);

  // A token cancelled before the call ends it at once.
  const Result<IpInfo> again = valueOf(runTask(request.checkIp(token)));
  QCOMPARE(QString::fromStdString(again.message), QStringLiteral("cancelled"));
}

// Tags have every v removed and are compared with 1.9.5 part by part as numbers, so 1.10.0 is
// newer even though it sorts lower as text. A build part after + makes the tag newer, while a
// pre-release suffix or a word is rejected as not a version. A 203 gives none rather than an
// error; 500 is an error naming the request.
void NetRequestTest::updateCheck_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("expected");  // "object", "none", or the start of the error text

  QTest::newRow("newer release") << 200
                                 << QByteArray(
                                        R"({"tag_name":"v1.10.0","body":"- a","download_page":"https://x"})")
                                 << "object";
  QTest::newRow("same release") << 200 << QByteArray(R"({"tag_name":"v1.9.5"})") << "none";
  QTest::newRow("older release") << 200 << QByteArray(R"({"tag_name":"v1.9.4"})") << "none";
  QTest::newRow("every v removed") << 200 << QByteArray(R"({"tag_name":"vv1.10.0v"})") << "object";
  QTest::newRow("build number newer") << 200 << QByteArray(R"({"tag_name":"v1.9.5+1"})") << "object";
  QTest::newRow("tag not a version") << 200 << QByteArray(R"({"tag_name":"v1.10.0-beta"})")
                                     << "The release tag";
  QTest::newRow("tag words") << 200 << QByteArray(R"({"tag_name":"latest"})") << "The release tag";
  QTest::newRow("tag missing") << 200 << QByteArray(R"({"name":"v2.0.0"})") << "The update reply has no";
  QTest::newRow("tag not text") << 200 << QByteArray(R"({"tag_name":2})") << "The update reply has no";
  QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>") << "The update reply is not JSON";
  QTest::newRow("server error") << 500 << QByteArray(R"({"tag_name":"v9.0.0"})") << "The request to";
  QTest::newRow("other success status") << 203 << QByteArray(R"({"tag_name":"v9.0.0"})") << "none";
}

void NetRequestTest::updateCheck() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QString, expected);

  HttpStub stub;
  stub.route(QStringLiteral("/update/check"), StubReply{status, {}, body});
  Request request(loopbackSettings(stub));
  const auto outcome = runTask(request.checkForUpdate());
  if (expected == QLatin1String("object")) {
    const auto release = valueOf(outcome);
    QVERIFY(release.has_value());
    // The returned value is the whole reply parsed, not only the tag.
    QVERIFY(*release == ojson::parse(body.toStdString()));
  } else if (expected == QLatin1String("none")) {
    QVERIFY(!valueOf(outcome).has_value());
  } else {
    const QString* error = errorOf(outcome);
    QVERIFY2(error, "an error was expected");
    QVERIFY2(error->startsWith(expected), qPrintable(*error));
  }
  // Each check sends exactly one request, carrying Request::kBrowserUserAgent as its user agent.
  QCOMPARE(stub.requests().size(), 1);
  QCOMPARE(stub.requests()[0].headers.value("user-agent"), QByteArray(Request::kBrowserUserAgent));
}

// Rows give a scripted reply and the expected start of the error, empty for success. The prefixes
// tell the failures apart: "The request to" for a bad status or a refused redirect, "No answer
// came from" when nothing arrives within connectLimit, "The transfer from" when the body stops for
// inactivityLimit, and "The reply from" when the size cap is passed.
void NetRequestTest::download_data() {
  QTest::addColumn<StubReply>("reply");
  QTest::addColumn<QString>("error");  // empty: success

  // The filename* value is percent-encoded UTF-8 that must come out as "my profile.yaml", and the
  // body holds multi-byte UTF-8, so the body is checked byte for byte and again as decoded text.
  StubReply profile{200,
                    {{"Content-Disposition", "attachment; filename*=UTF-8''my%20profile.yaml"},
                     {"subscription-userinfo", "upload=1; download=2; total=3; expire=4"},
                     {"Content-Type", "text/yaml"}},
                    "proxies: []\nname: \xc3\xa9t\xc3\xa9\n"};
  QTest::newRow("headers and body") << profile << QString();

  StubReply missing{404, {}, "no such profile"};
  QTest::newRow("not found") << missing << "The request to";

  StubReply silent;
  silent.mode = StubReply::Mode::stall;
  QTest::newRow("no answer at all") << silent << "No answer came from";

  StubReply stalls{200, {}, "partial"};
  stalls.mode = StubReply::Mode::stallBody;
  QTest::newRow("stalls mid-body") << stalls << "The transfer from";

  StubReply endless{200, {}, {}};
  endless.mode = StubReply::Mode::endless;
  QTest::newRow("endless body") << endless << "The reply from";

  // A redirect to a file URL ends in the bad-request error instead of being followed.
  StubReply toFile{302, {{"Location", "file:///etc/passwd"}}, {}};
  QTest::newRow("redirect to a local file") << toFile << "The request to";

  // 300 KiB against the 256 KiB cap set in download().
  StubReply oversize{200, {}, QByteArray(300 * 1024, 'z')};
  QTest::newRow("declared size over the cap") << oversize << "The reply from";
}

void NetRequestTest::download() {
  QFETCH(StubReply, reply);
  QFETCH(QString, error);

  HttpStub stub;
  stub.route(QStringLiteral("/sub"), reply);
  NetSettings settings = loopbackSettings(stub);
  // 2 s limits keep the stall rows short; the 256 KiB cap is what the oversize row runs into.
  settings.connectLimit = std::chrono::milliseconds(2000);
  settings.inactivityLimit = std::chrono::milliseconds(2000);
  settings.sizeCap = 256 * 1024;
  settings.userAgent = [] { return QStringLiteral("custom-agent/7"); };
  Request request(settings);

  // The query token=1 is part of the URL so that error rows can check it never shows up in the
  // message.
  const auto bytes = runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/sub?token=1"))));
  if (error.isEmpty()) {
    const HttpResponse response = valueOf(bytes);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, reply.body);
    // Header lookups ignore case: the lower-case name finds Content-Disposition here, and the
    // capitalised name below finds the lower-case subscription-userinfo.
    QCOMPARE(Utils::getFileNameForDisposition(
                 QString::fromUtf8(response.header("content-disposition").value_or(""))),
             std::optional<QString>(QStringLiteral("my profile.yaml")));
    QCOMPARE(response.header("Subscription-Userinfo").value_or(""),
             QByteArray("upload=1; download=2; total=3; expire=4"));
    // The text request decodes the same bytes as UTF-8; being the stub's last request, it is the
    // one whose custom user agent is checked.
    const TextResponse text =
        valueOf(runTask(request.getTextResponseForUrl(stub.url(QStringLiteral("/sub")))));
    QCOMPARE(text.text, QString::fromUtf8(reply.body));
    QCOMPARE(stub.requests().last().headers.value("user-agent"), QByteArray("custom-agent/7"));
  } else {
    const QString* text = errorOf(bytes);
    QVERIFY2(text, "an error was expected");
    QVERIFY2(text->startsWith(error), qPrintable(*text));
    QVERIFY2(!text->contains(QLatin1String("token=1")), "the query stays out of error texts");
  }
}

// Accepted: a declared length, chunks with extensions and trailers, reading to the close under
// HTTP/1.0, a 100 Continue skipped before the real answer, and bare LF line ends. Truncated
// bodies, bad or overlong chunks, two lengths, a non-HTTP greeting, a header that never ends and a
// 304 fail with the request prefix; bodies past the 256 KiB cap fail with "The reply from".
void NetRequestTest::downloadReadsTheAnswer_data() {
  QTest::addColumn<QByteArray>("answer");  // written as it is, then the connection closes
  QTest::addColumn<QByteArray>("body");    // expected
  QTest::addColumn<QString>("error");      // expected start of the error instead
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
  QTest::newRow("declared length") << ok + "Content-Length: 5\r\n\r\nhello" << QByteArray("hello") << "";
  QTest::newRow("chunks with extensions and trailers")
      << ok + "Transfer-Encoding: chunked\r\n\r\n3;name=x\r\nhel\r\n2\r\nlo\r\n0\r\nX-Sum: 1\r\n\r\n"
      << QByteArray("hello") << "";
  QTest::newRow("runs to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nhello") << QByteArray("hello")
                                     << "";
  QTest::newRow("interim answer first")
      << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok" << QByteArray("ok") << "";
  QTest::newRow("bare line ends") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok")
                                  << QByteArray("ok") << "";
  QTest::newRow("empty with a length") << ok + "Content-Length: 0\r\n\r\n" << QByteArray() << "";
  QTest::newRow("cut before the length")
      << ok + "Content-Length: 10\r\n\r\nabc" << QByteArray() << "The request to";
  QTest::newRow("cut before the last chunk") << ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"
                                             << QByteArray() << "The request to";
  QTest::newRow("chunk size not hex") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"
                                      << QByteArray() << "The request to";
  QTest::newRow("chunk longer than it says") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"
                                             << QByteArray() << "The request to";
  QTest::newRow("two lengths") << ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc" << QByteArray()
                               << "The request to";
  QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << QByteArray() << "The request to";
  QTest::newRow("header without end")
      << ok + "X-Long: " + QByteArray(200 * 1024, 'h') << QByteArray() << "The request to";
  // Hex 40001 is 262145, one byte over 256 KiB, so the chunk is refused by its declared size after
  // only 1 KiB of it has been sent.
  QTest::newRow("chunk declared over the cap")
      << ok + "Transfer-Encoding: chunked\r\n\r\n40001\r\n" + QByteArray(1024, 'c') << QByteArray()
      << "The reply from";
  // Without a length the body runs to the close; 256 KiB plus one byte tips it over the cap.
  QTest::newRow("body over the cap without a length")
      << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + QByteArray(256 * 1024 + 1, 'c') << QByteArray()
      << "The reply from";
  QTest::newRow("not modified") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << QByteArray()
                                << "The request to";
}

void NetRequestTest::downloadReadsTheAnswer() {
  QFETCH(QByteArray, answer);
  QFETCH(QByteArray, body);
  QFETCH(QString, error);
  HttpStub stub;
  StubReply reply{200, {}, answer};
  reply.mode = StubReply::Mode::raw;
  stub.route(QStringLiteral("/sub"), reply);
  NetSettings settings = loopbackSettings(stub);
  settings.sizeCap = 256 * 1024;
  Request request(settings);
  const auto outcome = runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/sub"))));
  if (error.isEmpty()) {
    QCOMPARE(valueOf(outcome).body, body);
  } else {
    const QString* text = errorOf(outcome);
    QVERIFY2(text, "an error was expected");
    QVERIFY2(text->startsWith(error), qPrintable(*text));
  }
}

void NetRequestTest::downloadFollowsRedirects() {
  // Relative and absolute hops reach the body; a loop ends with an error instead of running on.
  HttpStub stub;
  HttpStub other;
  other.route(QStringLiteral("/final"), StubReply{200, {}, "arrived"});
  // The relative Location is resolved against /a, so the second request targets /b with its query
  // kept, as checked below.
  stub.route(QStringLiteral("/a"), StubReply{301, {{"Location", "b?x=1"}}, {}});
  stub.route(QStringLiteral("/b"),
             StubReply{307, {{"Location", other.url(QStringLiteral("/final")).toEncoded()}}, {}});
  stub.route(QStringLiteral("/loop"), StubReply{302, {{"Location", "/loop"}}, {}});
  Request request(loopbackSettings(stub));
  QCOMPARE(valueOf(runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/a"))))).body,
           QByteArray("arrived"));
  QCOMPARE(stub.requests().value(1).target, QByteArray("/b?x=1"));
  // /loop redirects to itself; the stub sees only one /loop request, so the repeat is caught from
  // the Location before it is requested a second time.
  const auto looping = runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/loop"))));
  QVERIFY(errorOf(looping));
  // The loop is named as such, not by the status of its last answer.
  QCOMPARE(*errorOf(looping),
           QStringLiteral("The request to %1 is redirected in a loop").arg(stub.url("/loop").toString()));
  QCOMPARE(stub.requests().size(), qsizetype(3));  // /a, /b and the one look at /loop
}

// Downloads wait at most 30 s for the answer's header and then at most 30 s for each further
// byte; there is no overall limit, so a slow but moving download finishes.
void NetRequestTest::downloadLimits() {
  // Default-constructed settings, so these are the values the program uses when nothing is
  // overridden.
  const NetSettings settings;
  QCOMPARE(settings.connectLimit, std::chrono::milliseconds(30000));
  QCOMPARE(settings.inactivityLimit, std::chrono::milliseconds(30000));
  QCOMPARE(settings.sizeCap, qint64(64) * 1024 * 1024);
}

// A server that never answers and one that stops sending mid-body: each error says which limit
// ended the download.
void NetRequestTest::downloadIdleTexts() {
  HttpStub stub;
  StubReply silent;
  silent.mode = StubReply::Mode::stall;
  stub.route(QStringLiteral("/silent"), silent);
  StubReply stops{200, {}, "partial"};
  stops.mode = StubReply::Mode::stallBody;
  stub.route(QStringLiteral("/stops"), stops);
  NetSettings settings = loopbackSettings(stub);
  // Different limits for the two phases let each message be told apart by its number: 1.5 s for
  // the answer's header, 2 s between body bytes.
  settings.connectLimit = std::chrono::milliseconds(1500);
  settings.inactivityLimit = std::chrono::milliseconds(2000);
  Request request(settings);
  const auto silentOutcome = runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/silent"))));
  QVERIFY(errorOf(silentOutcome));
  // The limit is printed in seconds with the fraction kept: 1500 ms reads as 1.5 s, 2000 ms as 2
  // s.
  QCOMPARE(*errorOf(silentOutcome),
           QStringLiteral("No answer came from %1 within 1.5 s").arg(stub.url("/silent").toString()));
  const auto stopsOutcome = runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/stops"))));
  QVERIFY(errorOf(stopsOutcome));
  QCOMPARE(*errorOf(stopsOutcome), QStringLiteral("The transfer from %1 stopped: no data arrived for 2 s")
                                       .arg(stub.url("/stops").toString()));
}

// A server that sends a byte now and then never trips the idle limit; the caller's token ends
// the download, which says it was cancelled, and the connection is closed.
void NetRequestTest::downloadStopsWhenCancelled() {
  HttpStub stub;
  StubReply drip{200, {}, {}};
  drip.mode = StubReply::Mode::drip;
  // A byte every 100 ms keeps resetting the 2 s idle limit, so the download never ends on its own.
  drip.delayMs = 100;
  stub.route(QStringLiteral("/drip"), drip);
  NetSettings settings = loopbackSettings(stub);
  settings.inactivityLimit = std::chrono::milliseconds(2000);
  Request request(settings);
  auto outcome = std::make_shared<DownloadOutcome>();
  const auto token = CancelToken::create();
  auto task = downloadInto(&request, stub.url(QStringLiteral("/drip")), token, outcome);
  // Well past the idle limit, and still running.
  QTRY_VERIFY(stub.dripped() >= 30);
  // At least 30 drips 100 ms apart take about 3 s, past the 2 s idle limit, yet the download is
  // still open.
  QVERIFY(!outcome->done);
  token->cancel();
  QTRY_VERIFY(outcome->done);
  QVERIFY(outcome->cancelled);
  QCOMPARE(outcome->text, QStringLiteral("cancelled"));
  // The stub sees the connection dropped exactly once after the cancel.
  QTRY_COMPARE(stub.abandoned(), 1);
}

// A body that drips (a byte now and then resets the idle limit for ever) ends once a window of
// 60 s has brought less than 1 KiB, with a message that says so; a slow body above that rate
// goes on. The window runs on virtual time, against a real loopback server.
void NetRequestTest::downloadTooSlowEnds_data() {
  QTest::addColumn<int>("piece");  // bytes the server sends every 20 ms
  QTest::addColumn<bool>("ends");
  // After at least 40 drips the 60 s of virtual time are advanced at once: one-byte pieces have
  // brought some tens of bytes, under the 1024-byte threshold, while 512-byte pieces have brought
  // over 20 KiB.
  QTest::newRow("a byte at a time") << 1 << true;
  QTest::newRow("slow, but 512 bytes at a time") << 512 << false;
}

void NetRequestTest::downloadTooSlowEnds() {
  QFETCH(int, piece);
  QFETCH(bool, ends);
  // Time for the slow window is read from time.scheduler, which moves only when advanced, while
  // the drip keeps its real 20 ms pace.
  ScopedVirtualTime time;
  HttpStub stub;
  // For a piece of 1 the body is empty, the same one-byte drip downloadStopsWhenCancelled uses;
  // larger pieces send that many bytes each time.
  StubReply drip{200, {}, piece > 1 ? QByteArray(piece, 'p') : QByteArray()};
  drip.mode = StubReply::Mode::drip;
  drip.delayMs = 20;
  stub.route(QStringLiteral("/drip"), drip);
  const NetSettings settings = loopbackSettings(stub);
  // The defaults this test depends on: a 60 s window and a 1 KiB threshold.
  QCOMPARE(settings.slowWindow, std::chrono::milliseconds(60000));
  QCOMPARE(settings.slowBytes, qint64(1024));
  Request request(settings);
  auto outcome = std::make_shared<DownloadOutcome>();
  const auto token = CancelToken::create();
  auto task = downloadInto(&request, stub.url(QStringLiteral("/drip")), token, outcome);
  // The body flows (and has been read for many turns) before the window ends.
  QTRY_VERIFY(stub.dripped() >= 40);
  QVERIFY(!outcome->done);
  time.scheduler.advance(std::chrono::seconds(60));
  if (ends) {
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->cancelled);
    // The message is the localized text for this URL, compared whole.
    QCOMPARE(outcome->text, appLocalizations().downloadTooSlow(stub.url("/drip").toString()));
    QTRY_COMPARE(stub.abandoned(), 1);
    return;
  }
  // 300 ms of further real dripping after the window has passed must not end the 512-byte
  // download; the token then ends it.
  QTest::qWait(300);
  QVERIFY(!outcome->done);
  token->cancel();
  QTRY_VERIFY(outcome->done);
  QVERIFY(outcome->cancelled);
}

void NetRequestTest::downloadCapHoldsWhileBytesArrive() {
  // An endless chunked body, sent as fast as the client takes it, while the UI thread is busy at
  // first. Nobody reads, so the client may take only what its buffers hold; then the body is
  // refused at the cap, the connection closed, and the memory given back.
  returnLargeBlocksWhenFreed();  // as the program does
  constexpr qint64 kMiB = 1024 * 1024;
  constexpr qint64 kBuffers = 16 * kMiB;  // socket and reply buffers on both sides, generously
  NetSettings settings;
  settings.proxyState = [] { return ProxyRunState{}; };
  const qint64 cap = settings.sizeCap;
  QCOMPARE(cap, 64 * kMiB);

  // Set by the busy handler when it stops waiting: how many bytes the server had sent, and whether
  // it reported itself held.
  qint64 takenWhileBusy = -1;
  bool heldWhileBusy = false;
  std::unique_ptr<FloodServer> server;
  // The FloodServer callback queues a handler onto the main thread, which keeps that thread
  // sleeping in a loop and so keeps Request from reading. The loop ends when server->held() turns
  // true, sent() passes 16 MiB, or 30 s have gone by.
  server = std::make_unique<FloodServer>([&] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          // Busy until the client stops taking bytes, or has taken more than buffers hold.
          const QDeadlineTimer deadline(30000);
          while (!server->held() && server->sent() <= kBuffers && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          takenWhileBusy = server->sent();
          heldWhileBusy = server->held();
        },
        Qt::QueuedConnection);
  });
  Request request(settings);
  releaseFreedMemory();
  // The baseline is taken and the peak reset right before the download, so VmHWM afterwards is the
  // highest point reached while it ran.
  const qint64 before = memoryFigure("VmRSS:");
  QVERIFY(before > 0);
  QVERIFY(resetPeakMemory());

  const auto outcome = runTask(request.getFileResponseForUrl(server->url()));
  const qint64 peak = memoryFigure("VmHWM:");
  const QString* error = errorOf(outcome);
  QVERIFY2(error, "an endless body was accepted");
  QVERIFY2(error->startsWith(QLatin1String("The reply from")), qPrintable(*error));
  // Fails unless the server reported being held while the main thread was busy; the message gives
  // how many MiB had been taken by then.
  QVERIFY2(
      heldWhileBusy,
      qPrintable(
          QStringLiteral("%1 MiB taken while nobody read").arg(double(takenWhileBusy) / kMiB, 0, 'f', 1)));
  QTRY_VERIFY_WITH_TIMEOUT(server->dropped(), 30000);
  // Sent bytes may pass the 64 MiB cap only by buffer room, so at most 80 MiB.
  QVERIFY2(server->sent() <= cap + kBuffers,
           qPrintable(QStringLiteral("%1 MiB taken").arg(double(server->sent()) / kMiB, 0, 'f', 1)));
  // AddressSanitizer keeps freed blocks in quarantine, so the process's memory says nothing there.
  if (kUnderAddressSanitizer) return;
  // The peak may rise at most 80 MiB above the start, and resident memory must then fall back to
  // within 16 MiB of it within 30 s.
  QVERIFY2(
      peak - before <= cap + kBuffers,
      qPrintable(QStringLiteral("peak %1 MiB above the start").arg(double(peak - before) / kMiB, 0, 'f', 1)));
  QTRY_VERIFY2_WITH_TIMEOUT(
      memoryFigure("VmRSS:") - before <= kBuffers,
      qPrintable(
          QStringLiteral("%1 MiB still held").arg(double(memoryFigure("VmRSS:") - before) / kMiB, 0, 'f', 1)),
      30000);
}

// Non-http schemes, an http URL without a host and a relative path all get the same refusal
// message.
void NetRequestTest::downloadRefusesOtherSchemes_data() {
  QTest::addColumn<QString>("url");
  QTest::newRow("file") << "file:///etc/passwd";
  QTest::newRow("ftp") << "ftp://127.0.0.1/profile.yaml";
  QTest::newRow("data") << "data:text/plain;base64,SGVsbG8=";
  QTest::newRow("qrc") << "qrc:/profile.yaml";
  QTest::newRow("no host") << "http:///profile.yaml";
  QTest::newRow("relative") << "profile.yaml";
}

void NetRequestTest::downloadRefusesOtherSchemes() {
  QFETCH(QString, url);
  HttpStub stub;
  Request request(loopbackSettings(stub));
  const auto outcome = runTask(request.getTextResponseForUrl(QUrl(url)));
  const QString* error = errorOf(outcome);
  QVERIFY(error);
  QVERIFY2(error->startsWith(QLatin1String("Only http and https addresses can be downloaded")),
           qPrintable(*error));
}

void NetRequestTest::downloadThroughEngineProxy() {
  // While the proxy runs, a download leaves through the engine's mixed port (here: a stand-in
  // that sees the absolute URL); "localhost" is not exempt.
  HttpStub proxy;
  proxy.setDefault(StubReply{200, {}, "via proxy"});
  NetSettings settings = loopbackSettings(proxy);
  bool running = true;
  // The lambda reads running and the proxy port by reference, so changing running below takes
  // effect on the next request.
  settings.proxyState = [&running, &proxy] { return ProxyRunState{running, proxy.port()}; };
  settings.userAgent = [] { return QStringLiteral("Velmora/v1.9.5 clash-verge Platform/windows"); };
  Request request(settings);

  HttpStub origin;
  origin.setDefault(StubReply{200, {}, "direct"});
  // A localhost target on the origin's port: while the proxy runs, the proxy stub must receive it
  // as an absolute request target.
  const QUrl target(QStringLiteral("http://localhost:%1/profile").arg(origin.port()));
  QCOMPARE(valueOf(runTask(request.getTextResponseForUrl(target))).text, QStringLiteral("via proxy"));
  QCOMPARE(proxy.requests().size(), 1);
  QCOMPARE(proxy.requests()[0].target, target.toEncoded());
  QCOMPARE(proxy.requests()[0].headers.value("user-agent"),
           QByteArray("Velmora/v1.9.5 clash-verge Platform/windows"));

  running = false;  // the decision is taken per request
  QCOMPARE(valueOf(runTask(request.getTextResponseForUrl(target))).text, QStringLiteral("direct"));
  // The direct request did not reach the proxy stub; its count stays at 1.
  QCOMPARE(proxy.requests().size(), 1);
}

void NetRequestTest::downloadVerifiesCertificates() {
  if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
  QTemporaryDir dir;
  const QString key = dir.filePath(QStringLiteral("key.pem"));
  const QString cert = dir.filePath(QStringLiteral("cert.pem"));
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                 "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  if (!openssl.waitForStarted(10000)) QSKIP("openssl is not available");
  QVERIFY(openssl.waitForFinished(60000));
  QCOMPARE(openssl.exitCode(), 0);

  QFile keyFile(key);
  QFile certFile(cert);
  QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
  tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
  QSslServer server;
  server.setSslConfiguration(tls);
  // Counts handshakes the server started, so the failure below is known to come from the TLS
  // handshake and not from a connection that never opened.
  int handshakes = 0;
  QObject::connect(&server, &QSslServer::startedEncryptionHandshake, &server,
                   [&handshakes] { ++handshakes; });
  QVERIFY(server.listen(QHostAddress::LocalHost, 0));

  HttpStub stub;
  // The stub only provides settings; the request goes to the TLS server's port.
  Request request(loopbackSettings(stub));
  const auto outcome = runTask(
      request.getTextResponseForUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/p").arg(server.serverPort()))));
  const QString* error = errorOf(outcome);
  QVERIFY2(error, "a self-signed certificate must fail the request");
  QVERIFY2(error->contains(QLatin1String("certificate"), Qt::CaseInsensitive), qPrintable(*error));
  QVERIFY(handshakes >= 1);
}

void NetRequestTest::helperCalls_data() {
  QTest::addColumn<QString>("call");  // ping, start, stop
  QTest::addColumn<StubReply>("reply");
  QTest::addColumn<bool>("expected");

  StubReply stall;
  stall.mode = StubReply::Mode::stall;
  // Far after the 2 s limit, so that even a machine too busy to keep that limit to the second
  // cannot let the answer in.
  StubReply late{200, {}, kDigest.toUtf8()};
  late.delayMs = 60000;

  // ping succeeds only for status 200 with a body equal to the digest byte for byte: a trailing
  // newline, another case, 202 or 500 all fail.
  QTest::newRow("ping: expected digest") << "ping" << StubReply{200, {}, kDigest.toUtf8()} << true;
  QTest::newRow("ping: other digest") << "ping" << StubReply{200, {}, QByteArray(64, 'b')} << false;
  QTest::newRow("ping: digest and a newline")
      << "ping" << StubReply{200, {}, kDigest.toUtf8() + "\n"} << false;
  QTest::newRow("ping: upper-case digest")
      << "ping" << StubReply{200, {}, kDigest.toUpper().toUtf8()} << false;
  QTest::newRow("ping: server error") << "ping" << StubReply{500, {}, kDigest.toUtf8()} << false;
  QTest::newRow("ping: accepted but not 200") << "ping" << StubReply{202, {}, kDigest.toUtf8()} << false;
  QTest::newRow("ping: no answer") << "ping" << stall << false;
  QTest::newRow("ping: answer after the limit") << "ping" << late << false;
  // start and stop succeed only for status 200 with an empty body; a 204 with no body, or any body
  // text, fails.
  QTest::newRow("start: empty body") << "start" << StubReply{200, {}, {}} << true;
  QTest::newRow("start: mismatch message") << "start" << StubReply{200, {}, "digest mismatch"} << false;
  QTest::newRow("start: no content") << "start" << StubReply{204, {}, {}} << false;
  QTest::newRow("start: no answer") << "start" << stall << false;
  QTest::newRow("stop: empty body") << "stop" << StubReply{200, {}, {}} << true;
  QTest::newRow("stop: error text") << "stop" << StubReply{200, {}, "failed"} << false;
  QTest::newRow("stop: server error") << "stop" << StubReply{500, {}, {}} << false;
}

void NetRequestTest::helperCalls() {
  QFETCH(QString, call);
  QFETCH(StubReply, reply);
  QFETCH(bool, expected);

  HttpStub helper;
  helper.route(QLatin1Char('/') + call, reply);
  Request request(loopbackSettings(helper));
  QElapsedTimer clock;
  clock.start();
  // ping, start or stop is picked by the row's call name; any name other than ping or start runs
  // stop.
  const bool result = valueOf(runTask(call == QLatin1String("ping")    ? request.pingHelper()
                                      : call == QLatin1String("start") ? request.startCoreByHelper("7777")
                                                                       : request.stopCoreByHelper()));
  QCOMPARE(result, expected);
  // The limit is around the whole request: even a late answer ends it well before its arrival.
  if (reply.mode == StubReply::Mode::stall || reply.delayMs > 0) QVERIFY(clock.elapsed() < 30000);
  // Exactly one request per call: GET for ping, POST for start and stop.
  QCOMPARE(helper.requests().size(), 1);
  QCOMPARE(helper.requests()[0].method,
           call == QLatin1String("ping") ? QByteArray("GET") : QByteArray("POST"));
}

void NetRequestTest::helperStartBody() {
  // setDefault answers every path, so both /start and /stop get 200 with an empty body.
  HttpStub helper;
  helper.setDefault(StubReply{200, {}, {}});
  NetSettings settings = loopbackSettings(helper);
  settings.corePath = QStringLiteral("C:\\Program Files\\Velmora\\Tessaric.exe");
  // The helper is reached directly even while the proxy runs.
  settings.proxyState = [] { return ProxyRunState{true, 1}; };
  Request request(settings);
  QVERIFY(valueOf(runTask(request.startCoreByHelper(QStringLiteral("53411")))));
  QVERIFY(valueOf(runTask(request.stopCoreByHelper())));
  const auto seen = helper.requests();
  QCOMPARE(seen.size(), 2);
  QCOMPARE(seen[0].target, QByteArray("/start"));
  QCOMPARE(seen[0].headers.value("content-type"), QByteArray("application/json"));
  // The start body is JSON with the core path, its backslashes escaped, and the port string passed
  // to startCoreByHelper as arg.
  QCOMPARE(seen[0].body, QByteArray(R"({"path":"C:\\Program Files\\Velmora\\Tessaric.exe","arg":"53411"})"));
  QCOMPARE(seen[1].target, QByteArray("/stop"));
  // stop sends no body at all.
  QVERIFY(seen[1].body.isEmpty());
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the stubs, timers and coroutines run on its
// event loop without a GUI.
QTEST_GUILESS_MAIN(NetRequestTest)
#include "tst_net_request.moc"
