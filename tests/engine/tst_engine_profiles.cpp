// Profile handling of the stand-in engine: validation, the parsed form, set-up with the
// selected map, the proxy table, selections, delay tests, providers and file deletion.

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include "../support/closed_port.h"
#include "engine_client.h"

namespace {

// Three proxies, an inline provider and an http one, four groups of four kinds, and two rules.
// Main lists Auto first, and in the changeProxy rows that leave Main alone its "now" stays Auto.
const QByteArray kProfile = R"(mixed-port: 0
proxies:
  - {name: A, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}
  - {name: B, type: trojan, server: 127.0.0.1, port: 2, password: x}
  - {name: Far, type: vmess, server: example.org, port: 443, uuid: u}
proxy-providers:
  pool:
    type: inline
    payload:
      - {name: P1, type: http, server: 127.0.0.1, port: 3}
  remote:
    type: http
    url: https://example.org/sub
    path: ./providers/remote.yaml
proxy-groups:
  - {name: Main, type: select, proxies: [Auto, A, B, Far, DIRECT]}
  - {name: Auto, type: url-test, proxies: [A, B], url: "http://127.0.0.1:9/t"}
  - {name: Balance, type: load-balance, proxies: [A, B], hidden: true, icon: "https://127.0.0.1/i.png"}
  - {name: Pool, type: fallback, use: [pool]}
rules:
  - DOMAIN,blocked.test,REJECT
  - MATCH,Main
)";

// Creates the parent folders, then truncates. It returns false only when the file cannot be opened
// for writing.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(bytes);
  return true;
}

// Many engine calls take their data as JSON text, so objects are sent as their compact dump.
std::string paramText(const json& obj) {
  return obj.dump();
}

// Some replies carry JSON inside a text value; this parses that text a second time.
json parsedText(const json& reply) {
  return json::parse(reply["data"].get<std::string>());
}

}  // namespace

#include "tst_engine_profiles.h"

void EngineProfilesTest::validateConfig_data() {
  QTest::addColumn<QByteArray>("yaml");
  // The error column is matched as a substring of the engine's reply text.
  QTest::addColumn<QString>("error");  // "" = valid; else a part of the message
  QTest::newRow("full profile") << kProfile << "";
  QTest::newRow("empty document") << QByteArray("") << "";
  QTest::newRow("only options") << QByteArray("mixed-port: 7890\nmode: global\n") << "";
  QTest::newRow("scalar document") << QByteArray("just text\n") << "not a mapping";
  QTest::newRow("list document") << QByteArray("- a\n- b\n") << "not a mapping";
  QTest::newRow("broken YAML") << QByteArray("proxies: [a, b\n") << "yaml";
  QTest::newRow("proxy without type")
      << QByteArray("proxies:\n  - {name: A, server: 127.0.0.1}\n") << "missing \"type\"";
  QTest::newRow("proxy without name") << QByteArray("proxies:\n  - {type: ss}\n") << "missing \"name\"";
  QTest::newRow("proxies not a list") << QByteArray("proxies: {a: 1}\n") << "\"proxies\" is not a list";
  QTest::newRow("duplicate name") << QByteArray(
                                         "proxies:\n  - {name: A, type: ss}\n  - {name: A, type: ss}\n")
                                  << "duplicate name";
  QTest::newRow("reserved name") << QByteArray("proxies:\n  - {name: DIRECT, type: ss}\n") << "reserved";
  QTest::newRow("unknown member") << QByteArray(
                                         "proxy-groups:\n  - {name: G, type: select, proxies: [Nope]}\n")
                                  << "member \"Nope\" not found";
  QTest::newRow("engine type text")
      << QByteArray("proxy-groups:\n  - {name: G, type: Selector, proxies: [DIRECT]}\n") << "unknown type";
  QTest::newRow("group without members")
      << QByteArray("proxy-groups:\n  - {name: G, type: select}\n") << "missing \"proxies\" or \"use\"";
  QTest::newRow("group loop") << QByteArray(
                                     "proxy-groups:\n  - {name: G, type: select, proxies: [H]}\n"
                                     "  - {name: H, type: select, proxies: [G]}\n")
                              << "loop detected";
  QTest::newRow("unknown provider") << QByteArray("proxy-groups:\n  - {name: G, type: select, use: [nope]}\n")
                                    << "proxy provider \"nope\" not found";
  QTest::newRow("rule target missing")
      << QByteArray("rules:\n  - DOMAIN,a.test,Ghost\n") << "target \"Ghost\" not found";
  QTest::newRow("rule not text") << QByteArray("rules:\n  - {a: 1}\n") << "not a text";
  // Merge keys resolve before validation, so A gets its type from the anchor and the profile is
  // valid.
  QTest::newRow("merge keys")
      << QByteArray(
             "base: &b {type: ss, server: 127.0.0.1}\nproxies:\n  - {<<: *b, name: A}\n"
             "proxy-groups:\n  - {name: G, type: select, proxies: [A]}\n")
      << "";
  QTest::newRow("bad mixed-port") << QByteArray("mixed-port: abc\n") << "mixed-port";
}

void EngineProfilesTest::validateConfig() {
  QFETCH(QByteArray, yaml);
  QFETCH(QString, error);
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  // Each row writes its YAML under the home folder and validates it on a fresh engine.
  const QString path = QDir(c.homeDir()).filePath(QStringLiteral("temp/validate1.yaml"));
  QVERIFY(writeFile(path, yaml));
  const json reply = c.call("validateConfig", path.toStdString());
  QVERIFY(reply["data"].is_string());
  const QString text = QString::fromStdString(reply["data"].get<std::string>());
  if (error.isEmpty())
    QCOMPARE(text, QString());
  else
    QVERIFY2(text.contains(error), qPrintable(text));
  QVERIFY(QFile::exists(path));  // the application removes its own scratch file
}

void EngineProfilesTest::validateSampleProfile() {
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  const QString sample = QStringLiteral(TESSARIC_SAMPLES_DIR "/sample-profile.yaml");
  QVERIFY(QFile::exists(sample));
  // The shipped sample must validate with an empty text, while a path that does not exist gives a
  // non-empty one.
  JSON_COMPARE(c.call("validateConfig", sample.toStdString())["data"], json(""));
  const json missing = c.call("validateConfig", c.tempPath(QStringLiteral("absent.yaml")).toStdString());
  QVERIFY(!missing["data"].get<std::string>().empty());
}

void EngineProfilesTest::getConfig() {
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  const QString path = QDir(c.homeDir()).filePath(QStringLiteral("profiles/17.yaml"));
  QVERIFY(writeFile(path,
                    "port: 7890\nname: \"443\"\nquoted: '12'\nflag: true\nnothing: ~\nratio: 1.5\n"
                    "hex: 0x1F\nrules:\n  - MATCH,DIRECT\ntail: [x, 2]\n"));
  // getConfig turns the YAML into JSON. Quoted scalars stay text, 0x1F becomes 31, ~ becomes null,
  // and the rules key comes back as "rule".
  const json reply = c.call("getConfig", path.toStdString());
  JSON_COMPARE(reply["code"], json(0));
  const json expected = json::parse(R"({"port":7890,"name":"443","quoted":"12","flag":true,"nothing":null,
        "ratio":1.5,"hex":31,"rule":["MATCH,DIRECT"],"tail":["x",2]})");
  QCOMPARE(reply["data"].dump(), expected.dump());  // same keys, same order, same types
}

void EngineProfilesTest::getConfigMergeKeys() {
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  const QString path = QDir(c.homeDir()).filePath(QStringLiteral("profiles/18.yaml"));
  // A's merged keys come before its own name; B keeps its own keys first and its own port 2, since
  // the merged port 1 does not override it.
  QVERIFY(writeFile(path,
                    "base: &b {type: ss, server: 127.0.0.1, port: 1}\nproxies:\n  - {<<: *b, name: A}\n"
                    "  - name: B\n    port: 2\n    <<: *b\n"));
  const json reply = c.call("getConfig", path.toStdString());
  JSON_COMPARE(reply["data"]["proxies"],
               json::parse(R"([{"type":"ss","server":"127.0.0.1","port":1,"name":"A"},
        {"name":"B","port":2,"type":"ss","server":"127.0.0.1"}])"));
}

void EngineProfilesTest::scalarTyping_data() {
  QTest::addColumn<QByteArray>("scalar");
  QTest::addColumn<QByteArray>("expected");  // JSON
  // Plain numbers parse, and hex and octal forms become integers. Forms such as versions, times,
  // underscores, .inf and an oversized integer stay text. True is a boolean, yes is text, and an
  // empty value is null.
  QTest::newRow("integer") << QByteArray("443") << QByteArray("443");
  QTest::newRow("signed") << QByteArray("-5") << QByteArray("-5");
  QTest::newRow("leading zeros") << QByteArray("007") << QByteArray("7");
  QTest::newRow("hex") << QByteArray("0x1F") << QByteArray("31");
  QTest::newRow("octal") << QByteArray("0o17") << QByteArray("15");
  QTest::newRow("real") << QByteArray("1.5") << QByteArray("1.5");
  QTest::newRow("point first") << QByteArray(".5") << QByteArray("0.5");
  // An exponent gives a floating value, so it dumps as 1000.0.
  QTest::newRow("exponent") << QByteArray("1e3") << QByteArray("1000.0");
  QTest::newRow("version text") << QByteArray("1.2.3") << QByteArray("\"1.2.3\"");
  QTest::newRow("time text") << QByteArray("12:30") << QByteArray("\"12:30\"");
  QTest::newRow("underscores") << QByteArray("1_000") << QByteArray("\"1_000\"");
  QTest::newRow("infinity stays text") << QByteArray(".inf") << QByteArray("\".inf\"");
  QTest::newRow("huge integer stays text")
      << QByteArray("99999999999999999999") << QByteArray("\"99999999999999999999\"");
  QTest::newRow("quoted number") << QByteArray("'443'") << QByteArray("\"443\"");
  QTest::newRow("double-quoted true") << QByteArray("\"true\"") << QByteArray("\"true\"");
  QTest::newRow("True") << QByteArray("True") << QByteArray("true");
  QTest::newRow("yes is text") << QByteArray("yes") << QByteArray("\"yes\"");
  QTest::newRow("tilde") << QByteArray("~") << QByteArray("null");
  QTest::newRow("empty") << QByteArray("") << QByteArray("null");
  QTest::newRow("address") << QByteArray("127.0.0.1") << QByteArray("\"127.0.0.1\"");
}

void EngineProfilesTest::scalarTyping() {
  QFETCH(QByteArray, scalar);
  QFETCH(QByteArray, expected);
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  const QString path = QDir(c.homeDir()).filePath(QStringLiteral("profiles/3.yaml"));
  // Each row writes "v: <scalar>", so v is the only key to read back.
  QVERIFY(writeFile(path, "v: " + scalar + "\n"));
  const json reply = c.call("getConfig", path.toStdString());
  JSON_COMPARE(reply["data"]["v"], json::parse(expected.toStdString()));
}

void EngineProfilesTest::getConfigErrors_data() {
  QTest::addColumn<QByteArray>("yaml");
  QTest::addColumn<bool>("create");
  QTest::addColumn<QString>("error");
  QTest::newRow("broken YAML") << QByteArray("a: [1, 2\n") << true << "yaml";
  QTest::newRow("not a mapping") << QByteArray("- 1\n") << true << "not a mapping";
  // This row writes no file, so the engine has to report that it could not open the path.
  QTest::newRow("missing file") << QByteArray() << false << "open";
}

void EngineProfilesTest::getConfigErrors() {
  QFETCH(QByteArray, yaml);
  QFETCH(bool, create);
  QFETCH(QString, error);
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  const QString path = QDir(c.homeDir()).filePath(QStringLiteral("profiles/1.yaml"));
  if (create) QVERIFY(writeFile(path, yaml));
  const json reply = c.call("getConfig", path.toStdString());
  // Every failure gives code -1 together with a text naming the reason.
  JSON_COMPARE(reply["code"], json(-1));
  QVERIFY(reply["data"].is_string());
  QVERIFY2(QString::fromStdString(reply["data"].get<std::string>()).contains(error), reply.dump().c_str());
}

void EngineProfilesTest::setupBuildsProxyTable() {
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  // Main to B is applied. Auto to Nope is ignored because Nope is not a member, Ghost is ignored
  // because it is not a group, and Balance to B is ignored because it is not selectable.
  QCOMPARE(c.setup(kProfile, {{"Main", "B"}, {"Auto", "Nope"}, {"Ghost", "A"}, {"Balance", "B"}}),
           std::string());
  const json table = c.call("getProxies")["data"];
  QVERIFY(table.is_object());
  JSON_COMPARE(table["GLOBAL"]["type"], json("Selector"));
  // GLOBAL lists the groups in profile order, then the profile's proxies, then the provider proxy
  // P1, then DIRECT and REJECT.
  JSON_COMPARE(table["GLOBAL"]["all"],
               json::array({"Main", "Auto", "Balance", "Pool", "A", "B", "Far", "P1", "DIRECT", "REJECT"}));
  JSON_COMPARE(
      table["Main"],
      json::parse(
          R"({"name":"Main","type":"Selector","all":["Auto","A","B","Far","DIRECT"],"now":"B","hidden":false})"));
  JSON_COMPARE(table["Auto"]["type"], json("URLTest"));
  JSON_COMPARE(table["Auto"]["now"], json("A"));  // a selection that is no member is ignored
  JSON_COMPARE(table["Auto"]["testUrl"], json("http://127.0.0.1:9/t"));
  JSON_COMPARE(table["Balance"]["type"], json("LoadBalance"));
  JSON_COMPARE(table["Balance"]["hidden"], json(true));
  JSON_COMPARE(table["GLOBAL"].contains("hidden"), json(false));  // configured groups only
  JSON_COMPARE(table["Balance"]["icon"], json("https://127.0.0.1/i.png"));
  JSON_COMPARE(table["Balance"]["now"], json("A"));  // not selectable: the map does not move it
  JSON_COMPARE(table["Pool"]["type"], json("Fallback"));
  JSON_COMPARE(table["Pool"]["all"], json::array({"P1"}));
  // A plain proxy entry carries only its name and type.
  JSON_COMPARE(table["A"], json::parse(R"({"name":"A","type":"Shadowsocks"})"));
  JSON_COMPARE(table["Far"]["type"], json("Vmess"));
  JSON_COMPARE(table["P1"]["type"], json("Http"));
  JSON_COMPARE(table["DIRECT"]["type"], json("Direct"));
  JSON_COMPARE(table["REJECT"]["type"], json("Reject"));
  QVERIFY(!table.contains("Ghost"));
  JSON_COMPARE(c.call("getIsInit")["data"], json(true));
}

void EngineProfilesTest::setupErrorsKeepPreviousConfig() {
  EngineClient c;
  QVERIFY(c.start());
  // Before initClash there is no home folder to read from.
  const json early = c.call("setupConfig", paramText({{"selected-map", json::object()}, {"test-url", ""}}));
  QVERIFY(!early["data"].get<std::string>().empty());
  QVERIFY(c.init());
  QCOMPARE(c.setup(kProfile), std::string());
  // A failing setup returns a text naming the bad member, and the table from the earlier setup
  // stays in place.
  const std::string error = c.setup("proxy-groups:\n  - {name: G, type: select, proxies: [Nope]}\n");
  QVERIFY(QString::fromStdString(error).contains(QStringLiteral("Nope")));
  QVERIFY(c.call("getProxies")["data"].contains("Main"));
  // Data that is no JSON text of an object is refused with a text.
  QVERIFY(!c.call("setupConfig", json::object({{"selected-map", json::object()}}))["data"]
               .get<std::string>()
               .empty());
}

void EngineProfilesTest::changeProxy_data() {
  // The data is JSON text encoding another JSON text, so the engine receives a string that holds
  // an object; the last row sends the bare object instead.
  QTest::addColumn<QByteArray>("data");  // the request's "data" as JSON
  QTest::addColumn<QString>("error");
  QTest::addColumn<QString>("group");
  QTest::addColumn<QString>("now");
  QTest::newRow("selector") << QByteArray(R"("{\"group-name\":\"Main\",\"proxy-name\":\"Far\"}")") << ""
                            << "Main"
                            << "Far";
  QTest::newRow("GLOBAL") << QByteArray(R"("{\"group-name\":\"GLOBAL\",\"proxy-name\":\"B\"}")") << ""
                          << "GLOBAL"
                          << "B";
  // A url-test group accepts a fixed choice, while load-balance refuses any choice.
  QTest::newRow("url-test fixed") << QByteArray(R"("{\"group-name\":\"Auto\",\"proxy-name\":\"B\"}")") << ""
                                  << "Auto"
                                  << "B";
  QTest::newRow("not a member") << QByteArray(R"("{\"group-name\":\"Auto\",\"proxy-name\":\"Far\"}")")
                                << "is not in group"
                                << "Auto"
                                << "A";
  // An unknown group changes nothing, so the row reads Main, which keeps its first member, Auto.
  QTest::newRow("unknown group") << QByteArray(R"("{\"group-name\":\"Ghost\",\"proxy-name\":\"A\"}")")
                                 << "not found"
                                 << "Main"
                                 << "Auto";
  QTest::newRow("load-balance") << QByteArray(R"("{\"group-name\":\"Balance\",\"proxy-name\":\"B\"}")")
                                << "does not allow"
                                << "Balance"
                                << "A";
  QTest::newRow("object instead of text")
      << QByteArray(R"({"group-name":"Main","proxy-name":"A"})") << "JSON text"
      << "Main"
      << "Auto";
}

void EngineProfilesTest::changeProxy() {
  QFETCH(QByteArray, data);
  QFETCH(QString, error);
  QFETCH(QString, group);
  QFETCH(QString, now);
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  QCOMPARE(c.setup(kProfile), std::string());
  const json reply = c.call("changeProxy", json::parse(data.toStdString()));
  const QString text = QString::fromStdString(reply["data"].get<std::string>());
  if (error.isEmpty())
    QCOMPARE(text, QString());
  else
    QVERIFY2(text.contains(error), qPrintable(text));
  // After each row, reads the named group's "now" to confirm the change, or that nothing moved.
  JSON_COMPARE(c.call("getProxies")["data"][group.toStdString()]["now"], json(now.toStdString()));
}

void EngineProfilesTest::delayTest_data() {
  QTest::addColumn<QString>("proxy");
  QTest::addColumn<QString>("server");  // "open": a listening loopback port; "closed": a refused one
  // Measured means 1 to 4999 ms with a real connection to the target. Failed means -1. Stable
  // means the remote proxy's value is not dialed and repeats exactly.
  QTest::addColumn<QString>("expect");  // "measured", "failed", "stable"
  QTest::newRow("loopback server listening") << "L"
                                             << "open"
                                             << "measured";
  QTest::newRow("loopback server closed") << "L"
                                          << "closed"
                                          << "failed";
  QTest::newRow("group follows its selection") << "G"
                                               << "open"
                                               << "measured";
  QTest::newRow("remote server") << "R"
                                 << "open"
                                 << "stable";
  QTest::newRow("REJECT") << "REJECT"
                          << "open"
                          << "failed";
  QTest::newRow("unknown name") << "Ghost"
                                << "open"
                                << "failed";
  QTest::newRow("DIRECT to a loopback URL") << "DIRECT"
                                            << "open"
                                            << "measured";
}

void EngineProfilesTest::delayTest() {
  QFETCH(QString, proxy);
  QFETCH(QString, server);
  QFETCH(QString, expect);
  QTcpServer target;
  QVERIFY(target.listen(QHostAddress::LocalHost, 0));
  const ClosedPort closed;
  // Open rows aim at the listening target; closed rows aim at the port that ClosedPort provides.
  const quint16 port = server == QLatin1String("open") ? target.serverPort() : closed.port();
  // G lists L first, so with no selection it follows L, and the group row measures L's server.
  const QByteArray yaml =
      "proxies:\n  - {name: L, type: ss, server: 127.0.0.1, port: " + QByteArray::number(port) +
      "}\n  - {name: R, type: ss, server: example.org, port: 443}\n"
      "proxy-groups:\n  - {name: G, type: select, proxies: [L, R]}\n";
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  QCOMPARE(c.setup(yaml), std::string());
  // The test URL points at the same loopback port, so DIRECT reaches the target too.
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/generate_204";
  const json params = {{"proxy-name", proxy.toStdString()}, {"timeout", 5000}, {"test-url", url}};
  const json first = parsedText(c.call("asyncTestDelay", params.dump()));
  JSON_COMPARE(first["name"], json(proxy.toStdString()));
  JSON_COMPARE(first["url"], json(url));
  QVERIFY(first["value"].is_number_integer());
  const int value = first["value"].get<int>();
  if (expect == QLatin1String("measured")) {
    QVERIFY2(value >= 1 && value < 5000, first.dump().c_str());
    // A pending connection on the target shows that the engine really dialed it.
    QVERIFY(QTest::qWaitFor([&] { return target.hasPendingConnections(); }, 30000));
  } else if (expect == QLatin1String("failed")) {
    QCOMPARE(value, -1);
  } else {
    // The remote value falls in 20 to 499, repeats exactly on a second call, and never touches the
    // target.
    QVERIFY(value >= 20 && value < 500);
    JSON_COMPARE(parsedText(c.call("asyncTestDelay", params.dump()))["value"], json(value));
    QVERIFY(!target.hasPendingConnections());
  }
}

void EngineProfilesTest::providers() {
  EngineClient c;
  QVERIFY(c.start());
  QVERIFY(c.init());
  // The cached file of remote is written before setup, so its count of 2 can be read from it.
  QVERIFY(writeFile(QDir(c.homeDir()).filePath(QStringLiteral("providers/remote.yaml")),
                    "proxies:\n  - {name: R1, type: ss, server: 127.0.0.1, port: 5}\n  - {name: R2, type: "
                    "ss, server: 127.0.0.1, port: 6}\n"));
  QCOMPARE(c.setup(kProfile), std::string());
  const json list = parsedText(c.call("getExternalProviders"));
  // Providers are listed in profile order, pool then remote.
  QCOMPARE(list.size(), size_t(2));
  JSON_COMPARE(list[0]["name"], json("pool"));
  JSON_COMPARE(list[0]["vehicle-type"], json("Inline"));
  JSON_COMPARE(list[0]["count"], json(1));
  JSON_COMPARE(list[1]["name"], json("remote"));
  JSON_COMPARE(list[1]["vehicle-type"], json("HTTP"));
  JSON_COMPARE(list[1]["count"], json(2));  // read from the cached file below the home folder
  JSON_COMPARE(list[1]["path"], json("./providers/remote.yaml"));
  // Every entry has exactly these keys in exactly this order.
  for (const auto& p : list) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    QCOMPARE(keys, (std::vector<std::string>{"name", "type", "path", "count", "subscription-info",
                                             "isUpdating", "vehicle-type", "update-at"}));
  }

  // Side-loading replaces the provider's proxies, moves the group members and says "loaded".
  const json side = {{"providerName", "pool"},
                     {"data",
                      "proxies:\n  - {name: S1, type: ss, server: 127.0.0.1, port: 7}\n  - {name: S2, type: "
                      "ss, server: 127.0.0.1, port: 8}\n"}};
  // An empty text means success. The engine also sends a "loaded" event whose payload is the
  // provider name.
  JSON_COMPARE(c.call("sideLoadExternalProvider", side.dump())["data"], json(""));
  QVERIFY(c.waitForEvents(1));
  JSON_COMPARE(c.eventsOfType("loaded").back(), json("pool"));
  JSON_COMPARE(parsedText(c.call("getExternalProvider", "pool"))["count"], json(2));
  JSON_COMPARE(c.call("getProxies")["data"]["Pool"]["all"], json::array({"S1", "S2"}));

  // For an unknown provider, get gives an empty text but update gives an error text.
  JSON_COMPARE(c.call("getExternalProvider", "ghost")["data"], json(""));
  QVERIFY(!c.call("updateExternalProvider", "ghost")["data"].get<std::string>().empty());
  // The subscription lies outside this machine: the engine refuses rather than reach out.
  QVERIFY(!c.call("updateExternalProvider", "remote")["data"].get<std::string>().empty());
  // Updating the inline provider needs no fetch and succeeds.
  JSON_COMPARE(c.call("updateExternalProvider", "pool")["data"], json(""));
  const json bad = {{"providerName", "pool"}, {"data", "proxies: [a, b"}};
  // Broken YAML in a side-load is refused with a text.
  QVERIFY(!c.call("sideLoadExternalProvider", bad.dump())["data"].get<std::string>().empty());
}

void EngineProfilesTest::subscriptionUpdate_data() {
  QTest::addColumn<QString>("path");  // %H home, %T temporary folder outside home
  QTest::addColumn<int>("status");    // what the loopback subscription server answers
  QTest::addColumn<bool>("accepted");
  // A path inside home, given absolute or relative, is fetched and written. A path outside home or
  // a server error is refused.
  QTest::newRow("fetched into home") << "%H/profiles/providers/1/proxies/abc" << 200 << true;
  QTest::newRow("relative path") << "profiles/providers/1/proxies/abc" << 200 << true;
  QTest::newRow("path outside home") << "%T/stolen.yaml" << 200 << false;
  QTest::newRow("server error") << "%H/profiles/providers/1/proxies/abc" << 500 << false;
}

void EngineProfilesTest::subscriptionUpdate() {
  QFETCH(QString, path);
  QFETCH(int, status);
  QFETCH(bool, accepted);
  const QByteArray body =
      "proxies:\n  - {name: S1, type: ss, server: 127.0.0.1, port: 7}\n"
      "  - {name: S2, type: ss, server: 127.0.0.1, port: 8}\n";
  QTcpServer http;
  QVERIFY(http.listen(QHostAddress::LocalHost, 0));
  // A minimal HTTP server. Once the blank line that ends the request headers is seen, it answers
  // with the row's status and the body, then closes.
  QObject::connect(&http, &QTcpServer::newConnection, &http, [&] {
    QTcpSocket* s = http.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, status, body] {
      if (!s->readAll().contains("\r\n\r\n")) return;
      s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      s->disconnectFromHost();
    });
  });
  EngineClient c;
  // %T becomes the temporary folder itself, which lies outside home.
  path.replace(QStringLiteral("%H"), c.homeDir()).replace(QStringLiteral("%T"), c.tempPath(QString()));
  // G lists DIRECT itself and draws further members from the sub provider.
  const QByteArray yaml = "proxy-providers:\n  sub:\n    type: http\n    url: http://127.0.0.1:" +
                          QByteArray::number(http.serverPort()) + "/sub\n    path: " + path.toUtf8() +
                          "\nproxy-groups:\n  - {name: G, type: select, use: [sub], proxies: [DIRECT]}\n";
  QVERIFY(c.start());
  QVERIFY(c.init());
  QCOMPARE(c.setup(yaml), std::string());
  const json reply = c.call("updateExternalProvider", "sub");
  // A relative path is resolved against home, so the file check looks where the engine should have
  // written.
  const QString full = QFileInfo(path).isRelative() ? QDir(c.homeDir()).filePath(path) : path;
  if (accepted) {
    JSON_COMPARE(reply["data"], "");
    QVERIFY(c.waitForEvents(1));
    JSON_COMPARE(c.eventsOfType("loaded").front(), "sub");
    // The fetched proxies follow G's own DIRECT member.
    JSON_COMPARE(c.call("getProxies")["data"]["G"]["all"], json::array({"DIRECT", "S1", "S2"}));
    QFile written(full);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The written file must hold exactly the body the server sent.
    QCOMPARE(written.readAll(), body);
  } else {
    QVERIFY(!reply["data"].get<std::string>().empty());
    // On refusal no file may appear at the path, and G keeps only DIRECT.
    QVERIFY(!QFileInfo::exists(full));
    JSON_COMPARE(c.call("getProxies")["data"]["G"]["all"], json::array({"DIRECT"}));
  }
}

void EngineProfilesTest::deleteFile_data() {
  QTest::addColumn<QString>("target");  // %H home, %O outside folder
  QTest::addColumn<bool>("refused");
  QTest::addColumn<QString>("gone");  // must not exist afterwards ("" = nothing)
  QTest::addColumn<QString>("kept");  // must still exist afterwards ("" = nothing)
  QTest::newRow("file inside") << "%H/profiles/1.yaml" << false << "%H/profiles/1.yaml"
                               << "%H/profiles/2.yaml";
  QTest::newRow("folder inside, recursive") << "%H/profiles/providers/1" << false << "%H/profiles/providers/1"
                                            << "%H/profiles/providers/2/proxies/b";
  QTest::newRow("relative to home") << "profiles/1.yaml" << false << "%H/profiles/1.yaml"
                                    << "%H/profiles/2.yaml";
  QTest::newRow("missing inside") << "%H/profiles/9.yaml" << false << ""
                                  << "%H/profiles/1.yaml";
  QTest::newRow("outside") << "%O/keep.txt" << true << ""
                           << "%O/keep.txt";
  // Going up with .. out of home is refused, as is any path through the link. The link itself sits
  // inside home and may be removed.
  QTest::newRow("dot-dot escape") << "%H/profiles/../../outside/keep.txt" << true << ""
                                  << "%O/keep.txt";
  QTest::newRow("home itself") << "%H" << true << ""
                               << "%H/profiles/1.yaml";
  QTest::newRow("through a link") << "%H/link/keep.txt" << true << ""
                                  << "%O/keep.txt";
  QTest::newRow("the link itself") << "%H/link" << false << "%H/link"
                                   << "%O/keep.txt";
}

void EngineProfilesTest::deleteFile() {
  QFETCH(QString, target);
  QFETCH(bool, refused);
  QFETCH(QString, gone);
  QFETCH(QString, kept);
  EngineClient c;
  const QString home = c.homeDir();
  const QString outside = c.tempPath(QStringLiteral("outside"));
  // Builds files both inside and outside home, plus a symbolic link from home/link to the outside
  // folder.
  for (const char* f : {"/profiles/1.yaml", "/profiles/2.yaml", "/profiles/providers/1/proxies/a",
                        "/profiles/providers/2/proxies/b"})
    QVERIFY(writeFile(home + QLatin1String(f), "x"));
  QVERIFY(writeFile(outside + QStringLiteral("/keep.txt"), "x"));
  QVERIFY(QFile::link(outside, home + QStringLiteral("/link")));
  const auto expand = [&](QString s) {
    return s.replace(QStringLiteral("%H"), home).replace(QStringLiteral("%O"), outside);
  };
  QVERIFY(c.start());
  // Before the init call there is no home folder, so the call is refused whatever the target.
  QVERIFY(
      !c.call("deleteFile", expand(target).toStdString())["data"].get<std::string>().empty());  // no home yet
  QVERIFY(c.init());
  const std::string reply = c.call("deleteFile", expand(target).toStdString())["data"].get<std::string>();
  // Refusal shows as a non-empty text; a missing file inside home is not refused.
  QCOMPARE(!reply.empty(), refused);
  if (!gone.isEmpty()) {
    const QFileInfo info(expand(gone));
    // exists follows links, so isSymLink is checked as well, to show that the link entry itself is
    // gone.
    QVERIFY(!info.exists() && !info.isSymLink());
  }
  if (!kept.isEmpty()) QVERIFY(QFileInfo::exists(expand(kept)));
  // Home must still exist after every row, including the row that targets home itself.
  QVERIFY(QFileInfo::exists(home));
}

void EngineProfilesTest::memoryIsResidentSize() {
  EngineClient c;
  QVERIFY(c.start());
  // The reply is a decimal text, which must parse as an unsigned number.
  const json reply = c.call("getMemory");
  bool ok = false;
  const qulonglong reported = QString::fromStdString(reply["data"].get<std::string>()).toULongLong(&ok);
  QVERIFY(ok);
  QFile statm(QStringLiteral("/proc/%1/statm").arg(c.process.processId()));
  QVERIFY(statm.open(QIODevice::ReadOnly));
  // The second field of /proc/<pid>/statm is the resident page count, which is scaled here and
  // compared within a factor of two.
  const qulonglong pages = statm.readAll().split(' ').value(1).toULongLong();
  const qulonglong now = pages * 4096;
  QVERIFY2(reported > now / 2 && reported < now * 2,
           qPrintable(QStringLiteral("%1 vs %2").arg(reported).arg(now)));
}

// Runs without a GUI, since only processes and sockets are involved.
QTEST_GUILESS_MAIN(EngineProfilesTest)
