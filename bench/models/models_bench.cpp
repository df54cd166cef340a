// Decoding and encoding cost of the data model against a bare JSON parse of the same bytes.
// Prints its figures; run a Release build.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ids.h"
#include "models/config.h"
#include "models/core.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best of several runs, in microseconds: the least disturbed run on a shared machine.
double bestMicros(int runs, const std::function<void()>& work) {
  // `best` starts far above any real timing, so the first run always replaces it. With `runs` of
  // 0, the caller gets 1e300 back.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    work();
    // A double-based microsecond duration keeps fractions, so 1500 ns reads as 1.5 us rather than
    // 1.
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    best = std::min(best, us);
  }
  return best;
}

// Every timed lambda adds its result into this volatile, and a store to a volatile cannot be
// dropped, so the parse or decode that produced the value must really run.
volatile std::size_t gSink = 0;  // keeps results alive

// Builds 200 profiles, each with 10 group selections, 2 unfolded groups and 50 rules, then
// serialises them with `toJsonText`, so the decode benchmark reads exactly what the encoder
// writes.
std::string bigConfigText() {
  Config c;
  for (int p = 0; p < 200; ++p) {
    Profile profile =
        Profile::normal("Profile " + std::to_string(p), "https://sub.example.com/" + std::to_string(p));
    // Ids are a fixed base plus the loop index, so all 200 are distinct.
    profile.id = std::to_string(1714557600000LL + p);
    profile.lastUpdateDate = DateTime::parse("2024-05-01T10:00:00.123456");
    profile.subscriptionInfo = SubscriptionInfo{1 << 20, 1 << 30, 1LL << 40, 1735689600};
    for (int g = 0; g < 10; ++g)
      profile.selectedMap.set("Group " + std::to_string(g), "Proxy " + std::to_string(g));
    profile.unfoldSet = {"Group 1", "Group 2"};
    for (int r = 0; r < 50; ++r)  // 200 x 50 = 10,000 added rules
      profile.overwrite.standardOverwrite.addedRules.push_back(
          Rule{Utils::uuidV4(), "DOMAIN-SUFFIX,site" + std::to_string(p * 50 + r) + ".example.com,DIRECT"});
    c.profiles.push_back(std::move(profile));
  }
  // `front()` needs at least one profile; the loop above always adds 200.
  c.currentProfileId = c.profiles.front().id;
  return toJsonText(c);
}

// Proxies are keyed by their own name, then `groups` groups, then GLOBAL. Group g takes every
// proxy i with i % groups == g; for 10,000 proxies in 20 groups, that is 500 members each.
std::string proxiesReplyText(int proxies, int groups) {
  ojson table = ojson::object();
  ojson globalAll = ojson::array();
  for (int g = 0; g < groups; ++g) globalAll.push_back("Group " + std::to_string(g));
  for (int i = 0; i < proxies; ++i) {
    const std::string name = "Node " + std::to_string(i) + " | HK";
    table[name] = {
        {"name", name},
        {"type", i % 3 == 0 ? "Shadowsocks" : (i % 3 == 1 ? "Vmess" : "Trojan")},
        {"udp", true},
        {"xudp", false},
        {"tfo", false},
        {"alive", true},
        {"history",
         ojson::array({{{"time", "2024-05-01T10:00:00.123456789+08:00"}, {"delay", 87 + i % 50}}})},
        {"extra", ojson::object()},
        {"id", "a0c2b1d4-" + std::to_string(i)},
        {"interface", ""},
        {"dialer-proxy", ""}};
  }
  for (int g = 0; g < groups; ++g) {
    const std::string name = "Group " + std::to_string(g);
    ojson all = ojson::array();
    // Stepping by `groups` starts at g. For g = 3 and 20 groups, the members are Node 3, 23, 43
    // and so on.
    for (int i = g; i < proxies; i += groups) all.push_back("Node " + std::to_string(i) + " | HK");
    table[name] = {{"name", name},
                   {"type", g % 2 ? "URLTest" : "Selector"},
                   {"now", all.empty() ? "" : all[0]},
                   {"all", all},
                   {"hidden", false},
                   {"icon", ""},
                   {"testUrl", "https://www.gstatic.com/generate_204"}};
  }
  // GLOBAL lists group names rather than proxies. No proxy or group name equals "GLOBAL", so this
  // adds a key instead of replacing one.
  table["GLOBAL"] = {{"name", "GLOBAL"}, {"type", "Selector"}, {"now", "Group 0"}, {"all", globalAll}};
  return safeDump(table);
}

// Ids, hosts and source ports carry the index i, so entries differ, while other fields repeat by
// small moduli (i % 255, i % 97, i % 89).
std::string connectionsReplyText(int count) {
  ojson list = ojson::array();
  for (int i = 0; i < count; ++i) {
    list.push_back(
        {{"id", "7b0c8a6e-" + std::to_string(i)},
         {"metadata",
          {{"network", "tcp"},
           {"type", "HTTP Connect"},
           {"sourceIP", "127.0.0.1"},
           {"destinationIP", "93.184.216." + std::to_string(i % 255)},
           {"sourceGeoIP", nullptr},
           {"destinationGeoIP", ojson::array({"US"})},
           {"sourceIPASN", ""},
           {"destinationIPASN", "AS15133 EDGECAST"},
           {"sourcePort", std::to_string(50000 + i % 10000)},
           {"destinationPort", "443"},
           {"inboundIP", "127.0.0.1"},
           {"inboundPort", "7890"},
           {"inboundName", "DEFAULT-MIXED"},
           {"inboundUser", ""},
           {"host", "host" + std::to_string(i) + ".example.com"},
           {"dnsMode", "fake-ip"},
           {"uid", 0},
           {"process", "chrome.exe"},
           {"processPath", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
           {"specialProxy", ""},
           {"specialRules", ""},
           {"remoteDestination", "93.184.216.34"},
           {"dscp", 0},
           {"sniffHost", ""}}},
         {"upload", 1024 * (i % 97)},
         {"download", 4096.0 * (i % 89)},
         {"start", "2024-05-01T10:00:00.123456789+08:00"},
         {"chains", ojson::array({"Node " + std::to_string(i % 100) + " | HK", "Group 1", "Proxy"})},
         {"rule", "DomainSuffix"},
         {"rulePayload", "example.com"}});
  }
  return safeDump(ojson{
      {"downloadTotal", 123456789}, {"uploadTotal", 9876543}, {"connections", list}, {"memory", 52428800}});
}

// The reported time is parse plus decode, and the ratio divides that by the bare parse. For
// example, parsing in 1000 us and decoding in 800 us gives 1800 us and a ratio of 1.80. `records`
// is the fixed count the caller passes, not one taken from the decode.
void report(const char* what, std::size_t bytes, std::size_t records, double parseUs, double decodeUs) {
  const double total = parseUs + decodeUs;
  std::printf(
      "%-36s %8.1f KiB %6zu records | bare parse %9.0f us | parse+decode %9.0f us | %7.3f us/record | ratio "
      "%.2f\n",
      what, bytes / 1024.0, records, parseUs, total, total / double(records), total / parseUs);
}

// The proxy table maps every name to its object; every entry becomes a Proxy record
// and each group takes its members (listed by name) from that index.
template <class J>
std::size_t decodeProxyTable(const J& table) {
  // Every table entry lands in this index as a Proxy, groups and GLOBAL included, because the
  // group check below only adds the entry to `groupObjects` as well.
  std::unordered_map<std::string, Proxy> index;
  index.reserve(table.size());
  std::vector<const J*> groupObjects;
  for (auto it = table.begin(); it != table.end(); ++it) {
    const J& v = it.value();
    // An entry counts as a group only when "type" is a string that `fromWire<GroupType>` accepts.
    // A missing or non-string type leaves the entry as a proxy alone.
    auto type = v.find("type");
    if (type != v.end() && type->is_string() &&
        fromWire<GroupType>(type->template get_ref<const std::string&>()))
      groupObjects.push_back(&v);
    index.emplace(it.key(), fromJson<Proxy>(v));
  }
  std::vector<Group> groups;
  groups.reserve(groupObjects.size());
  for (const J* v : groupObjects) {
    // The copy leaves out "all", so `fromJson<Group>` does not decode the member list. The members
    // are instead copied from the already decoded records in `index`.
    J shallow = J::object();
    for (auto it = v->begin(); it != v->end(); ++it)
      if (it.key() != "all") shallow[it.key()] = it.value();
    Group g = fromJson<Group>(shallow);
    if (auto all = v->find("all"); all != v->end() && all->is_array()) {
      g.all.reserve(all->size());
      for (const auto& name : *all) {
        // Non-string members and names missing from the index are skipped, so `g.all` can be
        // shorter than the group's "all" array.
        if (!name.is_string()) continue;
        if (auto p = index.find(name.template get_ref<const std::string&>()); p != index.end())
          g.all.push_back(p->second);
      }
    }
    groups.push_back(std::move(g));
  }
  return index.size() + groups.size();
}

template <class J>
void benchProxies(const char* what, const std::string& text, int runs) {
  const double parseUs = bestMicros(runs, [&] { gSink = gSink + J::parse(text).size(); });
  // The tree is parsed once outside the timing, so each decode run starts from the same parsed
  // table. J is either the ordered `ojson` or plain `nlohmann::json`, to compare the two
  // containers on identical text.
  const J table = J::parse(text);
  const double decodeUs = bestMicros(runs, [&] { gSink = gSink + decodeProxyTable(table); });
  report(what, text.size(), 10000, parseUs, decodeUs);
}

template <class J>
void benchConnections(const char* what, const std::string& text, int runs) {
  const double parseUs = bestMicros(runs, [&] { gSink = gSink + J::parse(text).size(); });
  const J reply = J::parse(text);
  // Each run builds a fresh vector, so runs do not share state. `at` throws if the reply has no
  // "connections".
  const double decodeUs = bestMicros(runs, [&] {
    std::vector<TrackerInfo> list;
    const J& conns = reply.at("connections");
    list.reserve(conns.size());
    for (const auto& c : conns) list.push_back(fromJson<TrackerInfo>(c));
    gSink = gSink + list.size();
  });
  report(what, text.size(), 5000, parseUs, decodeUs);
}

}  // namespace

int main() {
  const int runs = 15;
  std::printf(
      "data model benchmark (best of %d runs; ratio = (parse + decode into records) / bare parse; target <= "
      "2.0)\n",
      runs);

  // Configuration document: 200 profiles, 10,000 added rules.
  {
    const std::string text = bigConfigText();
    const double parseUs = bestMicros(runs, [&] { gSink = gSink + ojson::parse(text).size(); });
    const ojson parsed = ojson::parse(text);
    const double decodeUs =
        bestMicros(runs, [&] { gSink = gSink + Config::compatibleFromJson(parsed).profiles.size(); });
    // The record count is 200 profiles plus 10,000 rules.
    report("read Config (200 profiles)", text.size(), 200 + 10000, parseUs, decodeUs);
    // The config is decoded once outside any timing, so the write benchmark encodes the same
    // Config on every run.
    const Config config = Config::compatibleFromJson(parsed);
    // The bare dump of the parsed tree is the baseline for the encoder. The ratio printed below is
    // `writeUs / bareDumpUs`.
    const double bareDumpUs = bestMicros(runs, [&] { gSink = gSink + safeDump(parsed).size(); });
    const double writeUs = bestMicros(runs, [&] { gSink = gSink + toJsonText(config).size(); });
    std::printf(
        "%-36s %8.1f KiB %6d records | bare dump  %9.0f us | record->text %9.0f us | %7.3f us/record | ratio "
        "%.2f\n",
        "write Config (10,000 rules)", text.size() / 1024.0, 10200, bareDumpUs, writeUs, writeUs / 10200.0,
        writeUs / bareDumpUs);
  }

  // getProxies reply: 10,000 proxies in 20 groups.
  {
    const std::string text = proxiesReplyText(10000, 20);
    benchProxies<ojson>("decode getProxies, ordered JSON", text, runs);
    benchProxies<nlohmann::json>("decode getProxies, plain JSON", text, runs);
  }

  // getConnections reply: 5,000 entries.
  {
    const std::string text = connectionsReplyText(5000);
    benchConnections<ojson>("decode connections, ordered JSON", text, runs);
    benchConnections<nlohmann::json>("decode connections, plain JSON", text, runs);
  }
  return 0;
}
