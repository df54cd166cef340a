// Measures the stand-in engine over a real loopback socket: round trip of a small call,
// throughput of pipelined calls, and how fast it pushes a burst of log events.

#include <poll.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

constexpr int kRoundTrips = 5000;
constexpr int kPipelined = 50000;
constexpr int kBurst = 200000;
// The large profile puts every proxy into each group, so its group lists alone hold kLargeProxies
// × kLargeGroups = 100,000 member lines.
constexpr int kLargeProxies = 5000;
constexpr int kLargeGroups = 20;

// Reads until `lines` complete lines have arrived; gives false on a stall.
bool readLines(QTcpSocket& s, QByteArray& buffer, qint64 lines) {
  // Newlines already in the buffer count toward the target, so callers clear it first when they
  // want only the next reply; any extra lines that arrive stay in the buffer.
  qint64 seen = buffer.count('\n');
  while (seen < lines) {
    // Waits only when the socket holds nothing unread; ten seconds without data counts as a stall
    // and gives false.
    if (s.bytesAvailable() == 0 && !s.waitForReadyRead(10000)) return false;
    const QByteArray chunk = s.readAll();
    seen += chunk.count('\n');
    buffer += chunk;
  }
  return true;
}

// Builds one newline-terminated call whose id is the method name, '#', and the index; for example,
// request("getIsInit", 7) gets the id "getIsInit#7".
QByteArray request(const char* method, int i) {
  return QByteArray("{\"method\":\"") + method + "\",\"data\":null,\"id\":\"" + method + "#" +
         QByteArray::number(i) + "\"}\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  QFile scenario(dir.filePath(QStringLiteral("scenario.json")));
  scenario.open(QIODevice::WriteOnly);
  // The logBurst count here is kBurst, the same count the burst loop below waits for, so the two
  // change together.
  scenario.write("{\"logBurst\": {\"count\": " + QByteArray::number(kBurst) +
                 ", \"payload\": \"[TCP] 127.0.0.1:50000 --> 127.0.0.1:8080 match Match using DIRECT\"}}");
  scenario.close();

  QTcpServer server;
  // Port 0 lets the system pick a free port, which the engine gets as its only argument.
  server.listen(QHostAddress::LocalHost, 0);
  QProcess engine;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TESSARIC_SCENARIO"), scenario.fileName());
  env.remove(QStringLiteral("TESSARIC_RECORD"));
  engine.setProcessEnvironment(env);
  engine.start(QStringLiteral(TESSARIC_PATH), {QString::number(server.serverPort())});
  if (!server.waitForNewConnection(20000)) {
    std::fprintf(stderr, "the engine did not connect\n");
    return 1;
  }
  QTcpSocket* s = server.nextPendingConnection();
  // Turning off Nagle's delay sends each small request at once, so the round-trip times are not
  // held back by batching.
  s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  QByteArray buffer;

  // 1. Sequential round trips.
  std::vector<double> micros;
  micros.reserve(kRoundTrips);
  for (int i = 0; i < kRoundTrips; ++i) {
    QElapsedTimer t;
    t.start();
    s->write(request("getIsInit", i));
    s->flush();
    // Cleared before each call so that readLines waits for this call's own reply line.
    buffer.clear();
    if (!readLines(*s, buffer, 1)) return 1;
    micros.push_back(t.nsecsElapsed() / 1000.0);
  }
  std::sort(micros.begin(), micros.end());
  // Percentiles are read by index into the sorted list: with 5,000 samples, p50 is element 2,500
  // and p99 is element 4,950.
  const double p50 = micros[micros.size() / 2];
  const double p99 = micros[micros.size() * 99 / 100];

  // 2. Pipelined calls.
  QByteArray batch;
  // All 50,000 requests are built before the clock starts, so the figure covers only one large
  // write and the reading of every reply.
  for (int i = 0; i < kPipelined; ++i) batch += request("getIsInit", i);
  buffer.clear();
  QElapsedTimer pipe;
  pipe.start();
  s->write(batch);
  if (!readLines(*s, buffer, kPipelined)) return 1;
  const double pipeSeconds = pipe.nsecsElapsed() / 1e9;

  // 3. Burst of log events after startLog (plus the startLog reply).
  buffer.clear();
  QElapsedTimer burst;
  burst.start();
  s->write(request("startLog", 0));
  s->flush();
  // Plain reads on the descriptor, so the figure is the engine's rate, not a reader's.
  qint64 lines = 0;
  std::vector<char> chunk(1 << 20);
  // The target is kBurst + 1 because the startLog reply arrives as one more line next to the
  // kBurst events.
  while (lines < kBurst + 1) {
    pollfd pfd{static_cast<int>(s->socketDescriptor()), POLLIN, 0};
    // A ten-second wait with no data, a poll error, a closed connection (recv returns 0) or a
    // failed recv ends the bench with 1.
    if (::poll(&pfd, 1, 10000) <= 0) return 1;
    const ssize_t n = ::recv(pfd.fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return 1;
    lines += std::count(chunk.data(), chunk.data() + n, '\n');
    buffer.append(chunk.data(), n);
  }
  const double burstSeconds = burst.nsecsElapsed() / 1e9;
  const double burstMb = buffer.size() / 1e6;
  // Parses the last complete line. For "a\nb\n", left gives "a\nb", the search back from index 2
  // finds the newline at 1, and mid(2) leaves "b".
  const auto last = nlohmann::json::parse(
      buffer.left(buffer.size() - 1).mid(buffer.lastIndexOf('\n', buffer.size() - 2) + 1).toStdString());

  // 4. A large profile: validation, set-up and the proxy table.
  QByteArray yaml = "mixed-port: 0\nproxies:\n";
  for (int i = 0; i < kLargeProxies; ++i)
    yaml += "  - {name: \"node-" + QByteArray::number(i) +
            "\", type: ss, server: 203.0.113.1, port: " + QByteArray::number(10000 + i) +
            ", cipher: aes-128-gcm, password: pw}\n";
  yaml += "proxy-groups:\n";
  for (int g = 0; g < kLargeGroups; ++g) {
    yaml += "  - name: group-" + QByteArray::number(g) + "\n    type: " + (g % 2 ? "url-test" : "select") +
            "\n    proxies:\n";
    for (int i = 0; i < kLargeProxies; ++i) yaml += "      - node-" + QByteArray::number(i) + "\n";
  }
  yaml += "rules:\n  - MATCH,group-0\n";
  const QString home = dir.filePath(QStringLiteral("home"));
  QDir().mkpath(home);
  QFile config(home + QStringLiteral("/config.yaml"));
  config.open(QIODevice::WriteOnly);
  config.write(yaml);
  config.close();
  // Sends one line, waits for one reply line, and records the elapsed milliseconds and the reply's
  // size in bytes; it gives false on a stall.
  auto timed = [&](const QByteArray& line, double& ms, qsizetype& bytes) {
    buffer.clear();
    QElapsedTimer t;
    t.start();
    s->write(line);
    if (!readLines(*s, buffer, 1)) return false;
    ms = t.nsecsElapsed() / 1e6;
    bytes = buffer.size();
    return true;
  };
  // Dumps the object and then encodes that text as a JSON string, so the data field carries a
  // quoted string rather than a nested object.
  const auto text = [](const nlohmann::json& j) {
    return QByteArray::fromStdString(nlohmann::json(j.dump()).dump());
  };
  double initMs = 0, validateMs = 0, setupMs = 0, proxiesMs = 0;
  qsizetype ignored = 0, tableBytes = 0;
  // Because || short-circuits, the four calls run in this order and the chain stops at the first
  // stall, which returns 1.
  if (!timed("{\"method\":\"initClash\",\"data\":" +
                 text({{"home-dir", home.toStdString()}, {"version", 12}}) + ",\"id\":\"i\"}\n",
             initMs, ignored) ||
      !timed("{\"method\":\"validateConfig\",\"data\":" +
                 QByteArray::fromStdString(nlohmann::json(config.fileName().toStdString()).dump()) +
                 ",\"id\":\"v\"}\n",
             validateMs, ignored) ||
      !timed("{\"method\":\"setupConfig\",\"data\":" +
                 text({{"selected-map", nlohmann::json::object()}, {"test-url", ""}}) + ",\"id\":\"s\"}\n",
             setupMs, ignored) ||
      !timed(request("getProxies", 0), proxiesMs, tableBytes))
    return 1;

  std::printf("engine round trip (getIsInit, %d calls): p50 %.1f us, p99 %.1f us\n", kRoundTrips, p50, p99);
  std::printf("engine pipelined calls: %d in %.3f s = %.0f calls/s\n", kPipelined, pipeSeconds,
              kPipelined / pipeSeconds);
  std::printf("engine log burst: %d events (%.1f MB) in %.3f s = %.0f events/s (last payload: %s)\n", kBurst,
              burstMb, burstSeconds, kBurst / burstSeconds,
              last["data"]["data"].value("Payload", std::string("?")).c_str());
  std::printf(
      "engine large profile (%d proxies, %d groups of all of them, %.1f MB YAML): validateConfig %.0f ms, "
      "setupConfig %.0f ms, getProxies %.0f ms (%.1f MB reply)\n",
      kLargeProxies, kLargeGroups, yaml.size() / 1e6, validateMs, setupMs, proxiesMs, tableBytes / 1e6);
  s->disconnectFromHost();
  engine.waitForFinished(10000);
  return 0;
}
