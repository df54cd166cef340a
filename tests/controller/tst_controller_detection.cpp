// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include <QTest>

// The public-address detection: debounce and idle on virtual time, lookups over real
// HTTP against a lookup server on the loopback address.

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <nlohmann/json.hpp>

#include "base/function.h"
#include "base/scheduler.h"
#include "controller/detection_state.h"
#include "controller/net_adapters.h"
#include "net/request.h"
#include "providers/store.h"

using namespace std::chrono_literals;
using velmora::controller::DetectionState;
using velmora::controller::RequestIpLookup;
using ojson = nlohmann::ordered_json;

namespace {

// Answers "GET /" with the current mode: an address, no content, or nothing at all.
class LookupServer : public QObject {
 public:
  // Each mode sets how a complete request is answered: answer sends 200 with a JSON body, empty
  // sends 204 with no body, and hang keeps the socket open and never replies.
  enum class Mode { answer, empty, hang };
  Mode mode = Mode::answer;
  QString ip = QStringLiteral("203.0.113.7");
  // Counts every request whose headers arrived, including the ones held open in hang mode.
  int hits = 0;
  // Hung sockets are kept as QPointer so a test can tell whether the held socket still exists
  // before asking for its state.
  std::vector<QPointer<QTcpSocket>> held;

  LookupServer() {
    // Port 0 lets the system pick a free port; url() reads it back through serverPort().
    QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal may cover several waiting sockets, so the loop drains all of
      // them.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
          // A GET has no body, so a request counts as complete once a chunk holds the blank line
          // that ends the headers.
          if (!s->readAll().contains("\r\n\r\n")) return;
          ++hits;
          if (mode == Mode::hang) {
            held.emplace_back(s);
            return;
          }
          QByteArray body;
          QByteArray status = "204 No Content";
          if (mode == Mode::answer) {
            status = "200 OK";
            body =
                QByteArray::fromStdString(nlohmann::json{{"ip", ip.toStdString()}, {"country", "NL"}}.dump());
          }
          // Connection: close and the disconnect end each exchange, so each lookup opens a new
          // connection and shows up as a new hit.
          s->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
        });
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }

 private:
  QTcpServer server_;
};

// The HTTP client with one lookup service: the loopback server.
velmora::net::NetSettings settings(const QUrl& url) {
  velmora::net::NetSettings s;
  // The only lookup service is the loopback server; the parser uses at(), which throws if "ip" or
  // "country" is missing.
  s.ipServices = {{url, [](const ojson& j) {
                     return IpInfo{j.at("ip").get<std::string>(), j.at("country").get<std::string>()};
                   }}};
  s.ipLimit = 20s;
  s.proxyState = [] { return ProxyRunState{}; };
  return s;
}

// Members are built in declaration order. The server must exist before the request reads its URL,
// and the clock before the debouncer and the store.
struct Rig {
  LookupServer server;
  velmora::net::Request request{settings(server.url())};
  RequestIpLookup lookup{request};
  VirtualScheduler clock;
  Debouncer debouncer{&clock};
  Store store{Config{}, AppState{}, &clock};
  std::unique_ptr<DetectionState> detection;
  Rig() {
    // Init is set before DetectionState is built, so checks in most tests are not held back.
    store.set<Slice::Init>(true);
    detection = std::make_unique<DetectionState>(store, lookup, &clock, &debouncer);
  }
  // The virtual clock is advanced first to fire due timers, then pending Qt events run so network
  // replies and signals are handled.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    QCoreApplication::processEvents();
  }
};

// Lookups run over real sockets, so the QTRY waits need a real-time bound in milliseconds.
constexpr int kWait = 15000;

}  // namespace

class TestControllerDetection : public QObject {
  Q_OBJECT
 private slots:
  void debouncedToOneCheckAfterTheLastCall();
  void knownAddressWhileStoppedIsNotCheckedAgain();
  void noAnswerGoesIdleAfterAPause();
  void newerCheckCancelsTheOlderLookup();
  void nothingBeforeInitAndForegroundRetry();
};

// The second call restarts the debounce: 1000 ms after the first call, plus 1199 ms, gives no
// lookup. One more millisecond, 1200 ms after the second call, gives exactly one.
void TestControllerDetection::debouncedToOneCheckAfterTheLastCall() {
  Rig r;
  r.detection->startCheck();
  r.advance(1000ms);
  r.detection->startCheck();
  r.advance(1199ms);
  // The short real wait gives an early request time to reach the server before the count is
  // checked.
  QTest::qWait(50);
  QCOMPARE(r.server.hits, 0);
  r.advance(1ms);
  QTRY_COMPARE_WITH_TIMEOUT(r.detection->detection().isLoading, false, kWait);
  QCOMPARE(r.server.hits, 1);
  QCOMPARE(r.detection->detection().ipInfo, std::optional<IpInfo>(IpInfo{"203.0.113.7", "NL"}));
}

void TestControllerDetection::knownAddressWhileStoppedIsNotCheckedAgain() {
  Rig r;
  r.detection->startCheck();
  r.advance(1200ms);
  QTRY_VERIFY_WITH_TIMEOUT(r.detection->detection().ipInfo.has_value(), kWait);
  QCOMPARE(r.detection->lastRunning(), std::optional<bool>(false));
  r.detection->startCheck();
  r.advance(1200ms);
  QTest::qWait(100);
  QCOMPARE(r.server.hits, 1);
  // After a start (run time set) it checks again.
  r.store.set<Slice::RunTime>(std::optional<std::int64_t>(5));
  r.server.ip = QStringLiteral("198.51.100.9");
  r.detection->startCheck();
  r.advance(1200ms);
  QTRY_COMPARE_WITH_TIMEOUT(r.server.hits, 2, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(
      r.detection->detection().ipInfo ? r.detection->detection().ipInfo->ip : std::string(),
      std::string("198.51.100.9"), kWait);
}

void TestControllerDetection::noAnswerGoesIdleAfterAPause() {
  Rig r;
  r.server.mode = LookupServer::Mode::empty;
  r.detection->startCheck();
  r.advance(1200ms);
  QTRY_COMPARE_WITH_TIMEOUT(r.server.hits, 1, kWait);
  // With no content, the detection keeps loading, and a single idle timer is left pending on the
  // virtual clock.
  QTRY_COMPARE_WITH_TIMEOUT(r.clock.pending(), std::size_t(1), kWait);  // the idle timer
  QCOMPARE(r.detection->detection(), (NetworkDetectionState{true, std::nullopt}));
  // The idle timer fires at 300 ms: at 299 ms it is still loading, and at 300 ms it is idle with
  // no address.
  r.advance(299ms);
  QCOMPARE(r.detection->detection().isLoading, true);
  r.advance(1ms);
  QCOMPARE(r.detection->detection(), (NetworkDetectionState{false, std::nullopt}));
}

void TestControllerDetection::newerCheckCancelsTheOlderLookup() {
  Rig r;
  r.server.mode = LookupServer::Mode::hang;
  r.store.set<Slice::RunTime>(std::optional<std::int64_t>(1));
  r.detection->startCheck();
  r.advance(1200ms);
  QTRY_COMPARE_WITH_TIMEOUT(r.server.hits, 1, kWait);
  r.server.mode = LookupServer::Mode::answer;
  r.detection->startCheck();
  r.advance(1200ms);
  // The older lookup's connection is dropped.
  QTRY_VERIFY_WITH_TIMEOUT(
      !r.server.held.front() || r.server.held.front()->state() != QAbstractSocket::ConnectedState, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(r.detection->detection().isLoading, false, kWait);
  QCOMPARE(r.detection->detection().ipInfo->ip, std::string("203.0.113.7"));
  QTest::qWait(100);  // the cancelled lookup's end changes nothing
  QCOMPARE(r.detection->detection().ipInfo->ip, std::string("203.0.113.7"));
}

void TestControllerDetection::nothingBeforeInitAndForegroundRetry() {
  Rig r;
  r.store.set<Slice::Init>(false);
  r.detection->startCheck();
  r.advance(1200ms);
  QTest::qWait(50);
  QCOMPARE(r.server.hits, 0);
  // Loading (the initial look): the foreground retry does nothing.
  r.detection->tryStartCheck();
  // No timer is pending, which shows the foreground retry scheduled nothing while loading.
  QCOMPARE(r.clock.pending(), std::size_t(0));
  r.store.set<Slice::Init>(true);
  r.server.mode = LookupServer::Mode::empty;
  r.detection->startCheck();
  r.advance(1200ms);
  QTRY_COMPARE_WITH_TIMEOUT(r.clock.pending(), std::size_t(1), kWait);
  r.advance(300ms);
  QCOMPARE(r.detection->detection(), (NetworkDetectionState{false, std::nullopt}));
  // Idle without an address: the foreground retry checks again.
  r.server.mode = LookupServer::Mode::answer;
  r.detection->tryStartCheck();
  r.advance(1200ms);
  QTRY_VERIFY_WITH_TIMEOUT(r.detection->detection().ipInfo.has_value(), kWait);
  // Two hits: the empty answer and this retry; the round before Init reached the server zero
  // times.
  QCOMPARE(r.server.hits, 2);
}

QTEST_MAIN(TestControllerDetection)
#include "tst_controller_detection.moc"
