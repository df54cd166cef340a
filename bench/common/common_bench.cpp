// Prints the cost of ordering proxy groups by delay and by name through nested
// groups (work done in a background worker on every group refresh), of the
// bounded list that holds log lines and requests, and of saving the stored
// configuration with thousands of profiles (the user-interface thread's share and
// the whole save until it is on disk).
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/fixed_list.h"
#include "common/credential_store.h"
#include "common/preferences.h"
#include "models/config.h"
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

// Profiles named as subscriptions are: flags, CJK, Cyrillic, each with a few chosen proxies.
Config manyProfiles(int count) {
  static const char* const kNames[] = {"🇯🇵 東京 Premium ", "Подписка 🇷🇺 ",  "机场 ✈ ",
                                       "🇺🇸 US West ",      "香港 HK 高速 ", "Работа "};
  static const char* const kProxies[] = {"🇯🇵 日本 01", "🇭🇰 香港 02", "🇸🇬 新加坡 03", "Москва 04"};
  Config c;
  c.profiles.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    Profile p;
    p.id = std::to_string(1700000000000LL + i);
    p.label = label(kNames[i % 6], i);
    p.url = label("https://sub.example.com/api/v1/client/subscribe?token=a8f3c9e1d2b4", i);
    p.lastUpdateDate = DateTime::nowUtc();
    p.subscriptionInfo =
        SubscriptionInfo{123456789LL * (i % 7), 987654321LL * (i % 5), 107374182400LL, 1790000000LL + i};
    p.currentGroupName = "节点选择";
    for (int g = 0; g < 4; ++g) p.selectedMap.set(label("分组 ", g), kProxies[(i + g) % 4]);
    c.profiles.push_back(std::move(p));
  }
  c.currentProfileId = c.profiles.front().id;
  return c;
}

// The save the controller runs about 2 s after any change: a copy of the configuration goes
// to Preferences::saveConfig. "UI thread" is the time until the call hands control back.
void benchPreferencesSave(int profiles) {
  QTemporaryDir dir;
  const Config config = manyProfiles(profiles);
  Preferences prefs(dir.filePath(QStringLiteral("shared_preferences.json")),
                    std::make_shared<MemoryCredentialStore>());
  if (!prefs.isInit()) return;
  const int rounds = 7;
  std::vector<double> ui;
  std::vector<double> whole;
  bool ok = true;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    auto saving = prefs.saveConfig(config);
    ui.push_back(msSince(start));
    ok = QCoro::waitFor(std::move(saving)) && ok;
    whole.push_back(msSince(start));
  }
  std::sort(ui.begin(), ui.end());
  std::sort(whole.begin(), whole.end());
  const QFileInfo file(dir.filePath(QStringLiteral("shared_preferences.json")));
  std::printf(
      "Preferences::saveConfig %d profiles (%.0f KiB file): UI thread median %.2f ms (max %.2f), "
      "until on disk median %.2f ms%s\n",
      profiles, double(file.size()) / 1024.0, ui[rounds / 2], ui.back(), whole[rounds / 2],
      ok ? "" : " (a save failed)");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchSort(20, 100);
  benchSort(100, 500);
  benchSort(10, 10000);
  benchFixedList();
  benchPreferencesSave(300);
  benchPreferencesSave(3000);
  return 0;
}
