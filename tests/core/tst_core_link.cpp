// The engine link against the real stand-in engine, started as a child process on the
// loopback port the link chose.

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "base/scheduler.h"
#include "core/core_controller.h"
#include "core/engine_connection.h"
#include "core/event_handler.h"
#include "core_test_support.h"

using namespace velmora::core;
using namespace coretest;
using namespace std::chrono_literals;

class TestCoreLink : public QObject {
  Q_OBJECT
 private slots:
  void startsChildOnItsPortAndKeepsThePort();
  void wrappersSendExactData_data();
  void wrappersSendExactData();
  void defaultsWithoutEngine();
  void batchedRequestsLeaveTogether();
  void noAnswerIsNoSuccess_data();
  void noAnswerIsNoSuccess();
  void replyLimits_data();
  void replyLimits();
  void wrongTypedRepliesRaise_data();
  void wrongTypedRepliesRaise();
  void readsAnyFramingAndSkipsJunk_data();
  void readsAnyFramingAndSkipsJunk();
  void deliversEventsInOrder();
  void newerConnectionReplacesOlder();
  void shutdownCompletesPendingCalls();
  void startFailsWithText_data();
  void startFailsWithText();
  void quickStartsShareOneEngine();
  void helperStartedEngine_data();
  void helperStartedEngine();
  void anEngineThatLeavesEndsItsCalls();
  void stderrKeepsSplitCharacters();
  void logStreamResumesAfterReconnect();
  void refusesForeignPeers();
  void anEndedLinkDeliversNothingAfterItsEnd();
  void destroyedInTheMiddleOfABurst();
  void destroyedWhileCallsWait_data();
  void destroyedWhileCallsWait();
  void givesBackReadBuffersWhenIdle();
  void givesBackBurstBatchesWhenIdle();
  void writesKeepTheirOrderAndCloseEndsTheStream();
  void aQuietLinkIsReadWithoutTheReaderThread();
};

void TestCoreLink::startsChildOnItsPortAndKeepsThePort() {
  EngineFiles files;
  CoreEventManager events;
  CountingHelper helper;
  CoreService service(engineRunOptions(), &helper, &events);
  QVERIFY(service.isListening());
  const quint16 port = service.port();
  QVERIFY(port > 0);
  QCOMPARE(await(service.preload()), QString());
  QVERIFY(service.isCompleted());
  QVERIFY(service.hasChildProcess());
  QVERIFY(!await(service.getMemory()).isEmpty());
  // A second start ends the first engine and brings up a new one on the same port.
  QCOMPARE(await(service.start()), QString());
  QCOMPARE(service.port(), port);
  QCOMPARE(service.latestConnection(), std::uint64_t(2));
  QVERIFY(helper.stops >= 1);
  QVERIFY(!await(service.getMemory()).isEmpty());
  await(service.destroy());
  QVERIFY(!service.isListening());
}

namespace {
struct WrapperCase {
  const char* method;
  std::function<QCoro::Task<void>(CoreService&)> call;
  ojson data;  // the exact "data" the engine must receive
};

QCoro::Task<void> ignore(QCoro::Task<QString> t) {
  co_await std::move(t);
}
QCoro::Task<void> ignore(QCoro::Task<bool> t) {
  co_await std::move(t);
}
QCoro::Task<void> ignore(QCoro::Task<ProxiesReply> t) {
  co_await std::move(t);
}
QCoro::Task<void> ignore(QCoro::Task<ConfigResult> t) {
  co_await std::move(t);
}
QCoro::Task<void> nothing() {
  co_return;
}

const std::vector<WrapperCase>& wrapperCases() {
  static const std::vector<WrapperCase> cases = [] {
    std::vector<WrapperCase> c;
    c.push_back({"initClash",
                 [](CoreService& s) {
                   return ignore(s.init(InitParams{"/tmp/velmora-home", 10}));
                 },
                 R"({"home-dir":"/tmp/velmora-home","version":10})"});
    c.push_back({"getIsInit", [](CoreService& s) { return ignore(s.isInit()); }, nullptr});
    c.push_back({"forceGc", [](CoreService& s) { return ignore(s.forceGc()); }, nullptr});
    c.push_back({"validateConfig", [](CoreService& s) { return ignore(s.validateConfig("/tmp/v ü.yaml")); },
                 "/tmp/v ü.yaml"});
    c.push_back(
        {"getConfig", [](CoreService& s) { return ignore(s.getConfig("/tmp/p/1.yaml")); }, "/tmp/p/1.yaml"});
    c.push_back({"getProxies", [](CoreService& s) { return ignore(s.getProxiesReply()); }, nullptr});
    c.push_back({"changeProxy",
                 [](CoreService& s) {
                   return ignore(s.changeProxy(ChangeProxyParams{"G", "P 1"}));
                 },
                 R"({"group-name":"G","proxy-name":"P 1"})"});
    c.push_back({"getTraffic", [](CoreService& s) { return ignore(s.getTraffic(true)); }, true});
    c.push_back({"getTotalTraffic", [](CoreService& s) { return ignore(s.getTotalTraffic(false)); }, false});
    c.push_back({"resetTraffic",
                 [](CoreService& s) {
                   s.resetTraffic();
                   return nothing();
                 },
                 nullptr});
    c.push_back({"asyncTestDelay",
                 [](CoreService& s) { return ignore(s.asyncTestDelay("http://127.0.0.1:9/t", "P")); },
                 R"({"proxy-name":"P","timeout":5000,"test-url":"http://127.0.0.1:9/t"})"});
    c.push_back({"getConnections", [](CoreService& s) { return ignore(s.getConnections()); }, nullptr});
    c.push_back({"closeConnections", [](CoreService& s) { return ignore(s.closeConnections()); }, nullptr});
    c.push_back({"closeConnection", [](CoreService& s) { return ignore(s.closeConnection("c-1")); }, "c-1"});
    c.push_back(
        {"getExternalProviders", [](CoreService& s) { return ignore(s.getExternalProviders()); }, nullptr});
    c.push_back({"getExternalProvider", [](CoreService& s) { return ignore(s.getExternalProvider("prov")); },
                 "prov"});
    c.push_back({"updateGeoData",
                 [](CoreService& s) {
                   return ignore(s.updateGeoData(UpdateGeoDataParams{"GEOIP", "GEOIP.dat"}));
                 },
                 R"({"geo-type":"GEOIP","geo-name":"GEOIP.dat"})"});
    c.push_back({"updateExternalProvider",
                 [](CoreService& s) { return ignore(s.updateExternalProvider("prov")); }, "prov"});
    c.push_back({"sideLoadExternalProvider",
                 [](CoreService& s) { return ignore(s.sideLoadExternalProvider("proxies: []", "prov")); },
                 R"({"providerName":"prov","data":"proxies: []"})"});
    c.push_back({"startLog",
                 [](CoreService& s) {
                   s.startLog();
                   return nothing();
                 },
                 nullptr});
    c.push_back({"stopLog",
                 [](CoreService& s) {
                   s.stopLog();
                   return nothing();
                 },
                 nullptr});
    c.push_back({"stopListener", [](CoreService& s) { return ignore(s.stopListener()); }, nullptr});
    c.push_back({"getMemory", [](CoreService& s) { return ignore(s.getMemory()); }, nullptr});
    c.push_back({"setupConfig",
                 [](CoreService& s) {
                   SetupParams p;
                   p.selectedMap.set("G", "P");
                   p.testUrl = "http://127.0.0.1:9/t";
                   return ignore(s.setupConfig(p));
                 },
                 R"({"selected-map":{"G":"P"},"test-url":"http://127.0.0.1:9/t"})"});
    c.push_back({"deleteFile", [](CoreService& s) { return ignore(s.deleteFile("/tmp/velmora-home/x")); },
                 "/tmp/velmora-home/x"});
    return c;
  }();
  return cases;
}
}  // namespace

void TestCoreLink::wrappersSendExactData_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < int(wrapperCases().size()); ++i) QTest::newRow(wrapperCases()[size_t(i)].method) << i;
}

void TestCoreLink::wrappersSendExactData() {
  QFETCH(int, index);
  const WrapperCase& c = wrapperCases()[size_t(index)];
  static EngineFiles* files = nullptr;
  static CoreEventManager* events = nullptr;
  static CoreService* service = nullptr;
  if (!service) {  // one engine for the whole table
    files = new EngineFiles;
    events = new CoreEventManager;
    service = new CoreService(engineRunOptions(), nullptr, events);
    QCOMPARE(await(service->preload()), QString());
  }
  await(c.call(*service));
  ojson request;
  QTRY_VERIFY_WITH_TIMEOUT(!(request = files->lastRequest(c.method)).is_null(), 10000);
  // Keys in the order method, data, id; the id is method + "#" + digits + 8 letters.
  std::vector<std::string> keys;
  for (auto it = request.begin(); it != request.end(); ++it) keys.push_back(it.key());
  QCOMPARE(keys, (std::vector<std::string>{"method", "data", "id"}));
  QCOMPARE(QString::fromStdString(request["data"].dump()), QString::fromStdString(c.data.dump()));
  QVERIFY(QString::fromStdString(request["id"].get<std::string>()).startsWith(QString(c.method) + "#"));
}

// Requests made while a batch lives wait for its end and then leave together, in order; their
// reply limits stop timing once they are answered.
void TestCoreLink::batchedRequestsLeaveTogether() {
  EngineFiles files;
  CoreEventManager events;
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  std::optional<QCoro::Task<QString>> first;
  std::optional<QCoro::Task<QString>> second;
  {
    const auto outer = service.batchWrites();
    {
      const auto inner = service.batchWrites();
      first.emplace(service.getTraffic(false));
    }
    second.emplace(service.getTotalTraffic(true));
    QCOMPARE(service.pendingCount(), std::size_t(2));
    QVERIFY(service.timesReplies());
    QTest::qWait(300);
    QVERIFY(files.requests("getTraffic").empty());
  }
  QVERIFY(!await(std::move(*first)).isEmpty());
  QVERIFY(!await(std::move(*second)).isEmpty());
  QCOMPARE(files.requests("getTraffic").size(), std::size_t(1));
  QCOMPARE(files.requests("getTotalTraffic").size(), std::size_t(1));
  QCOMPARE(files.lastRequest("getTotalTraffic")["data"], ojson(true));
  // With every call answered no timer is left to wake the thread for their limits.
  QVERIFY(!service.timesReplies());
}

void TestCoreLink::defaultsWithoutEngine() {
  LogCapture logs;
  CoreEventManager events;
  CoreService service(fastOptions(), nullptr, &events);
  QCOMPARE(await(service.isInit()), false);
  QTRY_COMPARE(logs.count("Invoke pre getIsInit timeout", LogLevel::error), 1);
  const ProxiesReply proxies = await(service.getProxiesReply());
  QVERIFY(!proxies.table && proxies.json == ojson::object());
  const ConfigResult config = await(service.getConfig("/x.yaml"));
  QVERIFY(config.ok);
  QVERIFY(config.data == ojson::object());
  const QString failedDelay = QString::fromUtf8(R"({"name":"P","url":"http://127.0.0.1:9/t","value":-1})");
  QCOMPARE(await(service.asyncTestDelay("http://127.0.0.1:9/t", "P")), failedDelay);
  QCOMPARE(await(service.getTraffic(false)), QString());
  QCOMPARE(await(service.startListener()), false);
  QCOMPARE(service.pendingCount(), size_t(0));  // nothing was sent
}

// A setup or a geo-data update that got no answer did not happen: the caller gets an error
// text, never the empty text of success.
void TestCoreLink::noAnswerIsNoSuccess_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<QString>("method");
  for (const char* method : {"setupConfig", "updateGeoData"}) {
    for (const char* how : {"no engine", "reply limit", "shutdown", "connection lost"})
      QTest::newRow(qPrintable(QString("%1, %2").arg(method, how))) << QString(how) << QString(method);
  }
}

void TestCoreLink::noAnswerIsNoSuccess() {
  QFETCH(QString, how);
  QFETCH(QString, method);
  ojson script = ojson::object();
  if (how == "reply limit" || how == "shutdown") script = {{"silent", true}};
  if (how == "connection lost") script = {{"cutAfter", 5}};
  EngineFiles files(ojson{{"methods", {{method.toStdString(), script}}}});
  CoreEventManager events;
  // A generous wait for the engine to connect; the short reply limit is what the row waits out.
  auto options = how == "no engine" ? fastOptions() : engineRunOptions();
  options.replyLimit = std::chrono::milliseconds(3000);
  CoreService service(options, nullptr, &events);
  if (how != "no engine") QCOMPARE(await(service.preload()), QString());
  auto call = [&]() -> QCoro::Task<QString> {
    if (method == "setupConfig") return service.setupConfig(SetupParams{});
    return service.updateGeoData(UpdateGeoDataParams{"GEOIP", "GEOIP.dat"});
  };
  auto pending = call();
  if (how == "shutdown") {
    QTRY_VERIFY_WITH_TIMEOUT(!files.lastRequest(method.toStdString()).is_null(), 10000);
    await(service.shutdown());
  }
  const QString answer = await(std::move(pending));
  QVERIFY2(!answer.isEmpty(), qPrintable(how));
}

void TestCoreLink::replyLimits_data() {
  QTest::addColumn<int>("engineDelayMs");
  QTest::addColumn<int>("limitMs");
  QTest::addColumn<bool>("answered");
  // The limit that is to hold is far above the engine's delay, so a loaded machine still
  // answers in time; the one that is to pass is far below it.
  QTest::newRow("answer inside the delay-test limit") << 400 << 30000 << true;
  QTest::newRow("answer after the limit is dropped") << 2600 << 1000 << false;
}

void TestCoreLink::replyLimits() {
  QFETCH(int, engineDelayMs);
  QFETCH(int, limitMs);
  QFETCH(bool, answered);
  ojson scenario = {{"methods", {{"asyncTestDelay", {{"delayMs", engineDelayMs}}}}}};
  EngineFiles files(scenario);
  CoreEventManager events;
  auto options = engineRunOptions();
  options.delayTestLimit = std::chrono::milliseconds(limitMs);
  CoreService service(options, nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  // A non-loopback URL: the stand-in answers with a made-up positive delay without connecting.
  const QString text = await(service.asyncTestDelay("http://delay.example/t", "DIRECT"));
  const ojson delay = ojson::parse(text.toStdString());
  QCOMPARE(delay["value"].get<int>() > 0, answered);
  if (!answered) QCOMPARE(delay["value"].get<int>(), -1);
  QCOMPARE(QString::fromStdString(delay["name"].get<std::string>()), QString("DIRECT"));
  // The link keeps working and a late reply goes nowhere.
  QTest::qWait(answered ? 0 : 1500);
  QVERIFY(!await(service.getMemory()).isEmpty());
  QCOMPARE(service.pendingCount(), size_t(0));
}

void TestCoreLink::wrongTypedRepliesRaise_data() {
  QTest::addColumn<QString>("method");
  QTest::addColumn<QString>("reply");
  QTest::newRow("text for a boolean") << "getIsInit"
                                      << R"("true")";
  QTest::newRow("list for the proxy table") << "getProxies"
                                            << "[1]";
  QTest::newRow("number for a text") << "getMemory"
                                     << "12";
}

void TestCoreLink::wrongTypedRepliesRaise() {
  QFETCH(QString, method);
  QFETCH(QString, reply);
  ojson scenario = {{"methods", {{method.toStdString(), {{"reply", ojson::parse(reply.toStdString())}}}}}};
  // The wrong-typed reply must reach the caller as an error, not as a default.
  EngineFiles files(scenario);
  CoreEventManager events;
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  bool raised = false;
  try {
    if (method == "getIsInit")
      await(service.isInit());
    else if (method == "getProxies")
      await(service.getProxiesReply());
    else
      await(service.getMemory());
  } catch (const CoreReplyError& e) {
    raised = QString(e.what()).contains(method);
  }
  QVERIFY(raised);
}

void TestCoreLink::readsAnyFramingAndSkipsJunk_data() {
  QTest::addColumn<QString>("terminator");
  QTest::addColumn<int>("chunkSize");
  QTest::addColumn<bool>("padding");
  QTest::newRow("crlf") << "crlf" << 0 << false;
  QTest::newRow("lone cr") << "cr" << 0 << false;
  QTest::newRow("one-byte chunks, crlf") << "crlf" << 1 << false;
  QTest::newRow("blanks around lines") << "lf" << 0 << true;
}

void TestCoreLink::readsAnyFramingAndSkipsJunk() {
  QFETCH(QString, terminator);
  QFETCH(int, chunkSize);
  QFETCH(bool, padding);
  const ojson junk = ojson::array({"not json",
                                   "[1,2]",
                                   R"({"method":"reboot","data":1,"id":"x"})",
                                   R"({"method":"getIsInit","data":true,"id":"x","code":1})",
                                   "",
                                   {{"hex", "7b226d6574686f64223a22c328227d"}}});
  ojson scenario = {
      {"junk", junk},
      {"write", {{"terminator", terminator.toStdString()}, {"chunkSize", chunkSize}, {"padding", padding}}},
      {"events", ojson::array({{{"type", "loaded"}, {"data", "prov ü"}}})}};
  EngineFiles files(scenario);
  LogCapture logs;
  CoreEventManager events;
  RecordingListener listener;
  events.addListener(&listener);
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  QVERIFY(!await(service.getMemory()).isEmpty());
  QCOMPARE(await(service.init(InitParams{files.path("home").toStdString(), 10})), true);
  QCOMPARE(await(service.isInit()), true);
  QTRY_COMPARE(listener.count("loaded"), 1);
  QCOMPARE(listener.seen.front().text, QString("prov ü"));
  QTRY_COMPARE(logs.count("Dropped an unreadable line from the engine"), 6);  // every junk line
}

void TestCoreLink::deliversEventsInOrder() {
  const ojson request = {{"id", "r1"},
                         {"start", "2024-05-01T10:00:00.123456789+02:00"},
                         {"metadata", {{"host", "example.test"}}},
                         {"chains", {"DIRECT"}},
                         {"rule", "MATCH"},
                         {"rulePayload", ""}};
  ojson scenario = {
      {"events", ojson::array({
                     {{"type", "log"}, {"data", {{"LogLevel", "warning"}, {"Payload", "w1"}}}},
                     {{"type", "delay"}, {"data", {{"name", "P"}, {"url", "u"}, {"value", 12.7}}}},
                     {{"type", "request"}, {"data", request}},
                     {{"type", "log"}, {"data", "not an object"}},
                     {{"type", "loaded"}, {"data", "prov"}},
                     {{"type", "crash"}, {"data", "boom"}},
                 })}};
  EngineFiles files(scenario);
  CoreEventManager events;
  RecordingListener first, second;
  events.addListener(&first);
  events.addListener(&second);
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  QTRY_COMPARE(second.seen.size(), size_t(5));
  QStringList order;
  for (const auto& e : first.seen) order << e.kind + ":" + e.text;
  const QStringList expected{"log:w1", "delay:P=12", "request:r1", "loaded:prov", "crash:boom"};
  QVERIFY2(order == expected, qPrintable(order.join(", ")));
  QCOMPARE(first.seen.back().superseded, false);
}

void TestCoreLink::newerConnectionReplacesOlder() {
  EngineFiles files(ojson{{"connectTwice", true}});
  CoreEventManager events;
  RecordingListener listener;
  events.addListener(&listener);
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  QTRY_COMPARE(service.latestConnection(), std::uint64_t(2));
  // The first connection's end is reported as superseded; calls go to the second.
  QTRY_COMPARE(listener.count("crash"), 1);
  QCOMPARE(listener.seen.back().text, QString("socket done"));
  QVERIFY(listener.seen.back().superseded);
  QVERIFY(service.isCompleted());
  QVERIFY(!await(service.getMemory()).isEmpty());
}

void TestCoreLink::shutdownCompletesPendingCalls() {
  EngineFiles files(
      ojson{{"methods", {{"getProxies", {{"silent", true}}}, {"getIsInit", {{"silent", true}}}}}});
  CoreEventManager events;
  RecordingListener listener;
  events.addListener(&listener);
  CountingHelper helper;
  auto options = engineRunOptions();
  options.replyLimit = 60s;
  CoreService service(options, &helper, &events);
  QCOMPARE(await(service.preload()), QString());
  auto a = service.getProxiesReply();
  auto b = service.isInit();
  auto c = service.getProxiesReply();
  QTRY_COMPARE(service.pendingCount(), size_t(3));
  QElapsedTimer clock;
  clock.start();
  QVERIFY(await(service.shutdown()));
  QVERIFY(!await(std::move(a)).table);
  QCOMPARE(await(std::move(b)), false);
  QVERIFY(!await(std::move(c)).table);
  QVERIFY(clock.elapsed() < 20000);
  QCOMPARE(helper.stops, 1);  // the helper is asked to stop even for a child engine
  QVERIFY(!service.hasChildProcess());
  QVERIFY(!service.isCompleted());
  QTRY_COMPARE(listener.count("crash"), 1);
  QVERIFY(!listener.seen.back().superseded);
}

void TestCoreLink::startFailsWithText_data() {
  QTest::addColumn<QString>("corePath");
  QTest::addColumn<QByteArray>("scenario");
  QTest::addColumn<int>("connectMs");
  QTest::addColumn<QString>("expected");
  // A short connection wait only where the engine never connects. Elsewhere the failure itself
  // ends the start and every call waiting for a connection, long before a wait of 10 minutes.
  QTest::newRow("missing engine file")
      << "/nonexistent/Tessaric" << QByteArray("{}") << 600000 << "not found";
  QTest::newRow("engine exits before it connects")
      << enginePath() << QByteArray(R"({"exitBeforeConnect": 3})") << 600000 << "code 3";
  QTest::newRow("engine runs but never connects")
      << enginePath() << QByteArray(R"({"neverConnect": true})") << 400 << "did not connect within 0.4 s";
}

void TestCoreLink::startFailsWithText() {
  QFETCH(QString, corePath);
  QFETCH(QByteArray, scenario);
  QFETCH(int, connectMs);
  QFETCH(QString, expected);
  EngineFiles files(ojson::parse(scenario.toStdString()));
  CoreEventManager events;
  auto options = engineRunOptions(corePath);
  options.connectionWait = std::chrono::milliseconds(connectMs);
  CoreService service(options, nullptr, &events);
  LogCapture logs;
  // A call made before the start waits for the engine's connection.
  auto waiting = service.isInitReply();
  const QString error = await(service.preload());
  QVERIFY2(error.contains(expected), qPrintable(error));
  QVERIFY(!service.isCompleted());
  QVERIFY(!service.hasChildProcess());
  // The failed start ends that wait, and a later call does not wait at all: no engine comes.
  QTRY_VERIFY(waiting.isReady());
  QCOMPARE(await(std::move(waiting)), std::nullopt);
  auto later = service.getMemory();
  QTRY_VERIFY(later.isReady());
  QCOMPARE(await(std::move(later)), QString());
  QCOMPARE(service.pendingCount(), size_t(0));  // nothing was sent
  if (connectMs > 1000) QCOMPARE(logs.count("Invoke pre getIsInit timeout"), 0);
  // Nothing is left waiting: a later start runs as usual.
  QVERIFY(!await(service.start()).isEmpty());
}

namespace {

// The helper service as the link meets it: it starts the real stand-in engine with the link's
// port as its argument, outside the link's own processes, and stops it when asked.
class EngineStartingHelper : public CoreHelperLink {
 public:
  ~EngineStartingHelper() override { kill(); }
  QProcess engine;
  int stops = 0;
  QCoro::Task<bool> isUsable() override { co_return true; }
  QCoro::Task<bool> startCore(QString port) override {
    engine.setProgram(enginePath());
    engine.setArguments({port});
    engine.start();
    co_return engine.waitForStarted(30000);
  }
  QCoro::Task<bool> stopCore() override {
    ++stops;
    kill();
    co_return true;
  }
  void kill() {
    if (engine.state() == QProcess::NotRunning) return;
    engine.kill();
    engine.waitForFinished(30000);
  }
};

}  // namespace

// An engine the helper service started is waited for like a child: one that never connects is
// reported as such (and stopped), not as one that went away right after connecting.
void TestCoreLink::helperStartedEngine_data() {
  QTest::addColumn<QByteArray>("scenario");
  QTest::addColumn<int>("connectMs");
  QTest::addColumn<QString>("expected");  // empty: started
  QTest::newRow("connects") << QByteArray("{}") << 600000 << QString();
  QTest::newRow("never connects") << QByteArray(R"({"neverConnect": true})") << 400
                                  << "The engine did not connect within 0.4 s";
}

void TestCoreLink::helperStartedEngine() {
  QFETCH(QByteArray, scenario);
  QFETCH(int, connectMs);
  QFETCH(QString, expected);
  EngineFiles files(ojson::parse(scenario.toStdString()));
  CoreEventManager events;
  EngineStartingHelper helper;
  auto options = engineRunOptions();
  options.connectionWait = std::chrono::milliseconds(connectMs);
  CoreService service(options, &helper, &events);
  CoreController core(&service);
  QCOMPARE(await(service.preload()), expected);
  QVERIFY(!service.hasChildProcess());
  if (expected.isEmpty()) {
    QVERIFY(service.isCompleted());
    QCOMPARE(await(core.handshake()), QString());
    QCOMPARE(helper.stops, 0);
  } else {
    QVERIFY(!service.isCompleted());
    // Not left running to connect to a link that gave it up.
    QCOMPARE(helper.stops, 1);
    QCOMPARE(helper.engine.state(), QProcess::NotRunning);
  }
  await(service.destroy());
}

void TestCoreLink::quickStartsShareOneEngine() {
  EngineFiles files;
  CoreEventManager events;
  CountingHelper helper;
  CoreService service(engineRunOptions(), &helper, &events);
  auto both = [](CoreService& s) -> QCoro::Task<QStringList> {
    auto first = s.start();
    auto second = s.start();
    const QString a = co_await std::move(first);
    const QString b = co_await std::move(second);
    co_return QStringList{a, b};
  }(service);
  QCOMPARE(await(std::move(both)), (QStringList{QString(), QString()}));
  QVERIFY(service.isCompleted());
  QVERIFY(service.hasChildProcess());
  // One engine came up and stays: no second one connects or replaces it.
  QTest::qWait(500);
  QCOMPARE(service.latestConnection(), std::uint64_t(1));
  QCOMPARE(helper.stops, 0);
  QVERIFY(!await(service.getMemory()).isEmpty());
  await(service.destroy());
}

void TestCoreLink::anEngineThatLeavesEndsItsCalls() {
  // The engine answers nothing and exits a moment after connecting: the call ends then, not
  // at its reply limit.
  EngineFiles files(ojson{{"silent", true}, {"exitAfterConnectMs", 300}});
  CoreEventManager events;
  auto options = engineRunOptions();
  options.replyLimit = std::chrono::minutes(5);
  CoreService service(options, nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  QElapsedTimer clock;
  clock.start();
  QCOMPARE(await(service.getMemory()), QString());
  QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
  QTRY_VERIFY(!service.isCompleted());
  QCOMPARE(service.pendingCount(), std::size_t(0));
}

void TestCoreLink::stderrKeepsSplitCharacters() {
  // "ab€cd" with the euro sign's three bytes split across two writes.
  EngineFiles files(
      ojson{{"stderr", ojson::array({{{"hex", "6162e282"}}, {{"hex", "ac6364"}}})}, {"stderrPauseMs", 150}});
  LogCapture logs;
  CoreEventManager events;
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  QTRY_VERIFY(logs.joined(LogLevel::warning).contains(QString::fromUtf8("ab€cd")) ||
              (logs.joined(LogLevel::warning).contains("ab") &&
               logs.joined(LogLevel::warning).contains(QString::fromUtf8("€cd"))));
  QVERIFY(!logs.joined(LogLevel::warning).contains(QChar(0xFFFD)));
}

namespace {
class NullTarget : public CoreEventTarget {
 public:
  void addLog(const Log&) override {}
  void addRequest(const TrackerInfo&) override {}
  void setProvider(const ExternalProvider&) override {}
  void setDelay(const Delay&) override {}
  void updateGroupsDebounce() override {}
  CoreStatus coreStatus() const override { return CoreStatus::connecting; }
  void setCoreStatus(CoreStatus) override {}
  bool pendingCoreRestart() const override { return false; }
  void setPendingCoreRestart(bool) override {}
  bool isAppActive() const override { return false; }
  void showNotice(const QString&) override {}
};
}  // namespace

void TestCoreLink::logStreamResumesAfterReconnect() {
  CoreEventManager events;
  CoreService service(engineRunOptions(), nullptr, &events);
  CoreController controller(&service);
  NullTarget target;
  CoreEventHandler handler(target, controller, events);
  handler.setOpenLogs(true);
  {
    EngineFiles first;
    QCOMPARE(await(controller.preload()), QString());
    QTRY_VERIFY(!first.lastRequest("startLog").is_null());
    // Told once: the setting made before the engine came is not queued for it as well.
    QTest::qWait(300);
    QCOMPARE(int(first.requests("startLog").size()), 1);
  }
  EngineFiles second;  // a restarted engine with its own record
  QCOMPARE(await(service.start()), QString());
  QTRY_VERIFY(!second.lastRequest("startLog").is_null());
  handler.setOpenLogs(false);
  QTRY_VERIFY(!second.lastRequest("stopLog").is_null());
}

void TestCoreLink::refusesForeignPeers() {
  LogCapture logs;
  CoreEventManager events;
  CoreService service(engineRunOptions(), nullptr, &events);
  // The platform check accepts a socket of this user.
  QTcpSocket own;
  own.connectToHost(QHostAddress::LocalHost, service.port());
  QVERIFY(own.waitForConnected(5000));
  QTRY_VERIFY(service.isCompleted());
  // Anything the check refuses is logged and closed; the current link stays.
  service.setPeerFilter([](QTcpSocket*) { return velmora::platform::PeerCheck{false, "not the engine"}; });
  QTcpSocket stranger;
  stranger.connectToHost(QHostAddress::LocalHost, service.port());
  QVERIFY(stranger.waitForConnected(5000));
  QTRY_VERIFY(stranger.state() == QAbstractSocket::UnconnectedState);
  QCOMPARE(service.latestConnection(), std::uint64_t(1));
  QCOMPARE(logs.count("Refused a connection", LogLevel::warning), 1);
  QVERIFY(logs.count("not the engine") == 1);
}

namespace {
// Counts a burst's log lines ("<payload> <index>"), checks they come in order without gaps,
// and notes how many had come when the first end of a link was reported.
class BurstListener : public CoreEventListener {
 public:
  int logs = 0;
  int outOfOrder = 0;
  int crashes = 0;
  int logsAtFirstCrash = -1;
  void onLog(const Log& log) override {
    const QString payload = QString::fromStdString(log.payload);
    if (payload.section(' ', -1).toInt() != logs) ++outOfOrder;
    ++logs;
  }
  void onDelay(const Delay&) override {}
  void onRequest(const TrackerInfo&) override {}
  void onLoaded(const QString&) override {}
  void onCrash(const QString&, bool) override {
    if (crashes++ == 0) logsAtFirstCrash = logs;
  }
};
}  // namespace

void TestCoreLink::anEndedLinkDeliversNothingAfterItsEnd() {
  // The link is shut down and the engine started again while a burst is still being read and
  // handed out: the old link's lines all come before its end, none after it (not even once
  // the new link is up), and the new link is served.
  EngineFiles files(ojson{{"logBurst", {{"count", 300000}, {"payload", "old"}}}});
  CoreEventManager events;
  BurstListener listener;
  events.addListener(&listener);
  CoreService service(engineRunOptions(), nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  service.startLog();
  QTRY_VERIFY(listener.logs > 0);
  QVERIFY(await(service.shutdown()));
  QTRY_COMPARE(listener.crashes, 1);
  QVERIFY2(listener.logs < 300000, "the burst ended before the shutdown; nothing was in flight");
  QCOMPARE(listener.logs, listener.logsAtFirstCrash);
  QCOMPARE(await(service.start()), QString());
  QCOMPARE(service.latestConnection(), std::uint64_t(2));
  QVERIFY(!await(service.getMemory()).isEmpty());
  QTest::qWait(300);
  QCOMPARE(listener.logs, listener.logsAtFirstCrash);
  QCOMPARE(listener.outOfOrder, 0);
  QCOMPARE(listener.crashes, 1);
}

void TestCoreLink::destroyedInTheMiddleOfABurst() {
  // The link goes while its reader still holds lines for the UI side: nothing is delivered
  // from it afterwards, and nothing is left running.
  EngineFiles files(ojson{{"logBurst", {{"count", 300000}, {"payload", "burst"}}}});
  CoreEventManager events;
  BurstListener listener;
  events.addListener(&listener);
  {
    CoreService service(engineRunOptions(), nullptr, &events);
    QCOMPARE(await(service.preload()), QString());
    service.startLog();
    QTRY_VERIFY(listener.logs > 0);
  }
  QTRY_COMPARE(events.queued(), std::size_t(0));  // what was handed over before the end
  const int delivered = listener.logs;
  QVERIFY(delivered < 300000);
  QTest::qWait(300);
  QCOMPARE(listener.logs, delivered);
  QCOMPARE(listener.outOfOrder, 0);
}

void TestCoreLink::destroyedWhileCallsWait_data() {
  QTest::addColumn<QString>("call");
  for (const char* call : {"isInit", "getTotalTrafficReply", "setupConfig", "start"})
    QTest::newRow(call) << QString(call);
}

// The link goes while a call waits for a connection, a poll for its answer, a setup for its
// encoding or a start for its engine: each ends without success once its wait is over, and
// touches nothing of the link after that.
void TestCoreLink::destroyedWhileCallsWait() {
  QFETCH(QString, call);
  EngineFiles files(ojson{{"neverConnect", true}});
  ScopedVirtualTime time;
  CoreEventManager events;
  auto options = engineRunOptions();
  auto service = std::make_unique<CoreService>(options, nullptr, &events);
  LogCapture logs;
  std::optional<bool> succeeded;
  auto running = [](CoreService& s, QString call, std::optional<bool>& out) -> QCoro::Task<> {
    if (call == "isInit") {
      const bool ok = co_await s.isInit();
      out = ok;
    } else if (call == "getTotalTrafficReply") {
      const TextReply reply = co_await s.getTotalTrafficReply(false);
      out = reply.answered;
    } else if (call == "setupConfig") {
      auto setting = s.setupConfig(SetupParams());
      const QString error = co_await std::move(setting);
      out = error.isEmpty();
    } else {
      const QString error = co_await s.start();
      out = error.isEmpty();
    }
  }(*service, call, succeeded);
  if (call == "start") QTRY_VERIFY(service->hasChildProcess());
  service.reset();
  time.scheduler.advance(options.connectionWait + 1s);
  QTRY_VERIFY_WITH_TIMEOUT(succeeded.has_value(), 30000);
  QCOMPARE(*succeeded, false);
  QVERIFY(running.isReady());
  QCOMPARE(logs.count("Invoke pre"), 0);
}

namespace {
// A proxy table of about 3 MB.
ojson largeTable() {
  ojson table = ojson::object();
  for (int i = 0; i < 6000; ++i) {
    const std::string name = "proxy " + std::to_string(i);
    table[name] = {{"name", name},          {"type", "Shadowsocks"},
                   {"all", ojson::array()}, {"history", ojson::array()},
                   {"udp", true},           {"icon", std::string(400, 'n')}};
  }
  return table;
}

// A connections reply of about 2.9 MB, as the engine's JSON text.
QString largeConnections() {
  ojson list = ojson::array();
  for (int i = 0; i < 6000; ++i)
    list.push_back({{"id", "c" + std::to_string(i)}, {"upload", i}, {"rule", std::string(400, 'r')}});
  return QString::fromStdString(ojson{{"connections", list}}.dump());
}

// The reply holds every entry of the table, in its order, with its long text.
bool sameTable(const ProxiesReply& reply, const ojson& table) {
  if (!reply.table || reply.table->entries.size() != table.size()) return false;
  std::size_t i = 0;
  for (auto it = table.begin(); it != table.end(); ++it, ++i) {
    const auto& entry = reply.table->entries[i];
    if (entry.first != it.key() || entry.second.name != it.value()["name"].get<std::string>() ||
        entry.second.icon != it.value()["icon"].get<std::string>())
      return false;
  }
  return true;
}

bool small(const EngineConnection::BufferCapacity& c) {
  return c.lines <= EngineConnection::kKeepBytes && c.text <= EngineConnection::kKeepBytes &&
         c.parsers <= EngineConnection::kKeepBytes && c.batchItems <= 2 * EngineConnection::kKeepItems;
}

QByteArray describe(const EngineConnection::BufferCapacity& c) {
  return QByteArray("lines ") + QByteArray::number(qulonglong(c.lines)) + ", text " +
         QByteArray::number(qulonglong(c.text)) + ", parsers " + QByteArray::number(qulonglong(c.parsers)) +
         ", batches " + QByteArray::number(qulonglong(c.batchItems));
}
}  // namespace

void TestCoreLink::givesBackReadBuffersWhenIdle() {
  // The replies come in pieces of 768 KiB with pauses between them, so the link is idle while
  // a line is only partly read.
  const ojson table = largeTable();
  const QString connections = largeConnections();
  EngineFiles files(ojson{
      {"write", {{"chunkSize", 768 * 1024}, {"chunkPauseMs", 150}}},
      {"methods",
       {{"getProxies", {{"reply", table}}}, {"getConnections", {{"reply", connections.toStdString()}}}}}});
  ScopedVirtualTime time;
  CoreEventManager events;
  CoreServiceOptions options = fastOptions();
  options.replyLimit = std::chrono::minutes(10);  // virtual time passes below
  options.idleRelease = std::chrono::seconds(2);
  CoreService service(options, nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  auto* link = service.findChild<EngineConnection*>();
  QVERIFY(link);

  QCOMPARE(await(service.getConnectionsReply()).text, connections);
  const auto grown = link->bufferCapacity();
  QVERIFY2(grown.lines > 2 * EngineConnection::kKeepBytes && grown.parsers > 2 * EngineConnection::kKeepBytes,
           describe(grown));
  // Not before the link has been quiet for the idle time.
  time.scheduler.advance(options.idleRelease - std::chrono::milliseconds(1));
  QTest::qWait(100);
  QCOMPARE(link->bufferCapacity().lines, grown.lines);
  time.scheduler.advance(std::chrono::milliseconds(1));
  QTRY_VERIFY2(small(link->bufferCapacity()), describe(link->bufferCapacity()));

  // Again, and this time the idle time passes while a line is partly read (its start then
  // moves to a buffer of its own size while the rest is still on its way): nothing is lost.
  QCOMPARE(await(service.getConnectionsReply()).text,
           connections);  // grows the buffers again, arming the release
  std::optional<TextReply> second;
  auto reading = [](CoreService& s, std::optional<TextReply>& out) -> QCoro::Task<> {
    out = co_await s.getConnectionsReply();
  }(service, second);
  std::size_t lastPending = 0;
  int idleWhilePartlyRead = 0;
  while (!second) {
    QTest::qWait(10);
    const std::size_t pending = link->bufferCapacity().pendingLine;
    if (pending > 0 && pending != lastPending) {
      lastPending = pending;
      ++idleWhilePartlyRead;
      time.scheduler.advance(options.idleRelease);
    }
  }
  QVERIFY(idleWhilePartlyRead >= 2);
  QCOMPARE(second->text, connections);
  time.scheduler.advance(options.idleRelease);
  QTRY_VERIFY2(small(link->bufferCapacity()), describe(link->bufferCapacity()));

  // A large proxy table comes once per apply, and the groups are made from it next: its
  // buffers go as soon as it is read, with no idle time.
  QVERIFY(sameTable(await(service.getProxiesReply()), table));
  QVERIFY2(small(link->bufferCapacity()), describe(link->bufferCapacity()));
  // And the link reads on as before.
  QCOMPARE(await(service.getConnectionsReply()).text, connections);
}

void TestCoreLink::givesBackBurstBatchesWhenIdle() {
  // A burst fills the batches on their way to the UI side with thousands of lines; once it is
  // over and the link is idle, they shrink back.
  EngineFiles files(ojson{{"logBurst", {{"count", 100000}, {"payload", "burst"}}}});
  ScopedVirtualTime time;
  CoreEventManager events;
  BurstListener listener;
  events.addListener(&listener);
  CoreServiceOptions options = fastOptions();
  options.replyLimit = std::chrono::minutes(10);
  CoreService service(options, nullptr, &events);
  QCOMPARE(await(service.preload()), QString());
  auto* link = service.findChild<EngineConnection*>();
  QVERIFY(link);
  service.startLog();
  QTRY_COMPARE_WITH_TIMEOUT(listener.logs, 100000, 30000);
  QCOMPARE(listener.outOfOrder, 0);
  if (link->bufferCapacity().batchItems <= 2 * EngineConnection::kKeepItems)
    QSKIP("the UI side kept up with the burst: the batches never grew");
  // The release was armed while the burst still ran: the first expiry finds that more came
  // since and waits once more.
  for (int i = 0; i < 3 && !small(link->bufferCapacity()); ++i) {
    time.scheduler.advance(options.idleRelease);
    QTest::qWait(100);
  }
  QVERIFY2(small(link->bufferCapacity()), describe(link->bufferCapacity()));
}

QTEST_GUILESS_MAIN(TestCoreLink)

namespace {
// A connection on loopback and a reader thread: `socket` for a link to take, `peer` the other end.
struct LinkPair {
  QTcpServer server;
  QTcpSocket* socket = nullptr;
  std::unique_ptr<QTcpSocket> peer;
  QThread reader;
  LinkPair() { reader.start(); }
  ~LinkPair() {
    reader.quit();
    reader.wait();
  }
  void connect() {
    QVERIFY(server.listen(QHostAddress::LocalHost));
    socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(socket->waitForConnected(30000));
    QTRY_VERIFY(server.hasPendingConnections());
    peer.reset(server.nextPendingConnection());
  }
};
}  // namespace

// A write larger than the kernel takes at once, then small ones: the first goes partly straight
// into the socket and the rest through the reader thread, and no later write may overtake it.
// Closing the link ends the stream for the peer at once.
void TestCoreLink::writesKeepTheirOrderAndCloseEndsTheStream() {
  LinkPair pair;
  pair.connect();
  if (QTest::currentTestFailed()) return;
  auto& peer = pair.peer;
  auto link = std::make_unique<EngineConnection>(pair.socket, 1, 1 << 20, 2ms, 10s, &pair.reader);
  QByteArray expected(16 * 1024 * 1024, 'a');
  expected.append('\n');
  QVERIFY(link->write(expected));
  for (int i = 0; i < 200; ++i) {
    const QByteArray line = "line " + QByteArray::number(i) + "\n";
    QVERIFY(link->write(line));
    expected += line;
  }
  QByteArray got;
  QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).size() >= expected.size(), 60000);
  QCOMPARE(got.size(), expected.size());
  QVERIFY(got == expected);
  // Small writes once the queue is drained go straight out again, still in order.
  QVERIFY(link->write("after\n"));
  QByteArray after;
  QTRY_VERIFY((after += peer->readAll()).size() >= 6);
  QCOMPARE(after, QByteArray("after\n"));
  link->close();
  QVERIFY(!link->write("late\n"));
  QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
  link.reset();
}

// While the link is quiet, whole lines are read on the UI thread and the reader thread sleeps;
// a burst, a line still arriving and the end of the stream go to the reader, which gives
// reading back once it drains after a short read. Every line arrives once and in order, whichever side
// read it, and nothing after the end. The reader thread is held to tell who reads.
void TestCoreLink::aQuietLinkIsReadWithoutTheReaderThread() {
  LinkPair pair;
  pair.connect();
  if (QTest::currentTestFailed()) return;
  auto& peer = pair.peer;
  QSemaphore hold;
  QSemaphore held;
  auto letGo = qScopeGuard([&hold] { hold.release(8); });  // before the thread is waited for
  auto link = std::make_unique<EngineConnection>(pair.socket, 1, 1 << 20, 2ms, 10s, &pair.reader);
  std::vector<int> ids;
  bool ended = false;
  int afterEnd = 0;
  link->onLine = [&](std::variant<IncomingLine, LineError>&& line, const QByteArray&) {
    if (ended) ++afterEnd;
    if (auto* in = std::get_if<IncomingLine>(&line); in && in->id) ids.push_back(std::stoi(*in->id));
  };
  link->onEnded = [&] { ended = true; };
  int sent = 0;
  auto lines = [&sent](int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
      out += R"({"method":"getIsInit","data":true,"id":")" + QByteArray::number(sent++) + "\"}\n";
    return out;
  };
  auto write = [&peer](const QByteArray& bytes) {
    peer->write(bytes);
    QVERIFY(peer->waitForBytesWritten(30000));
  };
  auto holdReader = [&] {
    QMetaObject::invokeMethod(pair.reader.eventDispatcher(), [&] {
      held.release();
      hold.acquire();
    });
    QVERIFY(held.tryAcquire(1, 30000));
  };
  auto inOrder = [&ids] {
    for (int i = 0; i < int(ids.size()); ++i)
      if (ids[i] != i) return false;
    return true;
  };

  write(lines(1));
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 1u, 30000);  // the reader's, which then stops reading
  holdReader();
  write(lines(3));
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 4u, 30000);
  // More than is read here waits for the reader.
  write(lines(600));
  QTest::qWait(300);
  QCOMPARE(ids.size(), 4u);
  hold.release();
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 604u, 30000);
  // The reader gives reading back once it drains after a read as short as this side takes.
  write(lines(1));
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 605u, 30000);
  holdReader();
  write(lines(2));
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 607u, 30000);
  // A line without its end yet goes to the reader too.
  const QByteArray split = lines(1);
  write(split.first(20));
  QTest::qWait(300);
  hold.release();
  write(split.sliced(20));
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 608u, 30000);
  holdReader();
  write(lines(1));
  QTRY_COMPARE_WITH_TIMEOUT(ids.size(), 609u, 30000);
  // The end of the stream is the reader's to report.
  peer->disconnectFromHost();
  QTest::qWait(300);
  QVERIFY(!ended);
  hold.release();
  QTRY_VERIFY_WITH_TIMEOUT(ended, 30000);
  QVERIFY(inOrder());
  QCOMPARE(ids.size(), 609u);
  QCOMPARE(afterEnd, 0);
}

#include "tst_core_link.moc"
