/*
 * Tests the merge that turns a stored profile, given as JSON, plus the user's options and flags
 * into the engine's configuration, and the YAML writer that emits the result. Each test builds its
 * inputs through input(), which fills a Config, a SetupState and a BuildEnv and passes them to
 * mergeInputFor. mergeRealConfig then runs on the raw JSON. The checks cover the order of keys,
 * how options overlay profile values, the hosts and DNS rules, rule rewriting, provider paths, the
 * error text for malformed profiles, getSetupState, and a whole file compared against a golden
 * copy.
 */
#include <QFile>
#include <QtTest>

#include "builder/builder.h"
#include "builder/config_merge.h"
#include "builder/yaml.h"

using namespace velmora::builder;

namespace {

Json j(const char* text) {
  return Json::parse(text);
}

// Comparing dumps checks key order as well as values, because the text follows the object's stored
// order.
QString dump(const Json& v) {
  return QString::fromStdString(v.dump());
}

// Inputs of one merge: the stored configuration's options and flags.
MergeInput input(const ClashConfig& options = {}, std::vector<std::string> added = {},
                 bool overrideDns = false, bool appendSystemDns = false) {
  Config config;
  config.overrideDns = overrideDns;
  config.networkProps.appendSystemDns = appendSystemDns;
  SetupState state;
  // A fixed id, so the provider paths built from it in providers() are predictable.
  state.profileId = "1700000000000";
  // Each added rule gets its position as its id ("0", "1", …). Only the texts reach the merge.
  for (auto& text : added) state.addedRules.push_back(Rule{std::to_string(state.addedRules.size()), text});
  BuildEnv env;
  // keyOrderAndOverlay expects this text as global-ua when the options set none.
  env.packageUa = "Velmora/v1.2.3 clash-verge Platform/windows";
  env.profilesDir = "/data/profiles";
  return mergeInputFor(config, options, state, env);
}

// Walks the object in its stored order, so tests can check where each key lands.
std::vector<std::string> keysOf(const Json& obj) {
  std::vector<std::string> keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace

class TestMerge : public QObject {
  Q_OBJECT

 private slots:
  void keyOrderAndOverlay();
  void overlayValues();
  void hosts_data();
  void hosts();
  void dns_data();
  void dns();
  void matchRewrite_data();
  void matchRewrite();
  void providers();
  void snifferPortsBecomeTexts();
  void malformedProfile_data();
  void malformedProfile();
  void setupState();
  void scriptOverrideTakesNoAddedRules();
  void ruleListRenamed();
  void goldenConfigFile();
};

void TestMerge::keyOrderAndOverlay() {
  // The profile lists rules before proxy-groups and sets its own port, mode and external-ui. The
  // merge should move rules to the very end and replace those three values.
  const Json raw = j(R"({"mixed-port": 1, "mode": "global", "external-ui": "ui", "proxies": [{"name": "a"}],
                         "rules": ["MATCH,DIRECT"], "proxy-groups": []})");
  const Json out = mergeRealConfig(raw, input());
  const std::vector<std::string> expected = {"mixed-port",
                                             "mode",
                                             "external-ui",
                                             "proxies",
                                             "proxy-groups",
                                             "external-controller",
                                             "interface-name",
                                             "external-ui-url",
                                             "tcp-concurrent",
                                             "unified-delay",
                                             "ipv6",
                                             "log-level",
                                             "port",
                                             "socks-port",
                                             "keep-alive-interval",
                                             "redir-port",
                                             "tproxy-port",
                                             "find-process-mode",
                                             "allow-lan",
                                             "tun",
                                             "geodata-loader",
                                             "profile",
                                             "geox-url",
                                             "global-ua",
                                             "hosts",
                                             "dns",
                                             "rules"};
  QCOMPARE(keysOf(out), expected);
  QCOMPARE(out["external-ui"], Json(""));
  QCOMPARE(out["mixed-port"], Json(7890));
  QCOMPARE(out["mode"], Json("rule"));
  QCOMPARE(out["profile"], j(R"({"store-selected": false})"));
  QCOMPARE(out["global-ua"], Json("Velmora/v1.2.3 clash-verge Platform/windows"));

  // The written file keeps that order, ports bare, texts quoted, rules last.
  const std::string yaml = velmora::Yaml::encode(out);
  // rfind with position 0 is a starts-with test: the file must open with exactly these three
  // lines.
  QVERIFY(yaml.rfind("mixed-port: 7890\nmode: \"rule\"\nexternal-ui: \"\"\n", 0) == 0);
  QVERIFY(yaml.find("log-level: \"error\"\nport: 0\nsocks-port: 0\nkeep-alive-interval: 30\n") !=
          std::string::npos);
  QVERIFY(yaml.ends_with("\nrules:\n  - \"MATCH,DIRECT\"\n"));
}

void TestMerge::overlayValues() {
  ClashConfig options;
  options.externalController = ExternalControllerStatus::open;
  options.globalUa = "custom-agent";
  options.logLevel = LogLevel::debug;
  options.mode = Mode::direct;
  options.port = 7891;
  options.socksPort = 7892;
  options.tun.enable = true;
  options.tun.routeAddress = {"10.0.0.0/8"};
  options.tun.autoRoute = false;
  // The profile's tun has mtu 9000 and enable false. The expected tun keeps mtu, takes enable from
  // the options and adds the merge's own tun keys. profile keeps its extra key x, while
  // store-selected is forced to false.
  const Json raw = j(R"({"tun": {"mtu": 9000, "enable": false}, "profile": {"store-selected": true, "x": 1},
                         "port": 1, "keep-alive-interval": 5})");
  const Json out = mergeRealConfig(raw, input(options));
  QCOMPARE(out["external-controller"], Json("127.0.0.1:9090"));
  QCOMPARE(out["global-ua"], Json("custom-agent"));
  QCOMPARE(out["log-level"], Json("debug"));
  QCOMPARE(out["mode"], Json("direct"));
  QCOMPARE(out["port"], Json(7891));
  QCOMPARE(out["socks-port"], Json(7892));
  QCOMPARE(
      dump(out["tun"]),
      dump(j(R"({"mtu": 9000, "enable": true, "device": "Velmora", "dns-hijack": ["any:53"], "stack": "mixed",
                      "route-address": [], "auto-route": true})")));
  QCOMPARE(dump(out["profile"]), dump(j(R"({"store-selected": false, "x": 1})")));
  // Keys the profile had keep their place.
  QCOMPARE(keysOf(out)[0], std::string("tun"));
  QCOMPARE(keysOf(out)[2], std::string("port"));
}

void TestMerge::hosts_data() {
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("expected");  // JSON
  // A value that separates several names with commas or semicolons becomes a list, trimmed, with
  // empty pieces dropped: "a; b ;c" gives three names. A single name, even with separators around
  // it, stays one text exactly as written.
  QTest::newRow("comma and blank") << "1.1.1.1, 8.8.8.8"
                                   << R"(["1.1.1.1","8.8.8.8"])";
  QTest::newRow("single address") << "1.1.1.1"
                                  << R"("1.1.1.1")";
  QTest::newRow("two commas") << "a,,b"
                              << R"(["a","b"])";
  QTest::newRow("semicolons and blanks") << "a; b ;c"
                                         << R"(["a","b","c"])";
  QTest::newRow("separators around one name stay whole") << " name; "
                                                         << R"(" name; ")";
  QTest::newRow("empty") << ""
                         << R"("")";
}

void TestMerge::hosts() {
  QFETCH(QString, value);
  QFETCH(QString, expected);
  ClashConfig options;
  options.hosts.set("example.test", value.toStdString());
  // The profile already maps example.test. The option replaces that value in place, leaves
  // kept.test alone, and keeps the original key order.
  const Json out =
      mergeRealConfig(j(R"({"hosts": {"kept.test": "127.0.0.2", "example.test": "old"}})"), input(options));
  QCOMPARE(dump(out["hosts"]["example.test"]), expected);
  QCOMPARE(out["hosts"]["kept.test"], Json("127.0.0.2"));
  QCOMPARE(keysOf(out["hosts"]), (std::vector<std::string>{"kept.test", "example.test"}));
}

void TestMerge::dns_data() {
  QTest::addColumn<QString>("profile");  // the profile's "dns" (JSON), or empty for none
  QTest::addColumn<bool>("overrideDns");
  QTest::addColumn<bool>("appendSystemDns");
  QTest::addColumn<QString>("userNameservers");  // JSON list
  QTest::addColumn<QString>("expectNameservers");
  QTest::addColumn<bool>("expectUserDns");  // the rest of "dns" is the user's

  const char* own = R"({"enable": true, "nameserver": ["10.0.0.1"], "ipv6": true})";
  QTest::newRow("no profile DNS") << "" << false << false << R"(["u1"])"
                                  << R"(["u1","system://"])" << true;
  QTest::newRow("no profile DNS, user has system") << "" << false << false << R"(["system://"])"
                                                   << R"(["system://","system://"])" << true;
  QTest::newRow("profile DNS off") << R"({"enable": false, "nameserver": ["10.0.0.1"]})" << false << false
                                   << R"(["u1"])"
                                   << R"(["u1","system://"])" << true;
  QTest::newRow("profile DNS kept") << own << false << false << R"(["u1"])"
                                    << R"(["10.0.0.1"])" << false;
  QTest::newRow("profile DNS kept, system appended once") << own << false << true << R"(["u1"])"
                                                          << R"(["10.0.0.1","system://"])" << false;
  QTest::newRow("override replaces profile DNS") << own << true << false << R"(["u1"])"
                                                 << R"(["u1"])" << true;
  QTest::newRow("override, system appended") << own << true << true << R"(["u1"])"
                                             << R"(["u1","system://"])" << true;
  QTest::newRow("no profile DNS and append: once only") << "" << false << true << R"(["u1"])"
                                                        << R"(["u1","system://"])" << true;
}

void TestMerge::dns() {
  QFETCH(QString, profile);
  QFETCH(bool, overrideDns);
  QFETCH(bool, appendSystemDns);
  QFETCH(QString, userNameservers);
  QFETCH(QString, expectNameservers);
  QFETCH(bool, expectUserDns);
  ClashConfig options;
  options.dns.nameserver = j(userNameservers.toUtf8().constData()).get<std::vector<std::string>>();
  options.dns.nameserverPolicy = {};
  options.dns.nameserverPolicy.set("+.example.test", "1.1.1.1;8.8.8.8");
  options.dns.nameserverPolicy.set("one.test", "9.9.9.9");
  Json raw = Json::object();
  if (!profile.isEmpty()) raw["dns"] = j(profile.toUtf8().constData());
  const Json out = mergeRealConfig(raw, input(options, {}, overrideDns, appendSystemDns));
  QCOMPARE(dump(out["dns"]["nameserver"]), expectNameservers);
  if (expectUserDns) {
    QCOMPARE(out["dns"]["enhanced-mode"], Json("fake-ip"));
    QCOMPARE(dump(out["dns"]["nameserver-policy"]),
             QStringLiteral(R"({"+.example.test":["1.1.1.1","8.8.8.8"],"one.test":"9.9.9.9"})"));
  } else {
    // The kept profile DNS keeps its own keys, such as ipv6, and receives none of the user's
    // policy.
    QCOMPARE(out["dns"]["ipv6"], Json(true));
    QVERIFY(!out["dns"].contains("nameserver-policy"));
  }
}

void TestMerge::matchRewrite_data() {
  QTest::addColumn<QString>("added");    // JSON list
  QTest::addColumn<QString>("profile");  // JSON list
  QTest::addColumn<QString>("expected");
  // Added rules go before the profile's rules. An added rule whose third field is MATCH in any
  // letter case gets the target of the profile's last MATCH rule that has a non-empty target. Here
  // "MATCH,First … MATCH,Last" rewrites "DOMAIN,example.com,match" to "…,Last". The profile's own
  // rules are never rewritten.
  QTest::newRow("added rules come first")
      << R"(["DOMAIN,a.test,DIRECT"])"
      << R"(["DOMAIN,b.test,Proxy","MATCH,Proxy"])"
      << R"(["DOMAIN,a.test,DIRECT","DOMAIN,b.test,Proxy","MATCH,Proxy"])";
  QTest::newRow("match in any case takes the last MATCH target")
      << R"(["DOMAIN,example.com,match","IP-CIDR,10.0.0.0/8,MATCH,no-resolve","DOMAIN,x.test,REJECT"])"
      << R"(["MATCH,First","DOMAIN,c.test,DIRECT","MATCH,Last"])"
      << R"(["DOMAIN,example.com,Last","IP-CIDR,10.0.0.0/8,Last,no-resolve","DOMAIN,x.test,REJECT","MATCH,First","DOMAIN,c.test,DIRECT","MATCH,Last"])";
  // "MATCH," has an empty target, so the earlier "MATCH,Keep" supplies the target.
  QTest::newRow("MATCH with an empty target is skipped")
      << R"(["DOMAIN,example.com,MATCH"])"
      << R"(["MATCH,Keep","MATCH,"])"
      << R"(["DOMAIN,example.com,Keep","MATCH,Keep","MATCH,"])";
  QTest::newRow("without a profile MATCH it stays as written")
      << R"(["DOMAIN,example.com,Match"])"
      << R"(["DOMAIN,b.test,DIRECT"])"
      << R"(["DOMAIN,example.com,Match","DOMAIN,b.test,DIRECT"])";
  QTest::newRow("no added rules") << "[]"
                                  << R"(["MATCH,DIRECT"])"
                                  << R"(["MATCH,DIRECT"])";
  // With no rules key in the profile, the output still ends with an empty rules list.
  QTest::newRow("no rules at all") << "[]"
                                   << "null"
                                   << "[]";
}

void TestMerge::matchRewrite() {
  QFETCH(QString, added);
  QFETCH(QString, profile);
  QFETCH(QString, expected);
  const auto addedRules = j(added.toUtf8().constData()).get<std::vector<std::string>>();
  Json raw = j(R"({"proxies": []})");
  const Json profileRules = j(profile.toUtf8().constData());
  // A JSON null row leaves the rules key out of the profile entirely.
  if (!profileRules.is_null()) raw["rules"] = profileRules;
  const Json out = mergeRealConfig(raw, input({}, addedRules));
  QCOMPARE(dump(out["rules"]), expected);
  QCOMPARE(keysOf(out).back(), std::string("rules"));
}

void TestMerge::providers() {
  const Json raw = j(R"({
    "proxy-providers": {
      "web": {"type": "http", "url": "abc", "path": "/etc/evil"},
      "local": {"type": "file", "path": "./mine.yaml"},
      "nourl": {"type": "http", "path": "keep"}
    },
    "rule-providers": {"r": {"type": "http", "url": "abc", "behavior": "domain"}}
  })");
  const Json out = mergeRealConfig(raw, input());
  // An http provider with a url has its path replaced, whatever it was, by one under profilesDir:
  // providers, the profile id, then proxies or rules by kind. The last part is the same for the
  // same url "abc" in both maps. File providers and http ones without a url keep their path.
  QCOMPARE(out["proxy-providers"]["web"]["path"],
           Json("/data/profiles/providers/1700000000000/proxies/900150983cd24fb0d6963f7d28e17f72"));
  QCOMPARE(out["proxy-providers"]["local"]["path"], Json("./mine.yaml"));
  QCOMPARE(out["proxy-providers"]["nourl"]["path"], Json("keep"));
  QCOMPARE(out["rule-providers"]["r"]["path"],
           Json("/data/profiles/providers/1700000000000/rules/900150983cd24fb0d6963f7d28e17f72"));
}

void TestMerge::snifferPortsBecomeTexts() {
  const Json raw = j(R"({"sniffer": {"enable": true, "sniff": {"TLS": {"ports": [443, "8000-9000"]},
                                                              "HTTP": {"ports": [80, 8080.0], "override": true},
                                                              "QUIC": {}}}})");
  const Json out = mergeRealConfig(raw, input());
  // Numeric ports become texts as written: 8080.0 stays "8080.0". A sniff entry without ports is
  // left as it is.
  QCOMPARE(
      dump(out["sniffer"]["sniff"]),
      QStringLiteral(
          R"({"TLS":{"ports":["443","8000-9000"]},"HTTP":{"ports":["80","8080.0"],"override":true},"QUIC":{}})"));
  // The YAML writer then quotes each port, so the engine reads it as text.
  QVERIFY(velmora::Yaml::encode(out).find("- \"443\"\n") != std::string::npos);
}

void TestMerge::malformedProfile_data() {
  QTest::addColumn<QString>("raw");
  QTest::addColumn<QString>("added");
  QTest::addColumn<QString>("error");
  // Each message names the offending key, joining nested keys with "→", so that the user can find
  // the problem in the profile.
  QTest::newRow("providers not a map") << R"({"proxy-providers": ["a"]})"
                                       << "[]"
                                       << "\"proxy-providers\" is not a map";
  QTest::newRow("provider not a map") << R"({"proxy-providers": {"p": 3}})"
                                      << "[]"
                                      << "\"proxy-providers\" → \"p\" is not a map";
  QTest::newRow("url not a text") << R"({"rule-providers": {"p": {"type": "http", "url": 5}}})"
                                  << "[]"
                                  << "the url of \"rule-providers\" → \"p\" is not a text";
  QTest::newRow("rules not a list") << R"({"rules": "MATCH,DIRECT"})"
                                    << "[]"
                                    << "\"rules\" is not a list";
  QTest::newRow("rule not a text") << R"({"rules": [1]})"
                                   << "[]"
                                   << "\"rules\" holds a value that is not a text";
  QTest::newRow("tun not a map") << R"({"tun": "yes"})"
                                 << "[]"
                                 << "\"tun\" is not a map";
  QTest::newRow("dns not a map") << R"({"dns": []})"
                                 << "[]"
                                 << "\"dns\" is not a map";
  QTest::newRow("hosts not a map") << R"({"hosts": ["a"]})"
                                   << "[]"
                                   << "\"hosts\" is not a map";
  QTest::newRow("profile not a map") << R"({"profile": "x"})"
                                     << "[]"
                                     << "\"profile\" is not a map";
  QTest::newRow("sniff not a map") << R"({"sniffer": {"sniff": [1]}})"
                                   << "[]"
                                   << "\"sniffer\" → \"sniff\" is not a map";
  QTest::newRow("profile not a map at all") << R"([1, 2])"
                                            << "[]"
                                            << "the profile is not a map";
  // An added rule with only one field is refused, and the message quotes the rule.
  QTest::newRow("added rule of one item") << R"({})"
                                          << R"(["MATCH"])"
                                          << "added rule \"MATCH\"";
}

void TestMerge::malformedProfile() {
  QFETCH(QString, raw);
  QFETCH(QString, added);
  QFETCH(QString, error);
  try {
    mergeRealConfig(j(raw.toUtf8().constData()),
                    input({}, j(added.toUtf8().constData()).get<std::vector<std::string>>()));
    QFAIL("no error");
  } catch (const BuildError& e) {
    // Only the start of the message is checked, so detail after it may change freely.
    QVERIFY2(QString::fromUtf8(e.what()).startsWith(error), e.what());
  }
}

void TestMerge::setupState() {
  Config config;
  config.rules = {Rule{"g1", "DOMAIN,g1.test,DIRECT"}, Rule{"g2", "DOMAIN,g2.test,DIRECT"},
                  Rule{"g3", "DOMAIN,g3.test,DIRECT"}};
  config.scripts = {Script{"s1", "one", "const main = c => c;"}};
  config.overrideDns = true;
  config.patchClashConfig.dns.ipv6 = true;
  Profile p = Profile::normal(std::string("p"));
  p.id = "1700000000000";
  p.lastUpdateDate = DateTime::fromUtcMicros(1'700'000'000'123'456);
  p.overwrite.type = OverwriteType::script;
  p.overwrite.scriptOverwrite.scriptId = "s1";
  p.overwrite.standardOverwrite.addedRules = {Rule{"own", "DOMAIN,own.test,REJECT"}};
  p.overwrite.standardOverwrite.disabledRuleIds = {"g2"};
  config.profiles = {p};

  // For an id that matches no profile, the state falls back to defaults: standard overwrite, every
  // global rule added, and no script or update date. overrideDns and the dns patch are still read
  // from the config.
  const SetupState unknown = getSetupState(config, "42");
  QCOMPARE(unknown.profileId, std::string("42"));
  QVERIFY(!unknown.profileLastUpdateDate);
  QCOMPARE(unknown.overwriteType, OverwriteType::standard);
  QCOMPARE(unknown.addedRules, config.rules);
  QVERIFY(!unknown.scriptContent);
  QVERIFY(unknown.overrideDns);
  QCOMPARE(unknown.dns, config.patchClashConfig.dns);

  const SetupState known = getSetupState(config, p.id);
  // The stored microseconds are cut to milliseconds: 1'700'000'000'123'456 becomes
  // 1'700'000'000'123.
  QCOMPARE(known.profileLastUpdateDate, std::optional<std::int64_t>(1'700'000'000'123));
  QCOMPARE(known.overwriteType, OverwriteType::script);
  QCOMPARE(known.scriptContent, std::optional<std::string>("const main = c => c;"));
  // The profile's own added rules come first, then the global rules minus the disabled ones: g2 is
  // dropped, leaving g1 and g3.
  const std::vector<Rule> expected = {Rule{"own", "DOMAIN,own.test,REJECT"}, config.rules[0],
                                      config.rules[2]};
  QCOMPARE(known.addedRules, expected);

  QCOMPARE(getSetupState(config, "").profileId, std::string());
}

void TestMerge::scriptOverrideTakesNoAddedRules() {
  Config config;
  SetupState state;
  state.profileId = std::string(1, '1');
  state.overwriteType = OverwriteType::script;
  state.addedRules = {Rule{"a", "DOMAIN,a.test,DIRECT"}};
  // A script overwrite passes no added rules to the merge. A standard one passes their texts,
  // without the ids.
  QVERIFY(mergeInputFor(config, {}, state, {}).addedRules.empty());
  state.overwriteType = OverwriteType::standard;
  QCOMPARE(mergeInputFor(config, {}, state, {}).addedRules, std::vector<std::string>{"DOMAIN,a.test,DIRECT"});
}

void TestMerge::ruleListRenamed() {
  // The "rule" key is renamed to "rules" and moved to the end. When it is absent, rules is set to
  // null.
  QCOMPARE(dump(renameRuleList(j(R"({"rule": ["MATCH,DIRECT"], "mode": "rule"})"))),
           QStringLiteral(R"({"mode":"rule","rules":["MATCH,DIRECT"]})"));
  QCOMPARE(dump(renameRuleList(j(R"({"mode": "rule"})"))), QStringLiteral(R"({"mode":"rule","rules":null})"));
}

// A whole profile through the merge and the writer, against the reviewed text on disk.
// VELMORA_WRITE_GOLDEN=1 rewrites the file for a deliberate change.
void TestMerge::goldenConfigFile() {
  // VELMORA_SOURCE_DIR must point at the source tree; otherwise the profile fails to open and the
  // test fails at the next check.
  const QString dir = qEnvironmentVariable("VELMORA_SOURCE_DIR") + "/tests/builder/data/";
  QFile in(dir + "profile.json");
  QVERIFY(in.open(QIODevice::ReadOnly));
  ClashConfig options;
  // dual.test becomes a list and single.test stays a text, so the golden file covers both hosts
  // forms. The added rules include one that ends in MATCH, so the golden file also covers the
  // target rewrite.
  options.hosts.set("dual.test", "10.0.0.2, 10.0.0.3");
  options.hosts.set("single.test", "10.0.0.4");
  options.geoXUrl = GeoXUrl{"http://127.0.0.1/geoip.metadb", "http://127.0.0.1/asn.mmdb",
                            "http://127.0.0.1/geoip.dat", "http://127.0.0.1/geosite.dat"};
  const Json out = mergeRealConfig(
      Json::parse(in.readAll().toStdString()),
      input(options, {"DOMAIN,own.test,MATCH", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"}, false, true));
  const QByteArray text = QByteArray::fromStdString(velmora::Yaml::encode(out));
  QFile golden(dir + "config.yaml");
  // Write mode overwrites the golden file and returns without comparing, so that run passes
  // whatever the output.
  if (qEnvironmentVariableIntValue("VELMORA_WRITE_GOLDEN") == 1) {
    QVERIFY(golden.open(QIODevice::WriteOnly));
    golden.write(text);
    return;
  }
  QVERIFY(golden.open(QIODevice::ReadOnly));
  // The two files are compared as text, so a failure prints both versions.
  QCOMPARE(QString::fromUtf8(text), QString::fromUtf8(golden.readAll()));
}

// Runs without a GUI application object, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestMerge)
#include "tst_builder_merge.moc"
