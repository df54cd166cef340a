// Data path figures at real-world scale:
//   - reading a 10,000-proxy getProxies reply line: the reader thread's decoder against a bare
//     simdjson walk of the same bytes and against the order-keeping JSON reader;
//   - getProxies request to groups stored, 20,000 proxies, and a 5,000-connection refresh
//     (UI-thread CPU time from the request to the list updated), both over the real loopback
//     socket against a scripted engine on a thread of its own that answers with prepared
//     lines at once, so the figures are the application's alone.

#include <simdjson.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/memory.h"
#include "core/core_controller.h"
#include "core/line_decoder.h"
#include "core/service.h"
#include "models/record_simd.h"
#include "providers/store.h"
#include "scripted_engine.h"
#include "views/connection/tracker_infos_model.h"

using namespace velmora::core;
using json = nlohmann::ordered_json;
using benchdata::proxyTable;
using benchdata::run;
using benchdata::ScriptedEngine;

namespace {

qint64 threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

json connections(int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"id", "5c3f2a1e-0000-4000-8000-" + std::to_string(100000000000 + i)},
                    {"metadata",
                     {{"network", "tcp"},
                      {"type", "HTTP Connect"},
                      {"sourceIP", "127.0.0.1"},
                      {"destinationIP", "93.184.216." + std::to_string(i % 250)},
                      {"sourcePort", std::to_string(40000 + i % 20000)},
                      {"destinationPort", "443"},
                      {"host", "host-" + std::to_string(i) + ".example.com"},
                      {"dnsMode", "normal"},
                      {"uid", 1000},
                      {"process", "firefox"},
                      {"processPath", "/usr/lib/firefox/firefox"},
                      {"specialProxy", ""},
                      {"specialRules", ""},
                      {"remoteDestination", ""},
                      {"sourceGeoIP", nullptr},
                      {"destinationGeoIP", json::array({"US"})},
                      {"sourceIPASN", ""},
                      {"destinationIPASN", "EDGECAST"}}},
                    {"upload", 1000 + i},
                    {"download", 200000 + i},
                    {"start", "2024-05-01T10:00:00.123456789+02:00"},
                    {"chains", json::array({"proxy-" + std::to_string(i % 100), "Group 1"})},
                    {"rule", "DomainSuffix"},
                    {"rulePayload", "example.com"}});
  }
  return json{{"connections", list}};
}

// Wall and CPU time of a walk over a getProxies line, median of 15 (the CPU time counts only
// this thread, so a busy machine inflates it less).
struct Times {
  double wallMs = 0;
  double cpuMs = 0;
};

template <class Walk>
Times timeWalk(const std::string& line, Walk walk) {
  simdjson::padded_string padded(line);
  simdjson::ondemand::parser parser;
  std::vector<double> runs, cpu;
  for (int r = 0; r < 15; ++r) {
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = threadCpuNs();
    simdjson::ondemand::document doc = parser.iterate(padded);
    walk(doc);
    runs.push_back(double(clock.nsecsElapsed()) / 1e6);
    cpu.push_back(double(threadCpuNs() - cpuStart) / 1e6);
  }
  return {median(runs), median(cpu)};
}

// The bare walk: every entry's name and type read, the rest skipped, nothing kept.
Times bareWalk(const std::string& line) {
  std::size_t sink = 0;
  const Times t = timeWalk(line, [&](simdjson::ondemand::document& doc) {
    for (auto field : doc.get_object()) {
      if (field.unescaped_key().value() != "data") continue;
      for (auto entry : field.value().get_object()) {
        for (auto f : entry.value().get_object()) {
          const std::string_view key = f.unescaped_key();
          if (key == "name" || key == "type") sink += std::string_view(f.value().get_string()).size();
        }
      }
    }
  });
  if (sink == 0) std::puts("(nothing read)");
  return t;
}

// The DOM parser alone: it checks every value of the line and lays out its tape, the first half
// of the reader thread's decoder (which then reads the records off the tape).
Times domParse(const std::string& line) {
  simdjson::padded_string padded(line);
  simdjson::dom::parser parser;
  std::vector<double> runs, cpu;
  for (int r = 0; r < 15; ++r) {
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = threadCpuNs();
    if (parser.parse(padded).error()) std::puts("warning: the DOM parser refused the line");
    runs.push_back(double(clock.nsecsElapsed()) / 1e6);
    cpu.push_back(double(threadCpuNs() - cpuStart) / 1e6);
  }
  return {median(runs), median(cpu)};
}

void decodeFigures() {
  const json table = proxyTable(10000, 40, 250);
  const std::string line =
      json{{"method", "getProxies"}, {"data", table}, {"id", "getProxies#1"}, {"code", 0}}.dump();
  const QByteArray bytes = QByteArray::fromStdString(line);
  const Times bare = bareWalk(line);
  const Times dom = domParse(line);
  LineDecoder decoder;
  std::vector<double> fast, fastCpu, ordered;
  for (int r = 0; r < 15; ++r) {
    QElapsedTimer clock;
    clock.start();
    const qint64 cpuStart = threadCpuNs();
    auto decoded = decoder.decode(bytes);
    fast.push_back(double(clock.nsecsElapsed()) / 1e6);
    fastCpu.push_back(double(threadCpuNs() - cpuStart) / 1e6);
    if (!std::holds_alternative<std::shared_ptr<const ProxiesTable>>(std::get<IncomingLine>(decoded).records))
      std::puts("warning: the table was not read into entries");
  }
  for (int r = 0; r < 3; ++r) {
    QElapsedTimer clock;
    clock.start();
    auto decoded = decodeLine(bytes);
    ordered.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf(
      "getProxies line of 10,000 proxies (%.1f MB): read into entries %.2f ms (CPU %.2f ms), bare simdjson "
      "walk %.2f ms (CPU %.2f ms), ratio %.1f (CPU %.1f), order-keeping JSON reader %.1f ms\n",
      double(line.size()) / 1e6, median(fast), median(fastCpu), bare.wallMs, bare.cpuMs,
      median(fast) / bare.wallMs, median(fastCpu) / bare.cpuMs, median(ordered));
  std::printf(
      "  of which the DOM parse (every value checked, tape laid out; kernel %s) %.2f ms (CPU %.2f ms), %.1f "
      "x the "
      "bare walk (CPU %.1f); the bare walk's first pass runs on that kernel too, its walk is compiled for "
      "%s\n",
      std::string(simdjson::get_active_implementation()->name()).c_str(), dom.wallMs, dom.cpuMs,
      dom.wallMs / bare.wallMs, dom.cpuMs / bare.cpuMs,
      std::string(simdjson::builtin_implementation()->name()).c_str());
}

// A reply the fast reader refuses (one null in a group's member list) goes through the exact,
// order-keeping reader and the groups are built from its document: both must stay linear.
void exactPathFigures() {
  json table = proxyTable(30000, 50, 800);
  table["Group 0"]["all"].push_back(nullptr);
  const std::string line =
      json{{"method", "getProxies"}, {"data", table}, {"id", "getProxies#1"}, {"code", 0}}.dump();
  table = json();
  const QByteArray bytes = QByteArray::fromStdString(line);
  LineDecoder decoder;
  std::vector<double> reading, building;
  for (int r = 0; r < 3; ++r) {
    QElapsedTimer clock;
    clock.start();
    auto decoded = decoder.decode(bytes);
    reading.push_back(double(clock.nsecsElapsed()) / 1e6);
    const IncomingLine& in = std::get<IncomingLine>(decoded);
    if (!std::holds_alternative<std::monostate>(in.records))
      std::puts("warning: the fast reader took the table");
    clock.restart();
    const auto groups =
        CoreController::buildGroups(in.data, "http://127.0.0.1:9/t", {}, {}, ProxiesSortType::none);
    building.push_back(double(clock.nsecsElapsed()) / 1e6);
    if (groups.size() != 51) std::puts("warning: not every group was built");
  }
  std::printf(
      "getProxies line of 30,000 proxies and 50 groups of 800 (%.1f MB) refused by the fast reader: exact "
      "read %.1f ms, groups built from its document %.1f ms\n",
      double(line.size()) / 1e6, median(reading), median(building));
}

// The reader thread's share of an event burst: log event lines read per second.
void eventFigures() {
  std::vector<QByteArray> lines;
  for (int i = 0; i < 200000; ++i)
    lines.push_back(
        R"({"method":"message","data":{"type":"log","data":{"LogLevel":"info","Payload":"burst line )" +
        QByteArray::number(i) + R"("}},"id":"","code":0})");
  LineDecoder decoder;
  QElapsedTimer clock;
  clock.start();
  std::size_t logs = 0;
  for (const QByteArray& line : lines) {
    auto decoded = decoder.decode(line);
    if (std::get<IncomingLine>(decoded).eventType) ++logs;
  }
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  std::printf("log event lines read into records: %zu in %.3f s = %.0f lines/s\n", logs, seconds,
              double(logs) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  returnLargeBlocksWhenFreed();  // as the program does
  QCoreApplication app(argc, argv);
  decodeFigures();
  exactPathFigures();
  eventFigures();

  const std::string connectionsText = connections(5000).dump();
  CoreEventManager events;
  CoreService service(CoreServiceOptions{}, nullptr, &events);
  service.setPeerFilter([](QTcpSocket*) { return velmora::platform::PeerCheck{true, {}}; });
  CoreController controller(&service);
  QThread engineThread;
  engineThread.start();
  auto* engine =
      new ScriptedEngine(service.port(), QByteArray::fromStdString(proxyTable(20000, 20, 1000).dump()),
                         QByteArray::fromStdString(json(connectionsText).dump()));
  engine->moveToThread(&engineThread);
  QMetaObject::invokeMethod(
      engine, [engine] { engine->start(); }, Qt::QueuedConnection);
  if (!run(service.isInit())) {
    std::fprintf(stderr, "the scripted engine did not answer\n");
    return 1;
  }

  Store store;
  std::vector<double> groupRuns;
  std::size_t groupCount = 0, memberCount = 0;
  for (int r = 0; r < 5; ++r) {
    QElapsedTimer clock;
    clock.start();
    auto groups = run(controller.getProxiesGroups("http://127.0.0.1:9/t", {}, {}, ProxiesSortType::none));
    groupCount = groups.size();
    memberCount = 0;
    for (const auto& g : groups) memberCount += g.all.size();
    store.set<Slice::Groups>(std::move(groups));
    groupRuns.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf(
      "getProxies request to groups stored, 20,000 proxies (%zu groups, %zu members): median %.1f ms, "
      "first %.1f ms\n",
      groupCount, memberCount, median(groupRuns), groupRuns.front());

  // Where the time goes: the reply read into entries and handed over, then the groups built.
  std::vector<double> replyRuns, buildRuns;
  for (int r = 0; r < 5; ++r) {
    QElapsedTimer clock;
    clock.start();
    const ProxiesReply reply = run(service.getProxiesReply());
    replyRuns.push_back(double(clock.nsecsElapsed()) / 1e6);
    clock.restart();
    if (reply.table)
      CoreController::buildGroups(*reply.table, "http://127.0.0.1:9/t", {}, {}, ProxiesSortType::none);
    buildRuns.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::printf(
      "  of which: request to the table read and handed to the UI thread %.1f ms, groups built %.1f ms\n",
      median(replyRuns), median(buildRuns));

  // The connections page's list: each answer becomes its rows by difference (here every later
  // answer equals the first, so every row is compared in full).
  velmora::views::TrackerInfosModel list;
  std::vector<double> uiRuns, replyRuns2, applyRuns;
  double firstUi = 0;
  for (int r = 0; r < 10; ++r) {
    const qint64 cpu = threadCpuNs();
    auto fresh = run(controller.getConnections());
    const qint64 replied = threadCpuNs();
    list.setInfos(std::move(fresh));
    const qint64 applied = threadCpuNs();
    const double ms = double(applied - cpu) / 1e6;
    if (r == 0) {
      firstUi = ms;
    } else {
      uiRuns.push_back(ms);
      replyRuns2.push_back(double(replied - cpu) / 1e6);
      applyRuns.push_back(double(applied - replied) / 1e6);
    }
    if (r == 0 && list.rowCount() == 0) std::puts("warning: no connection arrived");
  }
  std::printf(
      "connections refresh, %zu connections (%.1f MB reply): UI-thread time %.2f ms (median of later polls), "
      "%.2f ms for the first (all rows new)\n",
      std::size_t(list.rowCount()), double(connectionsText.size()) / 1e6, median(uiRuns), firstUi);
  std::printf(
      "  of which: request to the records on the UI thread %.2f ms, list updated by difference %.2f ms\n",
      median(replyRuns2), median(applyRuns));

  run(service.destroy());
  QMetaObject::invokeMethod(
      engine, [engine] { delete engine; }, Qt::BlockingQueuedConnection);
  engineThread.quit();
  engineThread.wait();
  return 0;
}
