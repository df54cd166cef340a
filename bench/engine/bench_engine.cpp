// Measures the stand-in engine over a real loopback socket: round trip of a small call,
// throughput of pipelined calls, and how fast it pushes a burst of log events.

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRoundTrips = 5000;
constexpr int kPipelined = 50000;
constexpr int kBurst = 200000;

// Reads until `lines` complete lines have arrived; gives false on a stall.
bool readLines(QTcpSocket& s, QByteArray& buffer, qint64 lines)
{
    qint64 seen = buffer.count('\n');
    while (seen < lines) {
        if (s.bytesAvailable() == 0 && !s.waitForReadyRead(10000))
            return false;
        const QByteArray chunk = s.readAll();
        seen += chunk.count('\n');
        buffer += chunk;
    }
    return true;
}

QByteArray request(const char* method, int i)
{
    return QByteArray("{\"method\":\"") + method + "\",\"data\":null,\"id\":\"" + method + "#" + QByteArray::number(i)
        + "\"}\n";
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QFile scenario(dir.filePath(QStringLiteral("scenario.json")));
    scenario.open(QIODevice::WriteOnly);
    scenario.write("{\"logBurst\": {\"count\": " + QByteArray::number(kBurst) + ", \"payload\": \"[TCP] 127.0.0.1:50000 --> 127.0.0.1:8080 match Match using DIRECT\"}}");
    scenario.close();

    QTcpServer server;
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
        buffer.clear();
        if (!readLines(*s, buffer, 1))
            return 1;
        micros.push_back(t.nsecsElapsed() / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    const double p50 = micros[micros.size() / 2];
    const double p99 = micros[micros.size() * 99 / 100];

    // 2. Pipelined calls.
    QByteArray batch;
    for (int i = 0; i < kPipelined; ++i)
        batch += request("getIsInit", i);
    buffer.clear();
    QElapsedTimer pipe;
    pipe.start();
    s->write(batch);
    if (!readLines(*s, buffer, kPipelined))
        return 1;
    const double pipeSeconds = pipe.nsecsElapsed() / 1e9;

    // 3. Burst of log events after startLog (plus the startLog reply).
    buffer.clear();
    QElapsedTimer burst;
    burst.start();
    s->write(request("startLog", 0));
    if (!readLines(*s, buffer, kBurst + 1))
        return 1;
    const double burstSeconds = burst.nsecsElapsed() / 1e9;
    const auto last = nlohmann::json::parse(buffer.left(buffer.size() - 1).mid(buffer.lastIndexOf('\n', buffer.size() - 2) + 1).toStdString());

    std::printf("engine round trip (getIsInit, %d calls): p50 %.1f us, p99 %.1f us\n", kRoundTrips, p50, p99);
    std::printf("engine pipelined calls: %d in %.3f s = %.0f calls/s\n", kPipelined, pipeSeconds, kPipelined / pipeSeconds);
    std::printf("engine log burst: %d events (%.1f MB) in %.3f s = %.0f events/s (last payload: %s)\n", kBurst,
                buffer.size() / 1e6, burstSeconds, kBurst / burstSeconds,
                last["data"]["data"].value("Payload", std::string("?")).c_str());
    s->disconnectFromHost();
    engine.waitForFinished(10000);
    return 0;
}
