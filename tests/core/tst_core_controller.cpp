// The core controller over the real stand-in engine: first initialisation with the geo files,
// groups from the proxy table, validation through scratch files, decoders and their defaults.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "common/path.h"
#include "core/core_controller.h"
#include "core/key_index.h"
#include "core/line_decoder.h"
#include "core_test_support.h"

using namespace velmora::core;
using namespace coretest;

namespace {

const char* kProfile =
    "proxies:\n"
    "  - {name: Proxy-1, type: http, server: 127.0.0.1, port: 9}\n"
    "  - {name: Proxy-2, type: http, server: 127.0.0.1, port: 9}\n"
    "proxy-groups:\n"
    "  - {name: Auto, type: url-test, proxies: [Proxy-2, Proxy-1], url: \"http://127.0.0.1:9/t\"}\n"
    "  - {name: Streaming, type: select, proxies: [Auto, Proxy-1, DIRECT]}\n"
    "rules:\n"
    "  - MATCH,Streaming\n"
    "";

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data folder and an assets folder in temporary space, and a link with the waits for a
// started engine (generous) or, without one, short ones that are to pass.
struct Fixture {
  QTemporaryDir home;
  QTemporaryDir assets;
  CoreEventManager events;
  CoreService service;
  CoreController controller{&service};
  explicit Fixture(CoreServiceOptions options = engineRunOptions())
      : service(std::move(options), nullptr, &events) {
    AppPath::instance().setHomeDirPath(home.path());
    for (const QString& name : CoreController::geoFileNames())
      writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8());
    controller.setAssetRoot(assets.path());
    controller.setFatalHandler([](const QString& text) { QFAIL(qPrintable(text)); });
  }
  ~Fixture() { AppPath::instance().setHomeDirPath({}); }
  int scratchFiles() const { return int(QDir(home.filePath("temp")).entryList(QDir::Files).size()); }
};

}  // namespace

class TestCoreController : public QObject {
  Q_OBJECT
 private slots:
  void initCopiesOnlyMissingGeoFiles();
  void geoFilesAreCopiedOffTheUiThread();
  void buildsGroupsInGlobalOrder_data();
  void buildsGroupsInGlobalOrder();
  void groupsFromTheEngine();
  void membersFollowTheSortKind();
  void membersShareOneRecordPerProxy();
  void exactReaderWorkGrowsWithTheInputOnly_data();
  void exactReaderWorkGrowsWithTheInputOnly();
  void defaultsWithoutEngine();
  void validationUsesFreshScratchFiles();
  void getConfigRaisesTheEnginesMessage();
  void deleteFileStaysInsideTheDataFolder();
};

void TestCoreController::initCopiesOnlyMissingGeoFiles() {
  EngineFiles files;
  Fixture f;
  QDir(f.home.path()).removeRecursively();  // the data folder does not exist yet
  writeFile(f.home.filePath("GEOSITE.dat"), "updated by the engine");
  QCOMPARE(await(f.controller.preload()), QString());
  QCOMPARE(await(f.controller.init(10)), true);
  QCOMPARE(readFile(f.home.filePath("GEOSITE.dat")), QByteArray("updated by the engine"));
  for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "ASN.mmdb"})
    QCOMPARE(readFile(f.home.filePath(name)), ("asset " + QString(name)).toUtf8());
  const ojson init = ojson::parse(files.lastRequest("initClash")["data"].get<std::string>());
  QCOMPARE(QString::fromStdString(init.begin().key()), QString("home-dir"));
  QCOMPARE(QString::fromStdString(init["home-dir"].get<std::string>()), f.home.path());
  QCOMPARE(init["version"].get<int>(), 10);
  QCOMPARE(await(f.controller.isInit()), true);
}

// The geo files are tens of MB with real data: the copy must leave the UI thread free. The asset
// is a pipe that the UI thread feeds once init has handed control back; should the copy hold
// the UI thread instead, another thread feeds it later, so the test ends instead of hanging.
void TestCoreController::geoFilesAreCopiedOffTheUiThread() {
  EngineFiles files;
  Fixture f;
  const QByteArray pipe = QFile::encodeName(f.assets.filePath("data/GEOIP.metadb"));
  QFile::remove(QFile::decodeName(pipe));
  QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
  // A writer from now on (not inherited by the engine started below): reads wait for data.
  const int writer = ::open(pipe.constData(), O_RDWR | O_CLOEXEC);
  QVERIFY(writer >= 0);
  std::atomic<bool> fed{false};
  // Writes the bytes, waits until the copy has read them, then ends the stream.
  auto feed = [writer, &fed](const QByteArray& bytes) {
    if (fed.exchange(true)) return;
    (void)!::write(writer, bytes.constData(), std::size_t(bytes.size()));
    int unread = int(bytes.size());
    for (int i = 0; i < 2000 && unread > 0 && ::ioctl(writer, FIONREAD, &unread) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::close(writer);
  };
  std::thread late([&feed] {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    feed("fed late by another thread");
  });
  QCOMPARE(await(f.controller.preload()), QString());
  auto initialising = f.controller.init(10);
  feed("fed by the UI thread");
  const bool initialised = await(std::move(initialising));
  late.join();
  QVERIFY(initialised);
  QCOMPARE(readFile(f.home.filePath("GEOIP.metadb")), QByteArray("fed by the UI thread"));
}

void TestCoreController::buildsGroupsInGlobalOrder_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("groups");  // "name:member,member;..." or "raises"
  const QString table =
      "{\n"
      "    \"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"Selector\", \"all\": [\"Auto\", \"Proxy-1\", "
      "\"Streaming\", \"Ghost\", \"DIRECT\"]},\n"
      "    \"Auto\": {\"name\": \"Auto\", \"type\": \"URLTest\", \"all\": [\"Proxy-1\"], \"now\": "
      "\"Proxy-1\"},\n"
      "    \"Streaming\": {\"name\": \"Streaming\", \"type\": \"Selector\", \"all\": [\"Proxy-1\", \"Gone\", "
      "\"DIRECT\"]},\n"
      "    \"Proxy-1\": {\"name\": \"Proxy-1\", \"type\": \"Http\"},\n"
      "    \"DIRECT\": {\"name\": \"DIRECT\", \"type\": \"Direct\"}}";
  QTest::newRow("groups under GLOBAL, members resolved")
      << table << "GLOBAL:Auto,Proxy-1,Streaming,DIRECT;Auto:Proxy-1;Streaming:Proxy-1,DIRECT";
  QTest::newRow("empty table") << "{}"
                               << "";
  QTest::newRow("no GLOBAL") << "{\"Auto\": {\"name\": \"Auto\", \"type\": \"URLTest\"}}"
                             << "raises";
  QTest::newRow("profile type text is not a group kind")
      << "{\"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"select\"}}"
      << "raises";
  QTest::newRow("duplicated and missing member names")
      << "{\"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"Selector\", \"all\": [\"G\", \"G\", \"Nowhere\", "
         "\"P\"]},"
         " \"G\": {\"name\": \"G\", \"type\": \"Fallback\", \"all\": [\"P\", \"Gone\", \"P\", \"G\"]},"
         " \"P\": {\"name\": \"P\", \"type\": \"Http\", \"now\": null}}"
      << "GLOBAL:G,G,P;G:P,P,G;G:P,P,G";
  QTest::newRow("a repeated member list: the last counts; a null one is none")
      << "{\"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"Selector\", \"all\": [\"Q\"], \"all\": [\"G\", "
         "\"P\"]},"
         " \"G\": {\"name\": \"G\", \"type\": \"Selector\", \"all\": null},"
         " \"P\": {\"name\": \"P\", \"type\": \"Http\"}, \"Q\": {\"name\": \"Q\", \"type\": \"Http\"}}"
      << "GLOBAL:G,P;G:";
  QTest::newRow("an entry the fast reader leaves to JSON")
      << "{\"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"Selector\", \"all\": [\"P\", 7]},"
         " \"P\": {\"name\": \"P\", \"type\": \"Http\"}, \"Odd\": {\"type\": 1}}"
      << "GLOBAL:P";
  QTest::newRow("a member without a name")
      << "{\"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"Selector\", \"all\": [\"P\"]},"
         " \"P\": {\"type\": \"Http\"}}"
      << "raises";
}

void TestCoreController::buildsGroupsInGlobalOrder() {
  QFETCH(QString, table);
  QFETCH(QString, groups);
  auto describe = [](auto&& build) {
    try {
      QStringList parts;
      for (const Group& g : build()) {
        QStringList members;
        for (const Proxy& p : g.all) members << QString::fromStdString(p.name);
        parts << QString::fromStdString(g.name) + ":" + members.join(",");
      }
      return parts.join(";");
    } catch (const std::exception& e) {
      return QStringLiteral("raises");
    }
  };
  const QString viaJson = describe([&] {
    return CoreController::buildGroups(ojson::parse(table.toStdString()), "http://t", {}, {},
                                       ProxiesSortType::none);
  });
  QCOMPARE(viaJson, groups);
  // The same table as the reader thread reads it off an engine line: through the name index
  // when it took the table as entries, else as JSON; either way the same groups.
  LineDecoder decoder;
  auto line = decoder.decode(R"({"method":"getProxies","data":)" + table.toUtf8() + R"(,"id":"x","code":0})");
  QVERIFY(std::holds_alternative<IncomingLine>(line));
  const auto& in = std::get<IncomingLine>(line);
  const auto* read = std::get_if<std::shared_ptr<const ProxiesTable>>(&in.records);
  QCOMPARE(read != nullptr, !QString(QTest::currentDataTag()).contains("leaves to JSON") &&
                                !QString(QTest::currentDataTag()).contains("without a name"));
  const QString viaTable = describe([&] {
    return read ? CoreController::buildGroups(**read, "http://t", {}, {}, ProxiesSortType::none)
                : CoreController::buildGroups(in.data, "http://t", {}, {}, ProxiesSortType::none);
  });
  QCOMPARE(viaTable, groups);
}

void TestCoreController::groupsFromTheEngine() {
  EngineFiles files;
  Fixture f;
  writeFile(f.home.filePath("config.yaml"), kProfile);
  QCOMPARE(await(f.controller.preload()), QString());
  QCOMPARE(await(f.controller.init(10)), true);
  SetupParams params;
  params.testUrl = "http://127.0.0.1:9/t";
  QCOMPARE(await(f.controller.setupConfig(params)), QString());
  const auto groups =
      await(f.controller.getProxiesGroups("http://127.0.0.1:9/t", {}, {}, ProxiesSortType::none));
  QStringList names;
  for (const Group& g : groups) names << QString::fromStdString(g.name);
  QVERIFY2(names == (QStringList{"GLOBAL", "Auto", "Streaming"}), qPrintable(names.join(",")));
  QVERIFY(groups[1].type == GroupType::URLTest);
  QCOMPARE(int(groups[2].all.size()), 3);
}

void TestCoreController::membersFollowTheSortKind() {
  const ojson table = ojson::parse(
      std::string("{\"GLOBAL\": {\"name\": \"GLOBAL\", \"type\": \"Selector\", ") +
      "\"all\": [\"b\", \"A\", \"a\", \"B\"]}, \"b\": {\"name\": \"b\", \"type\": \"Http\"}, " +
      "\"A\": {\"name\": \"A\", \"type\": \"Http\"}, \"a\": {\"name\": \"a\", \"type\": \"Http\"}, " +
      "\"B\": {\"name\": \"B\", \"type\": \"Http\"}}");
  auto names = [&](ProxiesSortType sort, const CoreController::DelayMap& delays) {
    QStringList out;
    const auto groups = CoreController::buildGroups(table, "u", delays, {}, sort);
    for (const Proxy& p : groups.front().all) out << QString::fromStdString(p.name);
    return out.join(",");
  };
  QCOMPARE(names(ProxiesSortType::none, {}), QString("b,A,a,B"));
  QCOMPARE(names(ProxiesSortType::name, {}), QString("A,B,a,b"));
  CoreController::DelayMap delays;
  delays["u"]["a"] = 120;
  delays["u"]["B"] = 35;
  delays["u"]["b"] = -1;
  QCOMPARE(names(ProxiesSortType::delay, delays), QString("B,a,A,b"));
}

// Groups built from one table hold one record per proxy, however many of them list it (a large
// profile lists each proxy in hundreds of groups); a change to one group's copy leaves the
// others as they were.
void TestCoreController::membersShareOneRecordPerProxy() {
  LineDecoder decoder;
  auto line = decoder.decode(
      QByteArray(R"({"method":"getProxies","id":"x","code":0,"data":{)"
                 R"("GLOBAL": {"name": "GLOBAL", "type": "Selector", "all": ["A", "B", "P", "Q"]},)"
                 R"("A": {"name": "A", "type": "Selector", "all": ["Q", "P"]},)"
                 R"("B": {"name": "B", "type": "URLTest", "all": ["P", "Q", "P"]},)"
                 R"("P": {"name": "P", "type": "Http"}, "Q": {"name": "Q", "type": "Http"}}})"));
  QVERIFY(std::holds_alternative<IncomingLine>(line));
  const auto* read = std::get_if<std::shared_ptr<const ProxiesTable>>(&std::get<IncomingLine>(line).records);
  QVERIFY(read);
  for (const ProxiesSortType sort : {ProxiesSortType::none, ProxiesSortType::name}) {
    const auto groups = CoreController::buildGroups(**read, "u", {}, {}, sort);
    QCOMPARE(groups.size(), std::size_t(3));
    std::map<std::string, const Proxy*> records;
    for (const Group& g : groups)
      for (const Proxy& p : g.all) {
        const Proxy*& first = records[p.name];
        if (!first) first = &p;
        QVERIFY2(first == &p, (g.name + " " + p.name).c_str());
      }
    QCOMPARE(records.size(), std::size_t(4));
    Group changed = groups[2];
    changed.all.edit(1).now = "P";
    QCOMPARE(changed.all[1].now, std::optional<std::string>("P"));
    QCOMPARE(changed.all[1].name, groups[2].all[1].name);
    for (const Group& g : groups)
      for (const Proxy& p : g.all) QVERIFY2(!p.now, (g.name + " " + p.name).c_str());
  }
}

namespace {

// A getProxies line of `proxies` proxies and `groups` groups of `perGroup` members each; the
// first group lists a null among its members, which the fast reader leaves to the exact one.
QByteArray proxiesLine(int proxies, int groups, int perGroup) {
  std::string data = R"({"GLOBAL":{"name":"GLOBAL","type":"Selector","all":[)";
  for (int g = 0; g < groups; ++g) data += "\"Group " + std::to_string(g) + "\",";
  for (int p = 0; p < proxies; ++p) data += "\"proxy-" + std::to_string(p) + "\",";
  data += R"("DIRECT"]})";
  for (int g = 0; g < groups; ++g) {
    const std::string name = "Group " + std::to_string(g);
    data += ",\"" + name + R"(":{"name":")" + name + R"(","type":"Selector","now":"","all":[)";
    if (g == 0) data += "null,";
    for (int m = 0; m < perGroup; ++m)
      data += "\"proxy-" + std::to_string((g * 7919 + m * 104729) % proxies) + "\",";
    data += R"("DIRECT"]})";
  }
  for (int p = 0; p < proxies; ++p) {
    const std::string name = "proxy-" + std::to_string(p);
    data += ",\"" + name + R"(":{"alive":true,"history":[],"name":")" + name +
            R"(","type":"Shadowsocks","udp":true,"tfo":false,"now":"","icon":"","hidden":false})";
  }
  data += R"(,"DIRECT":{"name":"DIRECT","type":"Direct"}})";
  return QByteArray::fromStdString(R"({"method":"getProxies","id":"x","code":0,"data":)" + data + "}");
}

}  // namespace

// When the fast reader refuses a proxies reply, the exact reader and the groups built from its
// document find each key and each member by one look-up, never by a search of the table: the
// work (key comparisons, counted) grows with the size of the reply, not with its square.
void TestCoreController::exactReaderWorkGrowsWithTheInputOnly_data() {
  QTest::addColumn<int>("proxies");
  QTest::addColumn<int>("groups");
  QTest::addColumn<int>("perGroup");
  QTest::newRow("3,000 proxies, 10 groups of 200") << 3000 << 10 << 200;
  QTest::newRow("30,000 proxies, 50 groups of 800") << 30000 << 50 << 800;
}

void TestCoreController::exactReaderWorkGrowsWithTheInputOnly() {
  QFETCH(int, proxies);
  QFETCH(int, groups);
  QFETCH(int, perGroup);
  const QByteArray line = proxiesLine(proxies, groups, perGroup);
  LineDecoder decoder;
  KeyIndex::comparisons() = 0;
  auto decoded = decoder.decode(line);
  QVERIFY(std::holds_alternative<IncomingLine>(decoded));
  const auto& in = std::get<IncomingLine>(decoded);
  // Refused by the fast reader: the table came as JSON.
  QVERIFY(std::holds_alternative<std::monostate>(in.records));
  QCOMPARE(in.data.size(), std::size_t(proxies + groups + 2));
  const std::uint64_t reading = KeyIndex::comparisons();
  KeyIndex::comparisons() = 0;
  const auto built = CoreController::buildGroups(in.data, "http://t", {}, {}, ProxiesSortType::none);
  const std::uint64_t building = KeyIndex::comparisons();
  QCOMPARE(built.size(), std::size_t(groups + 1));
  QCOMPARE(built[1].all.size(), std::size_t(perGroup + 1));  // the null is skipped
  QCOMPARE(built.front().all.size(), std::size_t(groups + proxies + 1));
  // Each field of a record is compared with at most the few before it (records have a dozen);
  // each name of the table and each member with about one.
  const std::uint64_t keys = std::uint64_t(proxies) * 9 + std::uint64_t(groups) * 4 + 6;
  const std::uint64_t members = std::uint64_t(groups) * (perGroup + 1) + proxies + groups + 1;
  QVERIFY2(reading <= 16 * keys,
           qPrintable(QStringLiteral("%1 comparisons reading %2 keys").arg(reading).arg(keys)));
  QVERIFY2(building <= 2 * (members + groups + 1),
           qPrintable(QStringLiteral("%1 comparisons finding %2 members").arg(building).arg(members)));
}

void TestCoreController::defaultsWithoutEngine() {
  Fixture f(fastOptions());
  QCOMPARE(await(f.controller.getTraffic(true)).up, 0.0);
  QCOMPARE(await(f.controller.getTotalTraffic(false)).down, 0.0);
  QCOMPARE(await(f.controller.getMemory()), qint64(0));
  QCOMPARE(int(await(f.controller.getExternalProviders()).size()), 0);
  QVERIFY(!await(f.controller.getExternalProvider("p")).has_value());
  QCOMPARE(int(await(f.controller.getConnections()).size()), 0);
  QCOMPARE(await(f.controller.getDelay("http://t", "P")).value, std::optional<std::int64_t>(-1));
  // No answer is no verdict: never "valid", and the scratch file is gone.
  QVERIFY(!await(f.controller.validateConfig("proxies: []")).isEmpty());
  QCOMPARE(f.scratchFiles(), 0);
  bool raised = false;
  try {
    await(f.controller.getConfig("1"));
  } catch (const CoreError&) {
    raised = true;
  }
  QVERIFY(raised);
}

void TestCoreController::validationUsesFreshScratchFiles() {
  EngineFiles files(ojson{{"methods", {{"validateConfig", {{"delayMs", 300}}}}}});
  Fixture f;
  QCOMPARE(await(f.controller.preload()), QString());
  QCOMPARE(await(f.controller.init(10)), true);
  auto good = f.controller.validateConfig(kProfile);
  auto bad =
      f.controller.validateConfigFormBytes("proxy-groups:\n  - {name: G, type: select, proxies: [Nope]}\n");
  QTRY_COMPARE(f.scratchFiles(), 2);  // both written, under two names
  QCOMPARE(await(std::move(good)), QString());
  QVERIFY(!await(std::move(bad)).isEmpty());
  QCOMPARE(f.scratchFiles(), 0);
  QStringList paths;
  for (const QByteArray& line : files.receivedLines()) {
    const ojson j = ojson::parse(line.toStdString(), nullptr, false);
    if (j.is_object() && j["method"] == "validateConfig")
      paths << QString::fromStdString(j["data"].get<std::string>());
  }
  QCOMPARE(paths.size(), 2);
  QVERIFY(paths[0] != paths[1]);
  QVERIFY(paths[0].startsWith(f.home.filePath("temp/validate")) && paths[0].endsWith(".yaml"));
}

void TestCoreController::getConfigRaisesTheEnginesMessage() {
  EngineFiles files;
  Fixture f;
  writeFile(f.home.filePath("profiles/7.yaml"), "proxies: [unclosed\n");
  writeFile(f.home.filePath("profiles/8.yaml"), kProfile);
  QCOMPARE(await(f.controller.preload()), QString());
  QCOMPARE(await(f.controller.init(10)), true);
  QString message;
  try {
    await(f.controller.getConfig("7"));
  } catch (const CoreError& e) {
    message = e.what();
  }
  QVERIFY(!message.isEmpty());
  const ojson config = await(f.controller.getConfig("8"));
  QVERIFY(config.contains("rule"));
  QVERIFY(config.contains("proxy-groups"));
}

void TestCoreController::deleteFileStaysInsideTheDataFolder() {
  EngineFiles files;
  Fixture f;
  QTemporaryDir outside;
  writeFile(outside.filePath("keep.yaml"), "x");
  writeFile(f.home.filePath("profiles/providers/5/proxies/a"), "x");
  QCOMPARE(await(f.controller.preload()), QString());
  QCOMPARE(await(f.controller.init(10)), true);
  QVERIFY(!await(f.controller.deleteFile(outside.filePath("keep.yaml"))).isEmpty());
  QVERIFY(!await(f.controller.deleteFile(f.home.filePath("../x"))).isEmpty());
  QVERIFY(QFile::exists(outside.filePath("keep.yaml")));
  QVERIFY(files.lastRequest("deleteFile").is_null());  // refused before reaching the engine
  QCOMPARE(await(f.controller.deleteFile(f.home.filePath("profiles/providers/5"))), QString());
  QVERIFY(!QFileInfo::exists(f.home.filePath("profiles/providers/5")));
}

QTEST_GUILESS_MAIN(TestCoreController)
#include "tst_core_controller.moc"
