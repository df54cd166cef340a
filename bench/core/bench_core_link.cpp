// Engine link figures over the real loopback socket with the stand-in engine:
//   round-trip latency of a small call (p50, p99), pipelined call throughput, and the rate at
//   which a burst of pushed log events is decoded and dispatched, with the longest stall of the
//   event loop while the burst drains.
// Usage: bench_core_link [path of Tessaric]   (default: ../bin/Tessaric beside this program)

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/event.h"
#include "core/service.h"
#include "models/common.h"
#include "models/core.h"
#include "scripted_engine.h"

using namespace velmora::core;
using benchdata::run;

namespace {

class CountingListener : public CoreEventListener {
 public:
  qint64 logs = 0;
  void onLog(const Log&) override { ++logs; }
  void onDelay(const Delay&) override {}
  void onRequest(const TrackerInfo&) override {}
  void onLoaded(const QString&) override {}
  void onCrash(const QString&, bool) override {}
};

QCoro::Task<std::vector<double>> roundTrips(CoreService& service, int count) {
  std::vector<double> micros;
  micros.reserve(size_t(count));
  QElapsedTimer clock;
  for (int i = 0; i < count; ++i) {
    clock.start();
    co_await service.isInit();
    micros.push_back(double(clock.nsecsElapsed()) / 1000.0);
  }
  co_return micros;
}

QCoro::Task<int> pipelined(CoreService& service, int count) {
  std::vector<QCoro::Task<bool>> calls;
  calls.reserve(size_t(count));
  for (int i = 0; i < count; ++i) calls.push_back(service.isInit());
  int answered = 0;
  for (auto& c : calls) {
    co_await c;
    ++answered;
  }
  co_return answered;
}

// CPU time of the calling thread: a gap between two heartbeats in which this grew by X ms
// was X ms of our own work; the rest of a wall-clock gap is the machine running others.
qint64 threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// CPU time of this process's thread of the given name (from /proc), 0 when not found.
qint64 namedThreadCpuNs(const QByteArray& name) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  const qint64 tick = sysconf(_SC_CLK_TCK);
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + "/comm"));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
    QFile stat(tasks.filePath(tid + "/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * (1000000000 / tick);
  }
  return 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString engine = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(QCoreApplication::applicationDirPath()).filePath("../bin/Tessaric");
  constexpr int kBurst = 200000;
  QTemporaryDir dir;
  {
    QFile scenario(dir.filePath("scenario.json"));
    scenario.open(QIODevice::WriteOnly);
    scenario.write(QByteArray("{\"logBurst\": {\"count\": ") + QByteArray::number(kBurst) +
                   ", \"level\": \"info\", \"payload\": \"burst line\"}}");
  }
  qputenv("TESSARIC_SCENARIO", dir.filePath("scenario.json").toLocal8Bit());

  CoreEventManager events;
  CountingListener listener;
  events.addListener(&listener);
  CoreServiceOptions options;
  options.corePath = engine;
  CoreService service(options, nullptr, &events);
  const QString error = run(service.preload());
  if (!error.isEmpty()) {
    std::fprintf(stderr, "engine did not start: %s\n", qPrintable(error));
    return 1;
  }

  run(roundTrips(service, 500));  // warm-up
  const auto samples = run(roundTrips(service, 20000));
  std::printf("round trip (getIsInit), %zu calls: p50 %.1f us, p99 %.1f us\n", samples.size(),
              percentile(samples, 0.50), percentile(samples, 0.99));

  constexpr int kPipelined = 100000;
  QElapsedTimer clock;
  clock.start();
  const int answered = run(pipelined(service, kPipelined));
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  std::printf("pipelined calls: %d answered in %.3f s = %.0f calls/s\n", answered, seconds,
              double(answered) / seconds);

  // Log burst: the engine pushes kBurst log events after the first startLog.
  qint64 longestStallNs = 0;
  qint64 longestBusyNs = 0;
  qint64 lastCpu = 0;
  QElapsedTimer tick;
  QTimer heartbeat;
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    longestStallNs = std::max(longestStallNs, tick.nsecsElapsed());
    const qint64 cpu = threadCpuNs();
    longestBusyNs = std::max(longestBusyNs, cpu - lastCpu);
    lastCpu = cpu;
    tick.restart();
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (listener.logs >= kBurst) loop.quit();
  });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  clock.restart();
  tick.start();
  lastCpu = threadCpuNs();
  const qint64 uiCpuBefore = lastCpu;
  const qint64 readerCpuBefore = namedThreadCpuNs("engine reader");
  heartbeat.start();
  poll.start();
  service.startLog();
  loop.exec();
  const double burstSeconds = double(clock.nsecsElapsed()) / 1e9;
  const double uiCpuMs = double(threadCpuNs() - uiCpuBefore) / 1e6;
  const double readerCpuMs = double(namedThreadCpuNs("engine reader") - readerCpuBefore) / 1e6;
  heartbeat.stop();
  std::printf("log burst: %lld of %d events decoded and dispatched in %.3f s = %.0f events/s\n",
              static_cast<long long>(listener.logs), kBurst, burstSeconds,
              double(listener.logs) / burstSeconds);
  std::printf(
      "longest gap between 1 ms heartbeats while the burst drained: %.1f ms wall, %.1f ms of it UI-thread "
      "work\n",
      double(longestStallNs) / 1e6, double(longestBusyNs) / 1e6);
  std::printf(
      "  CPU during the burst: UI thread %.0f ms, reader thread %.0f ms (%.0f ns and %.0f ns per event)\n",
      uiCpuMs, readerCpuMs, uiCpuMs * 1e6 / kBurst, readerCpuMs * 1e6 / kBurst);

  run(service.destroy());
  return listener.logs >= kBurst ? 0 : 1;
}
