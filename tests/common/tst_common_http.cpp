// The per-request proxy decision: a decision table, and real requests through a
// loopback proxy stand-in ("localhost" goes through it while the proxy runs,
// "127.0.0.1" never does).
#include "common/http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

#include "../support/closed_port.h"
#include "log_capture.h"

namespace {

// Answers every request with a fixed body and records the request lines it saw.
class StandInServer : public QTcpServer {
 public:
  explicit StandInServer(QByteArray body) : body_(std::move(body)) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          if (!buffer->contains("\r\n\r\n")) return;
          requestLines << QString::fromLatin1(buffer->left(buffer->indexOf("\r\n")));
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
              QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QStringList requestLines;

 private:
  QByteArray body_;
};

struct Fetched {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
};

Fetched fetch(QNetworkAccessManager& client, const QUrl& url) {
  QNetworkRequest request(url);
  QNetworkReply* reply = client.get(request);
  QSignalSpy finished(reply, &QNetworkReply::finished);
  if (!reply->isFinished() && !finished.wait(30000)) return {QNetworkReply::TimeoutError, {}};
  Fetched out{reply->error(), reply->readAll()};
  reply->deleteLater();
  return out;
}

}  // namespace

class HttpTest : public QObject {
  Q_OBJECT

 private slots:
  void decision_data();
  void decision();
  void requestsFollowTheRunState();
  void engineNotListeningFailsTheRequest();
  void userAgent();
};

void HttpTest::decision_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<bool>("running");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("logged");  // "" when nothing is logged
  QTest::newRow("loopback address, running") << "http://127.0.0.1:47890/ping" << true << "DIRECT"
                                             << "";
  QTest::newRow("loopback address, stopped") << "http://127.0.0.1:47890/ping" << false << "DIRECT"
                                             << "";
  QTest::newRow("other host, running")
      << "https://sub.example.test/x?token=1" << true << "PROXY localhost:7890"
      << "[APP] find https://sub.example.test proxy:true";
  QTest::newRow("other host, stopped") << "https://sub.example.test/x" << false << "DIRECT"
                                       << "[APP] find https://sub.example.test proxy:false";
  QTest::newRow("localhost is not exempt") << "http://localhost:8080/a" << true << "PROXY localhost:7890"
                                           << "[APP] find http://localhost:8080 proxy:true";
  QTest::newRow("credentials never logged")
      << "https://ann:secret@dav.example.test:8443/remote.php/x" << true << "PROXY localhost:7890"
      << "[APP] find https://dav.example.test:8443 proxy:true";
  QTest::newRow("ipv6 loopback is not the exempt host") << "http://[::1]:9/x" << false << "DIRECT"
                                                        << "[APP] find http://[::1]:9 proxy:false";
}

void HttpTest::decision() {
  QFETCH(QString, url);
  QFETCH(bool, running);
  QFETCH(QString, expected);
  QFETCH(QString, logged);
  LogCapture capture;
  QCOMPARE(handleFindProxy(QUrl(url), ProxyRunState{running, 7890}), expected);
  QCOMPARE(capture.appLines(), logged.isEmpty() ? QStringList() : QStringList{logged});
}

void HttpTest::requestsFollowTheRunState() {
  StandInServer target("direct");
  StandInServer proxy("via-proxy");
  QVERIFY(target.listen(QHostAddress::LocalHost, 0));
  QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));

  ProxyRunState state{false, proxy.serverPort()};
  VelmoraHttpOverrides::setStateSource([&state] { return state; });
  std::unique_ptr<QNetworkAccessManager> client(VelmoraHttpOverrides::createHttpClient());
  const QString port = QString::number(target.serverPort());
  const QUrl viaName(QStringLiteral("http://localhost:%1/sub").arg(port));
  const QUrl viaAddress(QStringLiteral("http://127.0.0.1:%1/ping").arg(port));

  // Stopped: straight to the target.
  auto r = fetch(*client, viaName);
  QCOMPARE(r.error, QNetworkReply::NoError);
  QCOMPARE(r.body, QByteArray("direct"));
  QVERIFY(proxy.requestLines.isEmpty());

  // Running: the same client now goes through the engine's port, "localhost" included.
  state.running = true;
  r = fetch(*client, viaName);
  QCOMPARE(r.error, QNetworkReply::NoError);
  QCOMPARE(r.body, QByteArray("via-proxy"));
  QCOMPARE(proxy.requestLines, QStringList{QStringLiteral("GET http://localhost:%1/sub HTTP/1.1").arg(port)});

  // 127.0.0.1 stays direct while running.
  r = fetch(*client, viaAddress);
  QCOMPARE(r.body, QByteArray("direct"));
  QCOMPARE(proxy.requestLines.size(), 1);

  // Stopped again: direct.
  state.running = false;
  r = fetch(*client, viaName);
  QCOMPARE(r.body, QByteArray("direct"));
  QCOMPARE(proxy.requestLines.size(), 1);
  QCOMPARE(target.requestLines.size(), 3);
  VelmoraHttpOverrides::setStateSource({});
}

void HttpTest::engineNotListeningFailsTheRequest() {
  StandInServer target("direct");
  QVERIFY(target.listen(QHostAddress::LocalHost, 0));
  const ClosedPort closed;
  const quint16 closedPort = closed.port();
  QVERIFY(closedPort != 0);
  QNetworkAccessManager client;
  client.setProxyFactory(new VelmoraHttpOverrides([closedPort] { return ProxyRunState{true, closedPort}; }));
  const auto r = fetch(client, QUrl(QStringLiteral("http://localhost:%1/x").arg(target.serverPort())));
  QVERIFY(r.error != QNetworkReply::NoError);
  QVERIFY(target.requestLines.isEmpty());
}

void HttpTest::userAgent() {
  QCOMPARE(packageUserAgent(QStringLiteral("1.2.3")),
           QStringLiteral("Velmora/v1.2.3 clash-verge Platform/linux"));
  QCOMPARE(effectiveUserAgent(QString(), QStringLiteral("1.2.3")), packageUserAgent(QStringLiteral("1.2.3")));
  QCOMPARE(effectiveUserAgent(QStringLiteral("curl/8"), QStringLiteral("1.2.3")), QStringLiteral("curl/8"));
  QCOMPARE(VelmoraHttpOverrides::toProxy(QStringLiteral("DIRECT")).type(), QNetworkProxy::NoProxy);
  const QNetworkProxy p = VelmoraHttpOverrides::toProxy(QStringLiteral("PROXY localhost:7890"));
  QCOMPARE(p.type(), QNetworkProxy::HttpProxy);
  QCOMPARE(p.hostName(), QStringLiteral("localhost"));
  QCOMPARE(p.port(), quint16(7890));
}

QTEST_GUILESS_MAIN(HttpTest)
#include "tst_common_http.moc"
