// Prints the cost of ordering proxy groups by delay and by name through nested
// groups (work done in a background worker on every group refresh), and of the
// bounded list that holds log lines and requests.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/fixed_list.h"
#include "models/proxy_order.h"

namespace {

using Clock = std::chrono::steady_clock;

// prefix + n, built by appending (g++ 12 -O3 warns falsely on "p" + std::to_string(n)).
std::string label(const char* prefix, long long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Fixture {
  std::vector<Group> groups;
  DelayMap delays;
  SelectedMap selected;
};

// `groupCount` selector groups of `members` proxies each; every tenth member is one of
// `nested` URL-test groups, which themselves point at a chain three groups deep.
Fixture makeFixture(int groupCount, int members, int nested) {
  std::mt19937 random(42);
  Fixture f;
  const std::string url = "https://global.test/204";
  auto& byUrl = f.delays[url];
  const int proxies = groupCount * members;
  for (int i = 0; i < proxies; ++i) {
    const int roll = int(random() % 10);
    byUrl[label("p", i)] = roll == 0   ? std::optional<std::int64_t>()
                           : roll == 1 ? -1
                                       : std::int64_t(random() % 900 + 20);
  }
  for (int n = 0; n < nested; ++n) {
    Group g;
    g.name = label("N", n);
    g.type = n % 3 == 2 ? GroupType::URLTest : GroupType::Selector;
    g.now = n % 3 == 2 ? label("p", random() % proxies) : label("N", n + 1);
    g.all.push_back(Proxy{*g.now, "x", std::nullopt});
    f.groups.push_back(g);
  }
  for (int gi = 0; gi < groupCount; ++gi) {
    Group g;
    g.name = label("G", gi);
    g.type = GroupType::Selector;
    for (int m = 0; m < members; ++m) {
      const std::string name = m % 10 == 0 ? label("N", random() % nested) : label("p", gi * members + m);
      g.all.push_back(Proxy{name, "Shadowsocks", std::nullopt});
    }
    f.groups.push_back(g);
  }
  return f;
}

void benchSort(int groupCount, int members) {
  const Fixture f = makeFixture(groupCount, members, 30);
  const std::size_t total = std::size_t(groupCount) * std::size_t(members);
  for (auto [type, label] :
       {std::pair{ProxiesSortType::delay, "delay"}, std::pair{ProxiesSortType::name, "name"}}) {
    const int rounds = 5;
    const auto start = Clock::now();
    std::size_t check = 0;
    for (int r = 0; r < rounds; ++r)
      check += computeSort("https://global.test/204", f.delays, f.groups, f.selected, type).size();
    const double ms = msSince(start) / rounds;
    std::printf(
        "computeSort %-5s %4d groups x %5d members (%7zu members): %8.2f ms per refresh, %6.3f us per "
        "member%s\n",
        label, groupCount, members, total, ms, ms * 1000.0 / double(total), check ? "" : " ?");
  }
}

void benchFixedList() {
  FixedList<std::string> logs(1000);
  const int adds = 1000000;
  auto start = Clock::now();
  for (int i = 0; i < adds; ++i) logs.add(label("log line ", i));
  const double addMs = msSince(start);
  start = Clock::now();
  std::size_t shared = 0;
  for (int i = 0; i < adds; ++i) shared += logs.copyWith().sharesStoreWith(logs) ? 1 : 0;
  const double copyMs = msSince(start);
  std::printf("FixedList(1000) add: %.1f ns per add; copyWith: %.1f ns per copy (%zu shared)\n",
              addMs * 1e6 / adds, copyMs * 1e6 / adds, shared);
}

}  // namespace

int main() {
  benchSort(20, 100);
  benchSort(100, 500);
  benchSort(10, 10000);
  benchFixedList();
  return 0;
}
