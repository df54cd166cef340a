// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include <QTest>

// Applying a profile end to end: the real stand-in engine as a child process over the
// loopback link, a temporary data folder, "config.yaml" written and loaded.

#include <yaml-cpp/yaml.h>

#include "../support/engine_support.h"
#include "builder/builder.h"
#include "builder/yaml.h"
#include "models/packed_names.h"

using namespace velmora::builder;
using namespace velmora::core;
using namespace std::chrono_literals;
using enginetest::await;
using enginetest::failureOf;
using enginetest::readFile;

namespace {

// Used both to locate the profile file through AppPath and as the id of the profile in makeConfig.
const char* kProfileId = "1700000000000";

// mode, external-ui, mixed-port and the sniffer ports all appear in the written file in changed
// form; the two proxies let the selection of b show up in what the engine receives.
const char* kProfileYaml =
    "mixed-port: 1234\n"
    "mode: global\n"
    "external-ui: ui\n"
    "proxies:\n"
    "  - {name: a, type: http, server: 127.0.0.1, port: 1081}\n"
    "  - {name: b, type: http, server: 127.0.0.1, port: 1082}\n"
    "proxy-groups:\n"
    "  - {name: G, type: select, proxies: [a, b]}\n"
    "sniffer:\n"
    "  sniff:\n"
    "    TLS: {ports: [443, 8443]}\n"
    "rules:\n"
    "  - DOMAIN,example.test,G\n"
    "  - MATCH,G\n";

// One engine run with its data folder, scenario and record of received lines.
class Fixture {
  enginetest::EngineHome m_run;  // first: the link and controller below point into it

 public:
  // The scenario is handed to EngineHome; engineRejectionIsReturned passes one that scripts the
  // engine's reply to setupConfig.
  explicit Fixture(const Json& scenario = Json::object())
      : m_run(scenario, enginetest::engineOptions(20s, 60s)) {}

  // preload must return empty text, meaning no error, before init is tried; any failure returns
  // false so the caller's QVERIFY fails.
  bool start() {
    if (!await(service->preload()).isEmpty()) return false;
    return await(service->init(InitParams{home().toStdString(), 10}));
  }

  // QVERIFY returns only from this void helper, so the failure is recorded but the calling test
  // keeps going.
  static void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(enginetest::writeFile(path, bytes));
  }
  // The profile path from AppPath is dereferenced without a check.
  void writeProfile(const QByteArray& yaml) { write(*AppPath::instance().getProfilePath(kProfileId), yaml); }

  // Requests the engine received for a method, with "data" decoded.
  std::vector<Json> received(const std::string& method) const {
    std::vector<Json> out;
    for (Json& j : m_run.files.requests(method)) {
      // The text is parsed with exceptions off, so malformed text becomes a discarded value
      // instead of throwing; data that is not text is kept as it is.
      if (j["data"].is_string()) j["data"] = Json::parse(j["data"].get<std::string>(), nullptr, false);
      out.push_back(j["data"]);
    }
    return out;
  }

  BuildEnv env() const {
    BuildEnv e = BuildEnv::current(QStringLiteral("1.2.3"));
    // Raised above the 10 s default so a slow machine does not cut the script short.
    e.scriptLimits.timeLimit = 20s;
    return e;
  }
  QString home() const { return m_run.home.path(); }

  // Owned by m_run and valid for the Fixture's lifetime.
  CoreService* const service = m_run.service.get();
  CoreController* const controller = m_run.controller.get();
};

// 60 proxies and 30 groups of 30 members: the engine's reply is long enough to be read with
// the member lists packed.
QByteArray manyGroupsYaml() {
  // 60 proxies p0..p59 on ports 20000+i; group g lists p(g)..p(g+29), so G0 holds p0..p29 and G29
  // holds p29..p58. The 20 DOMAIN rules plus MATCH,G0 make 21 rules.
  QByteArray out = "proxies:\n";
  for (int i = 0; i < 60; ++i)
    out += "  - {name: \"p" + QByteArray::number(i) +
           "\", type: http, server: 127.0.0.1, port: " + QByteArray::number(20000 + i) + "}\n";
  out += "proxy-groups:\n";
  for (int g = 0; g < 30; ++g) {
    out += "  - name: \"G" + QByteArray::number(g) + "\"\n    type: select\n    proxies:\n";
    for (int k = 0; k < 30; ++k) out += "      - \"p" + QByteArray::number((g + k) % 60) + "\"\n";
  }
  out += "rules:\n";
  for (int r = 0; r < 20; ++r)
    out += "  - DOMAIN,r" + QByteArray::number(r) + ".test,G" + QByteArray::number(r) + "\n";
  return out + "  - MATCH,G0\n";
}

Config makeConfig() {
  Config config;
  Profile p = Profile::normal(std::string("work"));
  p.id = kProfileId;
  // G is set to b, so b must reach the engine in selected-map.
  p.selectedMap.set("G", "b");
  // The target "match" is resolved to the group the profile's MATCH rule sends to: G for
  // kProfileYaml, G0 for manyGroupsYaml.
  p.overwrite.standardOverwrite.addedRules = {Rule{"own", "DOMAIN,own.test,match"}};
  config.profiles = {p};
  config.currentProfileId = kProfileId;
  config.rules = {Rule{"g1", "DOMAIN,global.test,DIRECT"}};
  config.appSetting.testUrl = "http://127.0.0.1:9/generate_204";
  // 17890 must replace the profile's own mixed-port.
  config.patchClashConfig.mixedPort = 17890;
  config.scripts = {Script{
      "s1", "adds", "const main = (c) => ({ ...c, rules: ['DOMAIN,script.test,DIRECT', ...c.rules] });"}};
  return config;
}

}  // namespace

class TestSetup : public QObject {
  Q_OBJECT

 private slots:
  void appliesProfileAndSendsSelection();
  void scriptOverride();
  void packedListsWrittenAsLists_data();
  void packedListsWrittenAsLists();
  void emptyProfileIdAsksNothing();
  void failuresLeaveTheFileAndTheEngineAlone_data();
  void failuresLeaveTheFileAndTheEngineAlone();
  void engineRejectionIsReturned();
  void previewNotifiesAndGivesEmptyMap();
};

void TestSetup::appliesProfileAndSendsSelection() {
  Fixture fx;
  QVERIFY(fx.start());
  fx.writeProfile(kProfileYaml);
  const Config config = makeConfig();
  bool preloaded = false;
  // An empty answer means success; the callback must have been called along the way.
  const QString answer =
      await(setupConfig(*fx.controller, config, config.patchClashConfig, getSetupState(config, kProfileId),
                        fx.env(), [&] { preloaded = true; }));
  QCOMPARE(answer, QString());
  QVERIFY(preloaded);

  const QByteArray written = readFile(fx.home() + "/config.yaml");
  const YAML::Node doc = YAML::Load(written.toStdString());
  QCOMPARE(doc["mixed-port"].as<int>(), 17890);
  // The profile's global mode becomes rule and its external-ui becomes empty.
  QCOMPARE(doc["mode"].as<std::string>(), std::string("rule"));
  QCOMPARE(doc["external-ui"].as<std::string>(), std::string());
  QCOMPARE(doc["profile"]["store-selected"].as<bool>(), false);
  // yaml-cpp tags a quoted scalar "!", so port 443 is written as quoted text rather than as a
  // plain number.
  QCOMPARE(doc["sniffer"]["sniff"]["TLS"]["ports"][0].Tag(), std::string("!"));  // a quoted text
  std::vector<std::string> keys;
  for (const auto& kv : doc) keys.push_back(kv.first.as<std::string>());
  // rules is written as the last key.
  QCOMPARE(keys.back(), std::string("rules"));
  const auto rules = doc["rules"].as<std::vector<std::string>>();
  // Added rules come first, then the global rules, then the profile's own.
  const std::vector<std::string> expectedRules = {"DOMAIN,own.test,G", "DOMAIN,global.test,DIRECT",
                                                  "DOMAIN,example.test,G", "MATCH,G"};
  QCOMPARE(rules, expectedRules);

  const auto setups = fx.received("setupConfig");
  QCOMPARE(setups.size(), std::size_t(1));
  // Only the selection and the test URL go to the engine in setupConfig.
  QCOMPARE(
      QString::fromStdString(setups[0].dump()),
      QStringLiteral("{\"selected-map\":{\"G\":\"b\"},\"test-url\":\"http://127.0.0.1:9/generate_204\"}"));
  // The profile is read through the engine exactly once.
  QCOMPARE(fx.received("getConfig").size(), std::size_t(1));
}

void TestSetup::scriptOverride() {
  Fixture fx;
  QVERIFY(fx.start());
  fx.writeProfile(kProfileYaml);
  Config config = makeConfig();
  config.profiles[0].overwrite.type = OverwriteType::script;
  config.profiles[0].overwrite.scriptOverwrite.scriptId = "s1";
  const QString answer = await(setupConfig(*fx.controller, config, config.patchClashConfig,
                                           getSetupState(config, kProfileId), fx.env()));
  QCOMPARE(answer, QString());
  const YAML::Node doc = YAML::LoadFile((fx.home() + "/config.yaml").toStdString());
  // The script's rule is there; the added rules are not (a script override takes none).
  const std::vector<std::string> expected = {"DOMAIN,script.test,DIRECT", "DOMAIN,example.test,G", "MATCH,G"};
  QCOMPARE(doc["rules"].as<std::vector<std::string>>(), expected);
  // proxy-providers is present as a map even though the profile has none.
  QVERIFY(doc["proxy-providers"].IsMap());
}

void TestSetup::packedListsWrittenAsLists_data() {
  QTest::addColumn<QString>("script");  // empty: standard override
  QTest::newRow("standard override") << QString();
  QTest::newRow("script override")
      << "const main = (c) => { const g = c['proxy-groups']; g[0].proxies.push('DIRECT');"
         " const n = g.reduce((sum, x) => sum + x.proxies.length, 0);"
         " return { ...c, rules: ['DOMAIN,members-' + n + '.test,DIRECT', ...c.rules] }; };";
}

// The engine's reply brings a large profile's member lists and rules packed; the file gets them
// as the lists they stand for (the added rules first, a MATCH among them sent where the
// profile's MATCH sends), and a script and the preview see lists.
void TestSetup::packedListsWrittenAsLists() {
  QFETCH(QString, script);
  Fixture fx;
  QVERIFY(fx.start());
  fx.writeProfile(manyGroupsYaml());
  Config config = makeConfig();
  if (!script.isEmpty()) {
    config.scripts[0].content = script.toStdString();
    config.profiles[0].overwrite.type = OverwriteType::script;
    config.profiles[0].overwrite.scriptOverwrite.scriptId = "s1";
  }
  const Json raw = await(getProfileConfig(*fx.controller, kProfileId));
  // Confirms the reply really arrived packed, so the rest of the test exercises unpacking.
  QVERIFY(velmora::packed::isPackedNames(raw["proxy-groups"][29]["proxies"]));
  QVERIFY(velmora::packed::isPackedNames(raw["rules"]));
  QCOMPARE(await(setupConfig(*fx.controller, config, config.patchClashConfig,
                             getSetupState(config, kProfileId), fx.env())),
           QString());

  // The empty callback means notices are ignored.
  const Json preview = await(getConfigMap(*fx.controller, config, kProfileId, fx.env(), {}));
  const Json& members = preview["proxy-groups"][0]["proxies"];
  QVERIFY(members.is_array());
  // Group G0 has 30 members, or 31 after the script pushes DIRECT.
  QCOMPARE(members.size(), std::size_t(script.isEmpty() ? 30 : 31));
  QCOMPARE(members[1].get<std::string>(), std::string("p1"));
  QCOMPARE(members.back().get<std::string>(), std::string(script.isEmpty() ? "p29" : "DIRECT"));
  if (!script.isEmpty())
    QCOMPARE(preview["rules"][0].get<std::string>(), std::string("DOMAIN,members-901.test,DIRECT"));
  // Written from the packed lists, the file is the text of the lists, byte for byte.
  const QByteArray written = readFile(fx.home() + "/config.yaml");
  // The written file and the preview are encoded the same way, so they must match byte for byte.
  QCOMPARE(written, QByteArray::fromStdString(velmora::Yaml::encode(preview)));
  const YAML::Node doc = YAML::Load(written.toStdString());
  QCOMPARE(doc["proxy-groups"][29]["proxies"].size(), std::size_t(30));
  std::vector<std::string> rules;
  if (script.isEmpty())
    rules = {"DOMAIN,own.test,G0", "DOMAIN,global.test,DIRECT"};
  else
    rules = {"DOMAIN,members-901.test,DIRECT"};
  for (int r = 0; r < 20; ++r)
    rules.push_back("DOMAIN,r" + std::to_string(r) + ".test,G" + std::to_string(r));
  rules.push_back("MATCH,G0");
  QCOMPARE(doc["rules"].as<std::vector<std::string>>(), rules);
}

void TestSetup::emptyProfileIdAsksNothing() {
  Fixture fx;
  QVERIFY(fx.start());
  const Config config = makeConfig();
  // With an empty id makeRealConfig returns an empty object without asking the engine for a
  // profile.
  const Json none = await(
      makeRealConfig(*fx.controller, config, config.patchClashConfig, getSetupState(config, ""), fx.env()));
  QVERIFY(none == Json::object());
  await(setupConfig(*fx.controller, config, config.patchClashConfig, getSetupState(config, ""), fx.env()));
  // setupConfig still writes "{}" and still sends setupConfig once, but getConfig is never
  // requested.
  QCOMPARE(readFile(fx.home() + "/config.yaml"), QByteArray("{}\n"));
  QCOMPARE(fx.received("getConfig").size(), std::size_t(0));
  QCOMPARE(fx.received("setupConfig").size(), std::size_t(1));
}

void TestSetup::failuresLeaveTheFileAndTheEngineAlone_data() {
  QTest::addColumn<QByteArray>("profile");
  QTest::addColumn<QString>("script");  // empty: standard override
  QTest::addColumn<QString>("error");
  // An empty expected fragment lets any non-empty error pass.
  QTest::newRow("engine cannot parse the profile") << QByteArray("proxies: [unclosed\n") << QString() << "";
  QTest::newRow("script throws") << QByteArray(kProfileYaml) << "function main() { throw new Error('nope'); }"
                                 << "Error: nope";
  QTest::newRow("script returns a list") << QByteArray(kProfileYaml) << "const main = () => [];"
                                         << "TypeError";
  // A list where a map of providers is expected is rejected before anything is written.
  QTest::newRow("providers not a map")
      << QByteArray("proxy-providers: [1]\n") << QString() << "\"proxy-providers\" is not a map";
}

void TestSetup::failuresLeaveTheFileAndTheEngineAlone() {
  QFETCH(QByteArray, profile);
  QFETCH(QString, script);
  QFETCH(QString, error);
  Fixture fx;
  QVERIFY(fx.start());
  fx.writeProfile(profile);
  // The earlier contents must survive each failure unchanged.
  Fixture::write(fx.home() + "/config.yaml", "previous: 1\n");
  Config config = makeConfig();
  if (!script.isEmpty()) {
    config.scripts[0].content = script.toStdString();
    config.profiles[0].overwrite.type = OverwriteType::script;
    config.profiles[0].overwrite.scriptOverwrite.scriptId = "s1";
  }
  // The fallback text makes a success distinguishable from a failure with an empty message.
  const QString text = failureOf(setupConfig(*fx.controller, config, config.patchClashConfig,
                                             getSetupState(config, kProfileId), fx.env()),
                                 QStringLiteral("(no error)"));
  QVERIFY2(text != "(no error)" && !text.isEmpty() && text.contains(error), qPrintable(text));
  QCOMPARE(readFile(fx.home() + "/config.yaml"), QByteArray("previous: 1\n"));
  // No setupConfig request reaches the engine when building fails.
  QCOMPARE(fx.received("setupConfig").size(), std::size_t(0));
}

void TestSetup::engineRejectionIsReturned() {
  // The scenario makes the engine answer setupConfig with this text, which setupConfig must return
  // as it is.
  Fixture fx(Json{{"methods", {{"setupConfig", {{"reply", "engine says no"}}}}}});
  QVERIFY(fx.start());
  fx.writeProfile(kProfileYaml);
  const Config config = makeConfig();
  QCOMPARE(await(setupConfig(*fx.controller, config, config.patchClashConfig,
                             getSetupState(config, kProfileId), fx.env())),
           QStringLiteral("engine says no"));
}

void TestSetup::previewNotifiesAndGivesEmptyMap() {
  Fixture fx;
  QVERIFY(fx.start());
  fx.writeProfile(kProfileYaml);
  Config config = makeConfig();
  QStringList notices;
  const Json preview = await(
      getConfigMap(*fx.controller, config, kProfileId, fx.env(), [&](const QString& t) { notices << t; }));
  QVERIFY(notices.isEmpty());
  // The patched mixed-port is applied in the preview as well.
  QVERIFY(preview["mixed-port"] == Json(17890));
  QVERIFY(!QFile::exists(fx.home() + "/config.yaml"));  // the preview writes nothing

  // A broken script makes the preview an empty object with exactly one notice, rather than a
  // failed call.
  config.scripts[0].content = "function main( {";
  config.profiles[0].overwrite.type = OverwriteType::script;
  config.profiles[0].overwrite.scriptOverwrite.scriptId = "s1";
  const Json failed = await(
      getConfigMap(*fx.controller, config, kProfileId, fx.env(), [&](const QString& t) { notices << t; }));
  QVERIFY(failed == Json::object());
  QCOMPARE(notices.size(), 1);
  QVERIFY2(notices[0].contains("SyntaxError"), qPrintable(notices[0]));
}

QTEST_GUILESS_MAIN(TestSetup)
#include "tst_builder_setup.moc"
