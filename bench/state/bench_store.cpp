// Store throughput: bursts of log and request appends and group updates with 20
// listeners attached; time per change and heap use per append at a small and at a
// full list (an append must not copy the list).

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "allocation_counter.h"
#include "providers/selector.h"
#include "providers/selectors.h"
#include "providers/store.h"

using velmora::bench::allocatedBytes;
using velmora::bench::allocationCount;

namespace {
using Clock = std::chrono::steady_clock;

// Converts the whole duration to fractional microseconds and divides by the count, so 20 ms over
// 10000 appends gives 2.0 us.
double microsPer(Clock::duration d, std::size_t n) {
  return std::chrono::duration<double, std::micro>(d).count() / double(n);
}

// Builds 20 groups of 30 proxies, 600 in all. Only the selection depends on round, so each round
// differs from the one before it.
std::vector<Group> makeGroups(int round) {
  std::vector<Group> groups;
  for (int g = 0; g < 20; ++g) {
    Group group;
    group.name = "group-" + std::to_string(g);
    group.hidden = false;
    for (int p = 0; p < 30; ++p) {
      Proxy proxy;
      proxy.name = "proxy-" + std::to_string(g) + "-" + std::to_string(p);
      proxy.type = "Shadowsocks";
      group.all.push_back(proxy);
    }
    // round modulo 30 picks the proxy, so round 31 selects index 1, e.g. proxy-0-1.
    group.now = group.all[std::size_t(round) % group.all.size()].name;  // the engine's choice moves
    groups.push_back(std::move(group));
  }
  return groups;
}

Log logLine(int i) {
  Log l;
  l.logLevel = LogLevel::info;
  // Using port 40000+i makes every payload distinct.
  l.payload = "[TCP] 127.0.0.1:" + std::to_string(40000 + i) + " --> example.com:443 match DomainSuffix";
  l.dateTime = "2026-12-14 12:00:00";
  return l;
}

TrackerInfo request(int i) {
  TrackerInfo t;
  // The decimal index gives each of the 10000 requests its own id.
  t.id = std::to_string(i);
  t.metadata.host = "example.com";
  t.chains = {"DIRECT"};
  t.rule = "Match";
  return t;
}

// Heap use of one append onto a list that already holds `fill` entries.
std::pair<double, double> heapPerAppend(std::size_t fill) {
  // A fresh store per call, so the list holds exactly `fill` entries whatever the main bench did.
  // No listeners are attached to it.
  Store store({}, AppState::initial(Brightness::light, 10));
  // The fill happens before the counters are read, so growing the list to `fill` entries is not
  // charged to the measured appends.
  for (std::size_t i = 0; i < fill; ++i) store.addLog(logLine(int(i)));
  // Built once, outside the measured loop, so creating the payload strings is not counted.
  const Log line = logLine(0);
  constexpr int rounds = 200;
  const auto a0 = allocationCount();
  const auto b0 = allocatedBytes();
  for (int i = 0; i < rounds; ++i) store.addLog(line);
  // The counter differences are averaged: 400 allocations and 32000 bytes over 200 rounds give 2.0
  // allocations and 160 bytes per append.
  return {double(allocationCount() - a0) / rounds, double(allocatedBytes() - b0) / rounds};
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Store store({}, AppState::initial(Brightness::light, 10));

  // 20 listeners: the work-driving selectors with a listener each, plus views that
  // follow the live lists and the groups.
  StateSelectors selectors(store);
  std::size_t calls = 0;
  // The generic lambda takes any two arguments, so one counter serves all ten selectors whatever
  // their value types.
  auto count = [&](auto&, auto&) { ++calls; };
  selectors.configState.listen(nullptr, count);
  selectors.updateParams.listen(nullptr, count);
  selectors.needSetup.listen(nullptr, count);
  selectors.isStart.listen(nullptr, count);
  selectors.trayState.listen(nullptr, count);
  selectors.proxyState.listen(nullptr, count);
  selectors.checkIp.listen(nullptr, count);
  selectors.needUpdateGroups.listen(nullptr, count);
  selectors.autoSetSystemDnsState.listen(nullptr, count);
  selectors.layoutChange.listen(nullptr, count);
  // Context object for the ten connections. It lives until main returns, so the lambdas capturing
  // `calls` by reference never outlive it.
  QObject views;
  const Slices watched[] = {slices({Slice::Logs}), slices({Slice::Requests}), slices({Slice::Groups}),
                            slices({Slice::Logs, Slice::Requests}), slices({Slice::Traffics})};
  // Ten connections cycle through the five dependency sets. Together with the ten selector
  // listeners this makes the 20 listeners. Each Logs change counts for four of them: indices 0, 3,
  // 5 and 8.
  for (int i = 0; i < 10; ++i) {
    const Slices deps = watched[i % 5];
    QObject::connect(&store, &Store::changed, &views, [&calls, deps](Slice s) {
      if (deps.test(std::size_t(s))) ++calls;
    });
  }

  constexpr int appends = 10000;
  constexpr int groupUpdates = 1000;
  // All inputs are built before the clock starts, so the timings cover only store calls.
  std::vector<Log> logs;
  std::vector<TrackerInfo> requests;
  for (int i = 0; i < appends; ++i) {
    logs.push_back(logLine(i));
    requests.push_back(request(i));
  }
  std::vector<std::vector<Group>> groupRounds;
  for (int i = 0; i < groupUpdates; ++i) groupRounds.push_back(makeGroups(i));

  auto t0 = Clock::now();
  for (int i = 0; i < appends; ++i) store.addLog(logs[std::size_t(i)]);
  const auto logTime = Clock::now() - t0;

  t0 = Clock::now();
  for (int i = 0; i < appends; ++i) store.addRequest(requests[std::size_t(i)]);
  const auto requestTime = Clock::now() - t0;

  t0 = Clock::now();
  // Each prebuilt round is moved in and used once.
  for (int i = 0; i < groupUpdates; ++i) store.set<Slice::Groups>(std::move(groupRounds[std::size_t(i)]));
  const auto groupTime = Clock::now() - t0;

  // Measured on separate stores after the timings, so the main store's list length plays no part.
  const auto small = heapPerAppend(10);
  const auto full = heapPerAppend(1000);

  // calls counts only the main store's listeners, since the heapPerAppend stores have none.
  std::printf("store bench: 20 listeners (%zu listener calls)\n", calls);
  std::printf("log append:      %8.3f us per change (%d changes)\n", microsPer(logTime, appends), appends);
  std::printf("request append:  %8.3f us per change (%d changes)\n", microsPer(requestTime, appends),
              appends);
  std::printf("group update:    %8.3f us per change (%d changes, 20 groups x 30 proxies)\n",
              microsPer(groupTime, groupUpdates), groupUpdates);
  std::printf("heap per append, list of 10:   %.1f allocations, %.0f bytes\n", small.first, small.second);
  std::printf("heap per append, list of 1000: %.1f allocations, %.0f bytes\n", full.first, full.second);
  // The heap target allows 50% plus 64 bytes of slack. If an append onto 10 entries costs 160
  // bytes, one onto 1000 must stay at or below 304 bytes.
  std::printf("target: < 5 us per append: %s; heap independent of list size: %s\n",
              microsPer(logTime, appends) < 5 && microsPer(requestTime, appends) < 5 ? "met" : "MISSED",
              full.second <= small.second * 1.5 + 64 ? "met" : "MISSED");
  // Exits with 0 even when a target is MISSED. The outcome is only printed.
  return 0;
}
