// What the group selectors cost with one 10,000-proxy group shown (plus GLOBAL and four small
// groups, rule mode): per call, the time and the heap allocations and bytes of
//  - the shown groups (currentGroupsState), the list and tab styles' joins, and the emptiness test;
//  - a screen's refresh after a change that leaves the groups alone (a proxy picked: the profile
//    changed): the join, then the compare with what the screen shows;
//  - the same with a search query (one member in nine matches);
//  - a groups refresh in which only the engine's choices moved (the store's compare, the tray's
//    selector and a screen's refresh), and one in which a member was renamed.
// Each figure is the median of five rounds.

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "allocation_counter.h"
#include "providers/selector.h"
#include "providers/selectors.h"
#include "providers/store.h"

using velmora::bench::allocatedBytes;
using velmora::bench::allocationCount;

namespace {
using Clock = std::chrono::steady_clock;

constexpr int kMembers = 10000;

std::vector<Group> makeGroups(const std::string& bigChoice, const std::string& renamed = {}) {
  std::vector<Group> groups;
  Group global;
  global.name = "GLOBAL";
  global.hidden = false;
  Group big;
  big.name = "Proxy";
  big.hidden = false;
  for (int i = 0; i < kMembers; ++i) {
    Proxy p;
    p.name = "node " + std::to_string(i) + " region " + std::to_string(i % 37);
    if (i == 1 && !renamed.empty()) p.name = renamed;
    p.type = i % 2 ? "Shadowsocks" : "Trojan";
    big.all.push_back(std::move(p));
  }
  big.now = bigChoice;
  global.all.push_back(Proxy{big.name, "Selector", bigChoice});
  std::vector<Group> small;
  for (int g = 0; g < 4; ++g) {
    Group s;
    s.name = "Small " + std::to_string(g);
    s.hidden = false;
    for (int i = 0; i < 10; ++i) s.all.push_back(Proxy{"small " + std::to_string(g * 10 + i), "Vmess", {}});
    global.all.push_back(Proxy{s.name, "Selector", std::nullopt});
    small.push_back(std::move(s));
  }
  groups.push_back(std::move(global));
  groups.push_back(std::move(big));
  for (auto& s : small) groups.push_back(std::move(s));
  return groups;
}

struct Figure {
  double micros = 0;
  double allocations = 0;
  double bytes = 0;
};

// Median over five rounds of `n` calls of fn(i).
Figure measure(int n, const std::function<void(int)>& fn) {
  std::vector<Figure> rounds;
  for (int r = 0; r < 5; ++r) {
    const auto a0 = allocationCount();
    const auto b0 = allocatedBytes();
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) fn(r * n + i);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    rounds.push_back({us / n, double(allocationCount() - a0) / n, double(allocatedBytes() - b0) / n});
  }
  std::sort(rounds.begin(), rounds.end(),
            [](const Figure& a, const Figure& b) { return a.micros < b.micros; });
  return rounds[2];
}

void print(const char* what, const Figure& f) {
  std::printf("%-58s %10.2f us %9.1f allocations %11.0f bytes\n", what, f.micros, f.allocations, f.bytes);
}

Profile profileWith(const std::string& pick) {
  Profile p;
  p.id = "1";
  p.label = std::string("P");
  p.selectedMap = {{"Proxy", pick}};
  return p;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Store store({}, AppState::initial(Brightness::light, 10));
  store.set<Slice::Profiles>({profileWith("node 0 region 0")});
  store.set<Slice::CurrentProfileId>(std::string("1"));
  store.set<Slice::ViewSize>(ViewSize{1280, 800});
  store.set<Slice::Groups>(makeGroups("node 0 region 0"));
  StateSelectors selectors(store);

  std::printf("group selectors, one group of %d proxies shown (median of 5 rounds, per call)\n", kMembers);
  volatile std::size_t sink = 0;
  print("shown groups (currentGroupsState)",
        measure(50, [&](int) { sink = sink + sel::currentGroupsState(store).value.size(); }));
  print("list style join (proxiesListState)",
        measure(50, [&](int) { sink = sink + sel::proxiesListState(store).groups.size(); }));
  print("tab style join (proxiesTabState)",
        measure(50, [&](int) { sink = sink + sel::proxiesTabState(store).groups.size(); }));
  print("emptiness (navigation items)",
        measure(200, [&](int) { sink = sink + sel::navigationItemsState(store).value.size(); }));

  // A screen's refresh after a proxy was picked: the profile changes, the groups do not.
  auto shown = sel::proxiesListState(store);
  print("list refresh after a pick (join + compare)", measure(50, [&](int i) {
          store.set<Slice::Profiles>({profileWith("node " + std::to_string(i % 2) + " region 0")});
          auto next = sel::proxiesListState(store);
          if (!(next.groups == shown.groups)) std::abort();
          shown = std::move(next);
        }));
  store.setQuery(QueryTag::proxies, "region 5");
  shown = sel::proxiesListState(store);
  print("list refresh after a pick, query \"region 5\"", measure(50, [&](int i) {
          store.set<Slice::Profiles>({profileWith("node " + std::to_string(i % 2) + " region 0")});
          auto next = sel::proxiesListState(store);
          if (!(next.groups == shown.groups)) std::abort();
          shown = std::move(next);
        }));
  store.setQuery(QueryTag::proxies, "");
  shown = sel::proxiesListState(store);

  // Groups refreshes: made in advance, so only the store and its readers are timed.
  std::vector<std::vector<Group>> moved;
  for (int i = 0; i < 5 * 20; ++i) moved.push_back(makeGroups("node " + std::to_string(i + 1) + " region 0"));
  int trayCalls = 0;
  selectors.trayState.listen(nullptr, [&](auto&, auto&) { ++trayCalls; });
  print("groups refresh, only the choices moved", measure(20, [&](int i) {
          store.set<Slice::Groups>(std::move(moved[std::size_t(i)]));
          auto next = sel::proxiesListState(store);
          if (!(next.groups == shown.groups)) std::abort();
          shown = std::move(next);
        }));
  std::vector<std::vector<Group>> renamed;
  for (int i = 0; i < 5 * 20; ++i)
    renamed.push_back(makeGroups("node 0 region 0", "renamed " + std::to_string(i)));
  print("groups refresh, one member renamed", measure(20, [&](int i) {
          store.set<Slice::Groups>(std::move(renamed[std::size_t(i)]));
          auto next = sel::proxiesListState(store);
          if (next.groups == shown.groups) std::abort();
          shown = std::move(next);
        }));
  std::printf("tray told %d times (100 renames, 100 choice moves: 100 expected)\n", trayCalls);
  return int(sink == 0);
}
