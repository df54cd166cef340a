// Cost of one configuration build for a large profile: the merge, the YAML text, our
// writer against yaml-cpp's emitter on the same tree, and one override-script pass.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "builder/builder.h"
#include "builder/config_merge.h"
#include "builder/script_runner.h"
#include "builder/yaml.h"

using namespace velmora::builder;
using Clock = std::chrono::steady_clock;

namespace {

// Builds the synthetic profile in a fixed order. Even proxy indices are vmess and odd ones are ss.
// Both `proxies` and `groups` must be non-zero, because member and rule indices are taken modulo
// them.
Json makeProfile(int proxies, int groups, int rules) {
  Json p = Json::object();
  p["mixed-port"] = 7890;
  p["mode"] = "rule";
  p["dns"] =
      Json::parse(R"({"enable": true, "nameserver": ["10.0.0.1", "10.0.0.2"], "enhanced-mode": "fake-ip"})");
  Json list = Json::array();
  for (int i = 0; i < proxies; ++i) {
    Json x = Json::object();
    x["name"] = "proxy " + std::to_string(i);
    x["type"] = i % 2 ? "ss" : "vmess";
    x["server"] = "node" + std::to_string(i) + ".example.test";
    x["port"] = 10000 + i;
    x["cipher"] = "aes-128-gcm";
    x["password"] = "p@ss:" + std::to_string(i * 7919);
    x["udp"] = true;
    x["ws-opts"] = Json::parse(R"({"path": "/ray", "headers": {"Host": "cdn.example.test"}})");
    list.push_back(std::move(x));
  }
  p["proxies"] = std::move(list);
  Json gs = Json::array();
  for (int g = 0; g < groups; ++g) {
    Json x = Json::object();
    x["name"] = "group " + std::to_string(g);
    // g % 3 == 0 picks url-test, so groups 0, 3, 6 and so on are url-test and the rest are select.
    x["type"] = g % 3 ? "select" : "url-test";
    Json members = Json::array();
    // Each group takes 20 consecutive proxies and wraps around the list. For example, group 251
    // with k=19 gives (5020+19) % 5000, which is "proxy 39".
    for (int k = 0; k < 20; ++k) members.push_back("proxy " + std::to_string((g * 20 + k) % proxies));
    x["proxies"] = std::move(members);
    x["url"] = "http://127.0.0.1/generate_204";
    x["interval"] = 300;
    gs.push_back(std::move(x));
  }
  p["proxy-groups"] = std::move(gs);
  p["proxy-providers"] =
      Json::parse(R"({"sub": {"type": "http", "url": "http://127.0.0.1/sub", "interval": 3600}})");
  Json rs = Json::array();
  // Writes rules - 1 DOMAIN-SUFFIX lines, then one MATCH, so the list holds exactly `rules`
  // entries. The default of 100000 gives 99999 plus 1.
  for (int r = 0; r < rules - 1; ++r)
    rs.push_back("DOMAIN-SUFFIX,site" + std::to_string(r) + ".example.test,group " +
                 std::to_string(r % groups));
  rs.push_back("MATCH,group 0");
  p["rules"] = std::move(rs);
  return p;
}

// Mirrors the Json tree into yaml-cpp recursively, so both writers see the same data. Maps keep
// the Json iteration order and strings are always double-quoted. Null and any other type come out
// as YAML null.
void emitYamlCpp(YAML::Emitter& e, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      e << YAML::BeginMap;
      for (auto it = v.begin(); it != v.end(); ++it) {
        e << YAML::Key << it.key() << YAML::Value;
        emitYamlCpp(e, it.value());
      }
      e << YAML::EndMap;
      break;
    case Json::value_t::array:
      e << YAML::BeginSeq;
      for (const auto& x : v) emitYamlCpp(e, x);
      e << YAML::EndSeq;
      break;
    case Json::value_t::string:
      e << YAML::DoubleQuoted << v.get_ref<const std::string&>();
      break;
    case Json::value_t::boolean:
      e << v.get<bool>();
      break;
    case Json::value_t::number_integer:
      e << v.get<std::int64_t>();
      break;
    case Json::value_t::number_unsigned:
      e << v.get<std::uint64_t>();
      break;
    case Json::value_t::number_float:
      e << v.get<double>();
      break;
    default:
      e << YAML::Null;
      break;
  }
}

// Runs `prepare` outside the timed span and then `work`, `runs` times. It sorts the times and
// returns the element at size/2, which is the upper middle value when the count is even. `runs`
// must be at least 1, since t[0] is read.
double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto a = Clock::now();
    work();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  const Json profile = makeProfile(5000, 500, 100000);
  MergeInput in;
  {
    Config config;
    SetupState state;
    state.profileId = "1700000000000";
    for (int i = 0; i < 20; ++i)
      state.addedRules.push_back(Rule{std::to_string(i), "DOMAIN,added" + std::to_string(i) + ".test,MATCH"});
    BuildEnv env;
    env.packageUa = "Velmora/v0.1.0 clash-verge Platform/windows";
    env.profilesDir = "/data/profiles";
    in = mergeInputFor(config, config.patchClashConfig, state, env);
  }

  const int runs = 7;
  Json work, merged;
  // Each run first copies the profile into `work`, because the merge takes it by move and leaves
  // it spent. The copy happens in `prepare`, so it stays out of the timing.
  const double mergeMs = medianMs(
      runs, [&] { work = profile; }, [&] { merged = mergeRealConfig(std::move(work), in); });
  std::string ours;
  // Encodes the tree left by the last merge run. The same tree is then given to the yaml-cpp
  // emitter below.
  const double encodeMs = medianMs(
      runs, [] {}, [&] { ours = velmora::Yaml::encode(merged); });
  std::size_t theirsSize = 0;
  const double yamlCppMs = medianMs(
      runs, [] {},
      [&] {
        YAML::Emitter e;
        // Uses an indent of 2 so that yaml-cpp's output is laid out like ours.
        e.SetIndent(2);
        emitYamlCpp(e, merged);
        theirsSize = e.size();
      });
  Json scripted;
  // Only 3 runs are timed here. The script works on the raw profile, not the merged one, and puts
  // one rule in front, so 100001 rules should be printed.
  const double scriptMs = medianMs(
      3, [] {},
      [&] {
        scripted = evaluateScript(
            "const main = (config) => { config.rules = ['DOMAIN,s.test,DIRECT', ...config.rules]; return "
            "config; }",
            profile);
      });

  std::printf("profile: 5000 proxies, 500 groups, 100000 rules (YAML text %.1f MiB)\n",
              double(ours.size()) / (1 << 20));
  std::printf("merge:                %8.1f ms\n", mergeMs);
  std::printf("encode (ours):        %8.1f ms\n", encodeMs);
  // Adds the two medians together rather than timing merge and encode as one step.
  std::printf("whole build:          %8.1f ms   (target < 300 ms)\n", mergeMs + encodeMs);
  std::printf("yaml-cpp emitter:     %8.1f ms   (%zu bytes)\n", yamlCppMs, theirsSize);
  // A ratio below 1.0 means our encoder was faster than yaml-cpp on the same tree.
  std::printf("ours / yaml-cpp:      %8.2f     (target <= 1.0)\n", encodeMs / yamlCppMs);
  std::printf("script pass:          %8.1f ms   (%zu rules after)\n", scriptMs, scripted["rules"].size());
  return 0;
}
