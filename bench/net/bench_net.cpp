// Prints: download throughput through the download client (loopback, 32 MiB bodies), the memory
// an endless chunked body costs before the 64 MiB cap ends it (the UI thread busy for its first
// second), and the time from the start of an IP lookup to its result when one service answers at
// once and the other six never do.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/memory.h"
#include "flood_server.h"
#include "http_stub.h"
#include "net/request.h"
#include "net_test_support.h"

using namespace velmora::net;

namespace {

// "VmRSS" or "VmHWM" from /proc/self/status, in MiB.
double memoryMiB(const char* name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(name))
      return line.mid(qstrlen(name) + 1).trimmed().split(' ').value(0).toDouble() / 1024;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  returnLargeBlocksWhenFreed();  // as the program does
  QCoreApplication app(argc, argv);

  HttpStub stub;
  const QByteArray body(32 * 1024 * 1024, 'b');
  stub.route(QStringLiteral("/big"), StubReply{200, {}, body});
  NetSettings settings;
  settings.proxyState = [] { return ProxyRunState{}; };
  settings.sizeCap = qint64(64) * 1024 * 1024;
  Request request(settings);

  const int rounds = 8;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < rounds; ++i) {
    const HttpResponse response =
        valueOf(runTask(request.getFileResponseForUrl(stub.url(QStringLiteral("/big")))));
    if (response.body.size() != body.size()) qFatal("short body");
  }
  const double seconds = clock.nsecsElapsed() / 1e9;
  std::printf("download: %d x 32 MiB in %.2f s = %.1f MiB/s\n", rounds, seconds, rounds * 32 / seconds);

  {
    FloodServer flood([] {
      QMetaObject::invokeMethod(
          qApp, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); }, Qt::QueuedConnection);
    });
    releaseFreedMemory();
    const double before = memoryMiB("VmRSS:");
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
    refs.close();
    const auto outcome = runTask(request.getFileResponseForUrl(flood.url()));
    if (!errorOf(outcome)) qFatal("the endless body was accepted");
    const double peak = memoryMiB("VmHWM:") - before;
    while (!flood.dropped()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("endless chunked body, 64 MiB cap: %.1f MiB taken, peak %.1f MiB above the start\n",
                double(flood.sent()) / (1024 * 1024), peak);
  }

  std::array<std::unique_ptr<HttpStub>, 7> services;
  for (int i = 0; i < 7; ++i) {
    services[i] = std::make_unique<HttpStub>();
    StubReply reply;
    if (i == 3) {
      reply.body = R"({"ip":"203.0.113.7","cc":"NL"})";
    } else {
      reply.mode = StubReply::Mode::stall;
    }
    services[i]->route(QStringLiteral("/s"), reply);
    settings.ipServices[i].url = services[i]->url(QStringLiteral("/s"));
  }
  request.setSettings(settings);
  std::vector<double> times;
  for (int i = 0; i < 20; ++i) {
    clock.restart();
    const Result<IpInfo> result = valueOf(runTask(request.checkIp(CancelToken::create())));
    if (!result.data) qFatal("no answer");
    times.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::sort(times.begin(), times.end());
  std::printf("ip lookup, first answer wins: median %.2f ms, max %.2f ms over %zu runs\n",
              times[times.size() / 2], times.back(), times.size());
  return 0;
}
