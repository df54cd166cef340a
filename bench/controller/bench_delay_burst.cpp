// Figures of the application core on the user-interface thread:
//   - 10,000 delay results pushed by the stand-in engine over the real loopback socket, through
//     the event dispatch and the engine bridge into the store: the thread's CPU time from the
//     first event to the complete map, and the number of store changes;
//   - a 10,000-entry hosts map compared with an equal one in the same and in a shuffled order.
// Goals: the burst under 50 ms of thread CPU time in total; the comparison under 1 ms.
// Usage: bench_delay_burst [path of Tessaric]   (default: ../bin/Tessaric beside this program)

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "../support/run_task.h"
#include "base/function.h"
#include "controller/engine_bridge.h"
#include "core/core_controller.h"
#include "core/event.h"
#include "core/service.h"
#include "models/ordered.h"
#include "providers/global_state.h"

using namespace velmora;

namespace {

qint64 threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

using benchsupport::run;

constexpr int kCount = 10000;
const char* kUrl = "http://127.0.0.1:9/generate_204";

void delayBurst(const QString& engine) {
  QTemporaryDir dir;
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (int i = 0; i < kCount; ++i) {
    std::string name = "proxy-";
    name += std::to_string(i);
    events.push_back({{"type", "delay"}, {"data", {{"name", name}, {"url", kUrl}, {"value", 20 + i % 400}}}});
  }
  QFile scenario(dir.filePath("scenario.json"));
  scenario.open(QIODevice::WriteOnly);
  scenario.write(QByteArray::fromStdString(nlohmann::ordered_json{{"events", events}}.dump()));
  scenario.close();
  qputenv("TESSARIC_SCENARIO", dir.filePath("scenario.json").toLocal8Bit());

  core::CoreEventManager eventManager;
  core::CoreServiceOptions options;
  options.corePath = engine;
  core::CoreService service(options, nullptr, &eventManager);
  core::CoreController controller(&service);
  GlobalState global;
  Debouncer debouncer;
  controller::EngineBridge bridge(global, controller, eventManager, &debouncer, [] { return false; });
  int changes = 0;
  qint64 firstCpu = 0;
  QObject::connect(&global.store(), &Store::changed, [&](Slice s) {
    if (s == Slice::DelayDataSource) ++changes;
  });
  // The thread's CPU time is counted from the connection on, so the burst's reading,
  // decoding, dispatch and store updates are all inside it.
  QObject::connect(&service, &core::CoreService::connectionAttached, [&] { firstCpu = threadCpuNs(); });
  const QString started = run(service.preload());
  if (!started.isEmpty()) {
    std::printf("engine did not start: %s\n", qPrintable(started));
    return;
  }
  QElapsedTimer wall;
  wall.start();
  auto complete = [&] {
    const auto& map = global.store().app().delayMap;
    const auto it = map.find(kUrl);
    return it != map.end() && it->second.size() == std::size_t(kCount);
  };
  while (!complete() && wall.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  const double cpuMs = double(threadCpuNs() - firstCpu) / 1e6;
  std::printf("delay burst: %d events, %s, %.1f ms UI-thread CPU, %d store changes, %lld ms wall\n", kCount,
              complete() ? "all stored" : "INCOMPLETE", cpuMs, changes, wall.elapsed());
  std::printf("  goal < 50 ms UI-thread CPU: %s\n", cpuMs < 50 ? "met" : "missed");
  debouncer.cancel(FunctionTag::updateDelay);
  run(service.destroy());
  qunsetenv("TESSARIC_SCENARIO");
}

void hostsCompare() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < kCount; ++i) {
    std::string host = "host-";
    host += std::to_string(i);
    host += ".example.test";
    std::string address = "10.0.";
    address += std::to_string(i % 256);
    address += ".1";
    entries.emplace_back(std::move(host), std::move(address));
  }
  OrderedMap<std::string, std::string> a;
  for (const auto& [k, v] : entries) a.appendUnchecked(k, v);
  OrderedMap<std::string, std::string> same = a;
  std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
  OrderedMap<std::string, std::string> shuffled;
  for (const auto& [k, v] : entries) shuffled.appendUnchecked(k, v);
  auto time = [](const auto& x, const auto& y) {
    double best = 1e9;
    bool equal = false;
    for (int round = 0; round < 20; ++round) {
      QElapsedTimer clock;
      clock.start();
      equal = (x == y);
      best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    return std::make_pair(best, equal);
  };
  const auto [sameMs, sameEqual] = time(a, same);
  const auto [shuffledMs, shuffledEqual] = time(a, shuffled);
  std::printf("hosts compare: %d entries, same order %.3f ms (%s), shuffled %.3f ms (%s)\n", kCount, sameMs,
              sameEqual ? "equal" : "UNEQUAL", shuffledMs, shuffledEqual ? "equal" : "UNEQUAL");
  std::printf("  goal < 1 ms: %s\n", std::max(sameMs, shuffledMs) < 1.0 ? "met" : "missed");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString engine = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QDir(QCoreApplication::applicationDirPath()).filePath("../bin/Tessaric");
  hostsCompare();
  delayBurst(engine);
  return 0;
}
