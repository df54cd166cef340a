// What one large engine reply leaves behind: resident memory before a 10,000-proxy getProxies
// reply (4.3 MB line, over the real loopback socket from a scripted engine thread), right after
// its groups are stored, after the link has been idle, and after the freed heap is handed back
// by hand (the groups stay alive, as the application keeps them); last, with the groups dropped:
// what the link itself still holds.

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "base/memory.h"
#include "core/core_controller.h"
#include "core/engine_connection.h"
#include "core/service.h"
#include "scripted_engine.h"

using namespace velmora::core;

namespace {

double residentMiB() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void printBuffers(CoreService& service) {
  for (auto* link : service.findChildren<EngineConnection*>()) {
    const auto c = link->bufferCapacity();
    std::printf(
        "  link buffers: lines %.2f MiB, decoder text %.2f MiB, parsers %.2f MiB, batches %zu items\n",
        c.lines / 1048576.0, c.text / 1048576.0, c.parsers / 1048576.0, c.batchItems);
  }
}

}  // namespace

int main(int argc, char** argv) {
  returnLargeBlocksWhenFreed();  // as the program does
  QCoreApplication app(argc, argv);
  CoreEventManager events;
  CoreServiceOptions options;
  CoreService service(options, nullptr, &events);
  service.setPeerFilter([](QTcpSocket*) { return velmora::platform::PeerCheck{true, {}}; });
  CoreController controller(&service);
  QThread engineThread;
  engineThread.start();
  auto* engine = new benchdata::ScriptedEngine(
      service.port(), QByteArray::fromStdString(benchdata::proxyTable(10000, 40, 250).dump()));
  engine->moveToThread(&engineThread);
  QMetaObject::invokeMethod(
      engine, [engine] { engine->start(); }, Qt::QueuedConnection);
  if (!benchdata::run(service.isInit())) {
    std::fprintf(stderr, "the scripted engine did not answer\n");
    return 1;
  }
  releaseFreedMemory();  // the table's text was built here: start from a settled heap
  idle(200);
  const double before = residentMiB();

  auto groups =
      benchdata::run(controller.getProxiesGroups("http://127.0.0.1:9/t", {}, {}, ProxiesSortType::none));
  const double replied = residentMiB();
  printBuffers(service);
  const int idleMs = 3000;
  idle(idleMs);
  const double idled = residentMiB();
  printBuffers(service);
  releaseFreedMemory();
  const double trimmed = residentMiB();
  const std::size_t groupCount = groups.size();
  groups = {};
  releaseFreedMemory();
  const double dropped = residentMiB();

  std::printf(
      "resident memory, one 10,000-proxy reply (%zu groups kept): before %.1f MiB, groups stored %.1f MiB, "
      "after %.1f s idle %.1f MiB (+%.1f), then with the freed heap handed back %.1f MiB (+%.1f), and with "
      "the "
      "groups dropped too %.1f MiB (+%.1f)\n",
      groupCount, before, replied, idleMs / 1000.0, idled, idled - before, trimmed, trimmed - before, dropped,
      dropped - before);

  benchdata::run(service.destroy());
  QMetaObject::invokeMethod(
      engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
  engineThread.quit();
  engineThread.wait();
  return 0;
}
