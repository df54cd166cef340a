// The stand-in engine's HTTP/CONNECT listener: forwarding to loopback targets only, the
// connection list, closing connections, traffic counters, "request" and "log" events.

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "../support/closed_port.h"
#include "../support/held_port.h"
#include "engine_client.h"

namespace {

// Loopback upstream: answers HTTP requests with a fixed body, or echoes bytes back.
class Upstream : public QObject {
 public:
  // Listens on a loopback port the system picks, counts every accepted connection in accepted and
  // appends every read chunk to received, which is shared by all connections; echo mode writes
  // each chunk straight back, the other mode waits for a complete header block and then answers
  // and closes.
  explicit Upstream(bool echo) : echo_(echo) {
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal can stand for several queued connections, so the loop drains them
      // all.
      while (QTcpSocket* s = server.nextPendingConnection()) {
        ++accepted;
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
          const QByteArray bytes = s->readAll();
          received += bytes;
          if (echo_) {
            s->write(bytes);
          } else if (received.contains("\r\n\r\n")) {
            // Content-Length comes from body, for example 19 for "hello from upstream", so the
            // client knows where the reply ends.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
          }
        });
      }
    });
  }
  QTcpServer server;
  // Accumulates bytes from every connection; tests compare it with the engine's upload count, so
  // it holds exactly what the engine forwarded.
  QByteArray received;
  QByteArray body = "hello from upstream";
  // Stays 0 when the engine refuses a request before reaching upstream, which the reject and
  // dead-upstream tests check.
  int accepted = 0;

 private:
  bool echo_;
};

QByteArray profile(quint16 mixedPort) {
  return "mixed-port: " + QByteArray::number(mixedPort) + R"(
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 1}
proxy-groups:
  - {name: Main, type: select, proxies: [A, DIRECT]}
rules:
  - DOMAIN,localhost,Main
  - IP-CIDR,127.0.0.2/32,REJECT
  - MATCH,DIRECT
)";
}

// A client of the engine's listener.
struct ProxyClient {
  QTcpSocket socket;
  QByteArray received;
  // The readyRead lambda captures this, so the client must stay where it is after open; all bytes
  // pile up in received until a test clears it.
  bool open(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(10000);
  }
  // Searches the whole of received, so text that already arrived earlier satisfies it at once;
  // clear received first to wait for fresh bytes.
  bool waitFor(const QByteArray& text) {
    return QTest::qWaitFor([&] { return received.contains(text); }, 10000);
  }
  bool waitClosed() {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
  }
};

// Parses the string in a reply's data field as JSON, because traffic and connection queries return
// their result as JSON text rather than as a nested object.
json parsedText(const json& reply) {
  return json::parse(reply["data"].get<std::string>());
}

}  // namespace

#include "tst_engine_proxy.h"

// Steps must run in this order: start the process, init, pick a port, setup with the profile (an
// empty string reply means it was accepted), then startListener must answer true; any failure
// returns false so QVERIFY stops the test.
bool EngineProxyTest::startEngine() {
  if (!engine->start() || !engine->init()) return false;
  mixedPort = heldPort();
  if (mixedPort == 0 || engine->setup(profile(mixedPort)) != "") return false;
  return engine->call("startListener")["data"] == true;
}

// Qt Test runs init before every test slot, so each test gets a fresh engine with no events or
// connections left from an earlier test.
void EngineProxyTest::init() {
  engine = new EngineClient;
}

void EngineProxyTest::cleanup() {
  // The engine's diagnostics reach the application's logs page: no socket may be read or
  // written after it was closed, whichever side ended the connection.
  QTest::qWait(200);
  // Read before the delete because the process belongs to the client being destroyed.
  const QByteArray diagnostics = engine->process.readAllStandardError();
  delete engine;
  engine = nullptr;
  QVERIFY2(!diagnostics.contains("device not open"), diagnostics.constData());
}

void EngineProxyTest::httpRequestIsForwarded() {
  QVERIFY(startEngine());
  Upstream up(false);
  ProxyClient client;
  QVERIFY(client.open(mixedPort));
  // The absolute-form URL and the two Proxy- headers let the test check that the engine rewrites
  // the request line to origin form and strips proxy headers.
  const QByteArray request = "GET http://127.0.0.1:" + QByteArray::number(up.server.serverPort()) +
                             "/hello?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nProxy-Connection: "
                             "keep-alive\r\nProxy-Authorization: Basic eA==\r\n\r\n";
  client.socket.write(request);
  QVERIFY(client.waitFor(up.body));
  QVERIFY(client.received.startsWith("HTTP/1.1 200 OK"));
  QVERIFY(up.received.startsWith("GET /hello?x=1 HTTP/1.1\r\n"));
  QVERIFY(!up.received.toLower().contains("proxy-"));

  // The finished request is pushed with its real byte counts.
  QVERIFY(QTest::qWaitFor([&] { return !engine->eventsOfType("request").empty(); }, 10000));
  const json tracker = engine->eventsOfType("request").front();
  JSON_COMPARE(tracker["chains"], json::array({"DIRECT"}));
  JSON_COMPARE(tracker["rule"], json("Match"));
  JSON_COMPARE(tracker["metadata"]["destinationIP"], json("127.0.0.1"));
  JSON_COMPARE(tracker["metadata"]["destinationPort"], json(std::to_string(up.server.serverPort())));
  JSON_COMPARE(tracker["metadata"]["network"], json("tcp"));
  // Metadata must carry exactly 17 keys.
  QCOMPARE(tracker["metadata"].size(), size_t(17));
  const auto download = tracker["download"].get<std::uint64_t>();
  const auto upload = tracker["upload"].get<std::uint64_t>();
  // Download is what the client got back, upload is what upstream got, so upload counts the
  // rewritten request, not the bytes the client sent.
  QCOMPARE(download, std::uint64_t(client.received.size()));
  QCOMPARE(upload, std::uint64_t(up.received.size()));
  QVERIFY(
      QDateTime::fromString(QString::fromStdString(tracker["start"].get<std::string>()), Qt::ISODateWithMs)
          .isValid());

  // Totals, the per-query rate and the proxy-only view (this request went DIRECT).
  const json total = parsedText(engine->call("getTotalTraffic", false));
  QCOMPARE(total["up"].get<std::uint64_t>(), upload);
  QCOMPARE(total["down"].get<std::uint64_t>(), download);
  // getTraffic reports bytes since the previous query: the first call equals the total, the second
  // call right after returns zeros.
  JSON_COMPARE(parsedText(engine->call("getTraffic", false)), total);
  JSON_COMPARE(parsedText(engine->call("getTraffic", false)), json({{"up", 0}, {"down", 0}}));
  JSON_COMPARE(parsedText(engine->call("getTotalTraffic", true)), json({{"up", 0}, {"down", 0}}));
  engine->call("resetTraffic");
  // After resetTraffic the totals start again from zero.
  JSON_COMPARE(parsedText(engine->call("getTotalTraffic", false)), json({{"up", 0}, {"down", 0}}));
}

// The CONNECT to localhost matches the DOMAIN rule, so the tunnel is reported with chains A then
// Main, rule Domain and payload localhost.
void EngineProxyTest::connectTunnelIsTrackedAndClosed() {
  QVERIFY(startEngine());
  Upstream echo(true);
  ProxyClient client;
  QVERIFY(client.open(mixedPort));
  client.socket.write("CONNECT localhost:" + QByteArray::number(echo.server.serverPort()) +
                      " HTTP/1.1\r\n\r\n");
  QVERIFY(client.waitFor("\r\n\r\n"));
  QVERIFY(client.received.startsWith("HTTP/1.1 200"));
  // Cleared so received holds only tunnel bytes and the echoed ping is awaited, not the 200 reply.
  client.received.clear();
  client.socket.write("ping");
  QVERIFY(client.waitFor("ping"));

  const json list = parsedText(engine->call("getConnections"))["connections"];
  QCOMPARE(list.size(), size_t(1));
  const json conn = list[0];
  JSON_COMPARE(conn["metadata"]["host"], json("localhost"));
  JSON_COMPARE(conn["chains"], json::array({"A", "Main"}));
  JSON_COMPARE(conn["rule"], json("Domain"));
  JSON_COMPARE(conn["rulePayload"], json("localhost"));
  // Four bytes each way: "ping" out and its echo back, with the CONNECT exchange itself not
  // counted.
  JSON_COMPARE(conn["upload"], json(4));
  JSON_COMPARE(conn["download"], json(4));
  // Traffic through a proxy counts in the proxy-only view too.
  JSON_COMPARE(parsedText(engine->call("getTotalTraffic", true)), json({{"up", 4}, {"down", 4}}));

  const std::string id = conn["id"].get<std::string>();
  // Closing a live id answers true, drops the client, emits the request event with that id, and a
  // second close of the same id answers false.
  JSON_COMPARE(engine->call("closeConnection", id)["data"], json(true));
  QVERIFY(client.waitClosed());
  QVERIFY(QTest::qWaitFor([&] { return !engine->eventsOfType("request").empty(); }, 10000));
  JSON_COMPARE(engine->eventsOfType("request").front()["id"], json(id));
  JSON_COMPARE(parsedText(engine->call("getConnections"))["connections"], json::array());
  JSON_COMPARE(engine->call("closeConnection", id)["data"], json(false));
}

void EngineProxyTest::closeAllConnections() {
  QVERIFY(startEngine());
  Upstream echo(true);
  ProxyClient a, b;
  // Each tunnel waits for its 200 header so both are listed before the count of two is checked.
  for (ProxyClient* c : {&a, &b}) {
    QVERIFY(c->open(mixedPort));
    c->socket.write("CONNECT 127.0.0.1:" + QByteArray::number(echo.server.serverPort()) +
                    " HTTP/1.1\r\n\r\n");
    QVERIFY(c->waitFor("\r\n\r\n"));
  }
  QCOMPARE(parsedText(engine->call("getConnections"))["connections"].size(), size_t(2));
  JSON_COMPARE(engine->call("closeConnections")["data"], json(true));
  QVERIFY(a.waitClosed());
  QVERIFY(b.waitClosed());
  // Each closed tunnel emits one request event, so exactly two are expected.
  QVERIFY(QTest::qWaitFor([&] { return engine->eventsOfType("request").size() == 2; }, 10000));
}

void EngineProxyTest::onlyLoopbackTargets_data() {
  QTest::addColumn<QByteArray>("request");
  // Every row targets something other than loopback: a public name, a private address, a 10.x
  // address and a name in a CONNECT.
  QTest::newRow("http to a public name")
      << QByteArray("GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n\r\n");
  QTest::newRow("http to a private address") << QByteArray("GET http://192.168.1.1:80/ HTTP/1.1\r\n\r\n");
  QTest::newRow("CONNECT to a public address") << QByteArray("CONNECT 10.0.0.1:443 HTTP/1.1\r\n\r\n");
  QTest::newRow("CONNECT to a name") << QByteArray("CONNECT example.org:443 HTTP/1.1\r\n\r\n");
}

void EngineProxyTest::onlyLoopbackTargets() {
  QFETCH(QByteArray, request);
  QVERIFY(startEngine());
  ProxyClient client;
  QVERIFY(client.open(mixedPort));
  client.socket.write(request);
  QVERIFY(client.waitFor("\r\n\r\n"));
  // A refused target gets a 403, is closed, and leaves no connection, no request event and no
  // traffic behind.
  QVERIFY2(client.received.startsWith("HTTP/1.1 403"), client.received.constData());
  QVERIFY(client.waitClosed());
  JSON_COMPARE(parsedText(engine->call("getConnections"))["connections"], json::array());
  QVERIFY(engine->eventsOfType("request").empty());
  JSON_COMPARE(parsedText(engine->call("getTotalTraffic", false)), json({{"up", 0}, {"down", 0}}));
}

void EngineProxyTest::rejectRuleAndDeadUpstream_data() {
  QTest::addColumn<QByteArray>("host");
  QTest::addColumn<bool>("listening");
  QTest::addColumn<QByteArray>("status");
  QTest::newRow("REJECT rule") << QByteArray("127.0.0.2") << true << QByteArray("HTTP/1.1 403");
  QTest::newRow("nothing listening") << QByteArray("127.0.0.1") << false << QByteArray("HTTP/1.1 502");
}

void EngineProxyTest::rejectRuleAndDeadUpstream() {
  QFETCH(QByteArray, host);
  QFETCH(bool, listening);
  QFETCH(QByteArray, status);
  QVERIFY(startEngine());
  Upstream up(false);
  const ClosedPort closed;
  const quint16 port = listening ? up.server.serverPort() : closed.port();
  ProxyClient client;
  QVERIFY(client.open(mixedPort));
  client.socket.write("GET http://" + host + ":" + QByteArray::number(port) + "/ HTTP/1.1\r\n\r\n");
  QVERIFY(client.waitFor("\r\n\r\n"));
  QVERIFY2(client.received.startsWith(status), client.received.constData());
  // In both rows nothing reaches the upstream server.
  QCOMPARE(up.accepted, 0);
}

void EngineProxyTest::routingModes_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<QByteArray>("host");
  // Holds the expected chain list as JSON text, parsed in the test.
  QTest::addColumn<QByteArray>("chains");  // JSON
  QTest::addColumn<QString>("rule");
  QTest::newRow("rule: domain match")
      << "rule" << QByteArray("localhost") << QByteArray(R"(["A","Main"])") << "Domain";
  QTest::newRow("rule: final match") << "rule" << QByteArray("127.0.0.1") << QByteArray(R"(["DIRECT"])")
                                     << "Match";
  // Global mode reports Main and A plus GLOBAL for any host, with rule Global; direct mode reports
  // DIRECT with rule Direct even for localhost, which rule mode would send through Main.
  QTest::newRow("global") << "global" << QByteArray("127.0.0.1") << QByteArray(R"(["A","Main","GLOBAL"])")
                          << "Global";
  QTest::newRow("direct") << "direct" << QByteArray("localhost") << QByteArray(R"(["DIRECT"])") << "Direct";
}

void EngineProxyTest::routingModes() {
  QFETCH(QString, mode);
  QFETCH(QByteArray, host);
  QFETCH(QByteArray, chains);
  QFETCH(QString, rule);
  QVERIFY(startEngine());
  // The update carries the current mixed-port along with the mode; an empty string in data means
  // the update was accepted.
  const json update = {{"mixed-port", mixedPort}, {"mode", mode.toStdString()}};
  JSON_COMPARE(engine->call("updateConfig", update.dump())["data"], "");
  Upstream echo(true);
  ProxyClient client;
  QVERIFY(client.open(mixedPort));
  client.socket.write("CONNECT " + host + ":" + QByteArray::number(echo.server.serverPort()) +
                      " HTTP/1.1\r\n\r\n");
  QVERIFY(client.waitFor("\r\n\r\n"));
  const json list = parsedText(engine->call("getConnections"))["connections"];
  QCOMPARE(list.size(), size_t(1));
  JSON_COMPARE(list[0]["chains"], json::parse(chains.toStdString()));
  JSON_COMPARE(list[0]["rule"], rule.toStdString());
}

void EngineProxyTest::socksIsRefusedAtOnce() {
  QVERIFY(startEngine());
  ProxyClient client;
  QVERIFY(client.open(mixedPort));
  // A SOCKS5 greeting offering only the no-authentication method; the expected answer 05 FF says
  // no method is acceptable, and the engine then closes.
  client.socket.write(QByteArray("\x05\x01\x00", 3));
  QVERIFY(client.waitClosed());
  QCOMPARE(client.received, QByteArray("\x05\xff", 2));
}

void EngineProxyTest::listenerFollowsSettings() {
  QVERIFY(startEngine());
  // After stopListener nothing accepts on the old port, so the probe must fail within 3 seconds.
  JSON_COMPARE(engine->call("stopListener")["data"], json(true));
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, mixedPort);
  QVERIFY(!probe.waitForConnected(3000));

  // A new port through the live options opens the listener there once it runs again.
  const quint16 next = heldPort();
  QVERIFY(next != 0);
  // Moving to a new port through updateConfig opens the listener there when startListener runs
  // again.
  const json update = {
      {"tun", {{"enable", false}}}, {"mixed-port", next}, {"mode", "rule"}, {"log-level", "info"}};
  JSON_COMPARE(engine->call("updateConfig", update.dump())["data"], json(""));
  JSON_COMPARE(engine->call("startListener")["data"], json(true));
  ProxyClient client;
  QVERIFY(client.open(next));
}

void EngineProxyTest::logEventsOnlyWhileLogging() {
  QVERIFY(startEngine());
  Upstream up(false);
  // Each fetch uses a new client and succeeds only if the body arrives and the engine then closes
  // the connection.
  auto fetch = [&] {
    ProxyClient client;
    if (!client.open(mixedPort)) return false;
    client.socket.write("GET http://127.0.0.1:" + QByteArray::number(up.server.serverPort()) +
                        "/ HTTP/1.1\r\n\r\n");
    return client.waitFor(up.body) && client.waitClosed();
  };
  QVERIFY(fetch());
  // This call comes between the fetch and the check, giving any log event from the fetch one round
  // trip to arrive.
  JSON_COMPARE(engine->call("getIsInit")["data"], json(true));
  QVERIFY(engine->eventsOfType("log").empty());

  engine->send("startLog");
  QVERIFY(fetch());
  QVERIFY(QTest::qWaitFor([&] { return !engine->eventsOfType("log").empty(); }, 10000));
  const json line = engine->eventsOfType("log").front();
  JSON_COMPARE(line["LogLevel"], json("info"));
  QVERIFY2(
      QString::fromStdString(line["Payload"].get<std::string>()).contains(QStringLiteral("--> 127.0.0.1:")),
      line.dump().c_str());

  // A higher level filters info lines out; stopLog ends them all.
  const json update = {{"mixed-port", mixedPort}, {"log-level", "error"}};
  JSON_COMPARE(engine->call("updateConfig", update.dump())["data"], json(""));
  const size_t before = engine->eventsOfType("log").size();
  QVERIFY(fetch());
  JSON_COMPARE(engine->call("getIsInit")["data"], json(true));
  // At level error the info line for the fetch is filtered out, so the count stays unchanged.
  QCOMPARE(engine->eventsOfType("log").size(), before);
  engine->send("stopLog");
  // After stopLog not even the debug level produces log events.
  engine->call("updateConfig", json({{"mixed-port", mixedPort}, {"log-level", "debug"}}).dump());
  QVERIFY(fetch());
  JSON_COMPARE(engine->call("getIsInit")["data"], json(true));
  QCOMPARE(engine->eventsOfType("log").size(), before);
}

// Expands to a main that runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(EngineProxyTest)
