// Prints: download throughput through the download client (loopback, 32 MiB bodies) and the
// time from the start of an IP lookup to its result when one service answers at once and the
// other six never do.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "http_stub.h"
#include "net/request.h"
#include "net_test_support.h"

using namespace velmora::net;

int main(int argc, char** argv) {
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
