#include <QElapsedTimer>

#include <signal.h>
#include <sys/types.h>

#include "controller_fixture.h"
#include "l10n/l10n.h"
#include "providers/selectors.h"

using namespace ctltest;

namespace {
constexpr int kWait = 20000;

// Every change of the busy indicator, in order.
struct LoadingTrace {
  std::vector<bool> values;
  QMetaObject::Connection c;
  explicit LoadingTrace(Store& store) {
    c = QObject::connect(&store, &Store::changed, [this, &store](Slice s) {
      if (s == Slice::Loading) values.push_back(store.app().loading);
    });
  }
  ~LoadingTrace() { QObject::disconnect(c); }
  bool everOn() const { return std::find(values.begin(), values.end(), true) != values.end(); }
};
}  // namespace

class TestControllerEngine : public QObject {
  Q_OBJECT
 private slots:
  void initConnectsAndAppliesOnce_data();
  void initConnectsAndAppliesOnce();
  void profileChangeBeforeInitWaitsForIt();
  void engineThatCannotStartEndsDisconnected();
  void startStopKeepsFirstStartAndZeroesTotals();
  void passEndingAfterStopPublishesNothing();
  void frozenEngineIsNoticedWhileNothingIsDrawn();
  void stopDuringStartShowsNoTraffic();
  void restartIsQuietButACrashIsReported();
  void restartOfADeadEngineKeepsCrashesReported();
  void startOnAHungEngineFailsWithANotice();
  void engineEndWhileRunningStopsTheProxy_data();
  void engineEndWhileRunningStopsTheProxy();
  void tunMatrix_data();
  void tunMatrix();
  void tunWithoutServiceManagerStaysOffAndApplies_data();
  void tunWithoutServiceManagerStaysOffAndApplies();
  void picksInSeveralGroupsAreAllSent();
  void pickDuringSlowApplyIsKept();
  void pickWhileEngineLoadsIsKept();
  void engineBusyLoadingWhileRunningIsKept();
  void unchangedPickStillSends();
  void modes_data();
  void modes();
  void profileChangeClearsDelaysAndShrinksLists();
  void failedSetupIsReportedAndRetriedAtNextStart();
  void emptyGroupsThreeTimesGiveNoGroups();
  void silentApplyShowsNoBusyIndicator();
  void safeRunReports_data();
  void safeRunReports();
  void optionsUpdateUsesTheRealTunValue();
  void overlappingSwitchesEndOnTheLatest_data();
  void overlappingSwitchesEndOnTheLatest();
  void optionsChangedDuringSlowApplyReachEngineAndFile_data();
  void optionsChangedDuringSlowApplyReachEngineAndFile();
  void misbehavingEnginesEndDisconnected_data();
  void misbehavingEnginesEndDisconnected();
  void delayBurstIsOneChangePerBatch();
};

void TestControllerEngine::initConnectsAndAppliesOnce_data() {
  QTest::addColumn<bool>("isService");
  QTest::addColumn<bool>("silentLaunch");
  QTest::newRow("application, shown") << false << false;
  QTest::newRow("application, silent launch") << false << true;
  QTest::newRow("headless") << true << false;
}

void TestControllerEngine::initConnectsAndAppliesOnce() {
  QFETCH(bool, isService);
  QFETCH(bool, silentLaunch);
  Options o;
  o.isService = isService;
  o.config.appSetting.silentLaunch = silentLaunch;
  Fixture f(o);
  std::vector<QString> window;
  // Window calls are recorded with the core status at that moment.
  f.controller.reset();
  velmora::controller::ControllerDeps deps{*f.global, *f.core, *f.loop};
  deps.debouncer = &f.debouncer;
  deps.env = velmora::builder::BuildEnv::current(QStringLiteral("1.0.0"));
  deps.timings.debounce = 200ms;
  deps.osVersion = 10;
  deps.desktop.showWindow = [&] {
    window.push_back("show " + QString(f.store().app().isInit ? "init" : "early"));
  };
  deps.desktop.hideWindow = [&] {
    window.push_back("hide " + QString(f.store().app().isInit ? "init" : "early"));
  };
  f.controller = std::make_unique<AppController>(std::move(deps));
  f.global->setAppController(f.controller.get());

  QElapsedTimer clock;
  clock.start();
  await(f.controller->init());
  // The application never connects in less than the minimum (the headless entry has none).
  const auto took = clock.elapsed();
  if (!isService) QVERIFY2(took >= 290, qPrintable(QString::number(took)));
  QCOMPARE(f.store().app().isInit, true);
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QCOMPARE(f.count("setupConfig"), 1);
  QCOMPARE(f.count("initClash"), 1);
  // Asked once (the handshake's answer serves start-up), and the log setting told once.
  QCOMPARE(f.count("getIsInit"), 1);
  QCOMPARE(f.count("startLog") + f.count("stopLog"), 1);
  QCOMPARE(window, std::vector<QString>{silentLaunch ? "hide early" : "show early"});
  QCOMPARE(f.store().app().groups.size(), std::size_t(4));  // with GLOBAL
  QVERIFY(f.global->lastSetupState.has_value());
  QCOMPARE(f.global->lastSetupState->profileId, std::string(kProfileId));
  QVERIFY(f.presenter.notices.empty());
  QVERIFY(f.presenter.messages.empty());
  // Stopped at start (no autoRun): no loop, and the IP check follows after its debounce.
  QVERIFY(!f.global->startTime);
  const auto checks = f.store().app().checkIpNum;
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().checkIpNum > checks, kWait);
}

// A profile chosen while start-up has not yet initialised the engine (an import at first start)
// is applied once the engine is initialised: no setup reaches it before, no refusal is shown.
void TestControllerEngine::profileChangeBeforeInitWaitsForIt() {
  Fixture f;
  f.store().set<Slice::CurrentProfileId>(std::optional<std::string>(kOtherProfileId));
  QTest::qWait(300);
  await(f.controller->init());
  QTRY_COMPARE_WITH_TIMEOUT(f.global->lastSetupState ? f.global->lastSetupState->profileId : std::string(),
                            std::string(kOtherProfileId), kWait);
  QTest::qWait(500);
  QStringList order;
  for (const QByteArray& line : f.files.receivedLines()) {
    const ojson j = ojson::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    const std::string method = j.is_object() ? j.value("method", std::string()) : std::string();
    if (method == "initClash" || method == "setupConfig") order << QString::fromStdString(method);
  }
  QVERIFY(!order.isEmpty());
  QCOMPARE(order.front(), QString("initClash"));
  QVERIFY(f.presenter.notices.empty());
}

void TestControllerEngine::engineThatCannotStartEndsDisconnected() {
  Options o;
  o.corePath = QDir::temp().filePath("no-such-engine-here/Tessaric");
  o.connectionWait = 200ms;
  Fixture f(o);
  await(f.controller->init());
  QCOMPARE(f.store().app().coreStatus, CoreStatus::disconnected);
  QCOMPARE(f.store().app().isInit, true);
  QVERIFY(!f.presenter.notices.empty());
  QVERIFY(!f.presenter.notices.front().text.isEmpty());
}

void TestControllerEngine::startStopKeepsFirstStartAndZeroesTotals() {
  Fixture f;
  await(f.controller->init());
  // Starting up stopped runs the stop sequence once, which resets the engine's figures; the
  // request is not waited for, so it is counted once it has arrived.
  QTRY_COMPARE_WITH_TIMEOUT(f.count("resetTraffic"), 1, kWait);
  await(f.controller->updateStatus(true));
  QVERIFY(f.global->startTime);
  const QDateTime first = *f.global->startTime;
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().runTime.has_value(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().traffics->size() >= 1, kWait);
  QCOMPARE(f.count("startListener"), 1);

  QTest::qWait(20);
  await(f.controller->updateStatus(true));
  QCOMPARE(*f.global->startTime, first);
  QVERIFY(sel::isStart(f.store()));

  await(f.controller->updateStatus(false));
  QVERIFY(!f.global->startTime);
  QCOMPARE(f.store().app().totalTraffic, (Traffic{0, 0}));
  QCOMPARE(f.store().app().traffics->size(), std::size_t(0));
  QVERIFY(!f.store().app().runTime.has_value());
  QVERIFY(f.count("stopListener") >= 1);
  // The stop resets them once more, and only once.
  QTRY_COMPARE_WITH_TIMEOUT(f.count("resetTraffic"), 2, kWait);
  // No late pass brings the figures back.
  QTest::qWait(1500);
  QCOMPARE(f.count("resetTraffic"), 2);
  QCOMPARE(f.store().app().totalTraffic, (Traffic{0, 0}));
  QVERIFY(!f.store().app().runTime.has_value());
  QCOMPARE(f.store().app().traffics->size(), std::size_t(0));
}

void TestControllerEngine::passEndingAfterStopPublishesNothing() {
  Options o;
  // A slow engine: the pass is still waiting for its figures when the user stops.
  o.scenario = {{"methods",
                 {{"getTraffic", {{"delayMs", 800}, {"reply", "{\"up\":7,\"down\":9}"}}},
                  {"getTotalTraffic", {{"delayMs", 800}, {"reply", "{\"up\":70,\"down\":90}"}}}}}};
  Fixture f(o);
  await(f.controller->init());
  await(f.controller->updateStatus(true));
  QTRY_VERIFY_WITH_TIMEOUT(f.count("getTraffic") == 1, kWait);
  await(f.controller->updateStatus(false));
  QTRY_VERIFY_WITH_TIMEOUT(!f.loop->isPassRunning(), kWait);
  QTest::qWait(1500);
  QCOMPARE(f.count("getTraffic"), 1);  // no further pass
  QCOMPARE(f.store().app().totalTraffic, (Traffic{0, 0}));
  QCOMPARE(f.store().app().traffics->size(), std::size_t(0));
  QVERIFY(!f.store().app().runTime.has_value());
}

// The child engine of this process (the stand-in's file name), or 0.
pid_t childEnginePid() {
  const QDir proc(QStringLiteral("/proc"));
  const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ...": the name may hold spaces, so it is read up to the last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (rest.value(1) == self && name == "Tessaric") return pid;
  }
  return 0;
}

// While the window is hidden or in the tray nothing is drawn, but the figures are still fetched
// every period: traffic is sampled, and an engine that freezes is noticed as it is while shown
// (the run stops, the desktop proxy is taken off it, the user is told).
void TestControllerEngine::frozenEngineIsNoticedWhileNothingIsDrawn() {
  Options o;
  o.pollLimit = 300ms;
  Fixture f(o);
  await(f.controller->init());
  await(f.controller->updateStatus(true));
  QTRY_VERIFY_WITH_TIMEOUT(f.count("getTraffic") >= 2, kWait);
  // The program's own drawing pause, as hiding the window to the tray starts it.
  struct Resume {
    ~Resume() { velmora::render().resume(); }
  } resume;
  velmora::render().pause();
  QTRY_VERIFY_WITH_TIMEOUT(velmora::render().isPaused(), kWait);
  const int paused = f.count("getTraffic");
  QTRY_VERIFY_WITH_TIMEOUT(f.count("getTraffic") >= paused + 2, kWait);  // passes go on
  QVERIFY(f.store().app().traffics->size() >= 1);

  f.presenter.notices.clear();
  coretest::LogCapture logs;
  const pid_t engine = childEnginePid();
  QVERIFY(engine > 0);
  QCOMPARE(::kill(engine, SIGSTOP), 0);
  struct Continue {
    pid_t pid;
    ~Continue() { ::kill(pid, SIGCONT); }
  } thaw{engine};
  QTRY_VERIFY_WITH_TIMEOUT(!f.global->startTime.has_value(), kWait);
  QVERIFY(velmora::render().isPaused());
  QCOMPARE(f.store().app().coreStatus, CoreStatus::disconnected);
  QVERIFY(!f.store().app().runTime.has_value());
  QVERIFY(!f.global->selectors().proxyState.value().isStart);
  QVERIFY(logs.count("did not answer 3 polls in a row") >= 1);
  QCOMPARE(f.presenter.noticeTexts(), QStringList{appLocalizations().coreStopped()});
}

// Start, then Stop while the engine has not yet answered the start of its listener: nothing of
// the start may show after the stop.
void TestControllerEngine::stopDuringStartShowsNoTraffic() {
  Options o;
  o.scenario = {{"methods", {{"startListener", {{"delayMs", 800}}}}}};
  Fixture f(o);
  await(f.controller->init());
  auto starting = f.controller->updateStatus(true);
  QTRY_VERIFY_WITH_TIMEOUT(f.count("startListener") == 1, kWait);
  await(f.controller->updateStatus(false));
  await(std::move(starting));
  QTest::qWait(2000);
  QCOMPARE(f.count("getTraffic"), 0);
  QCOMPARE(f.store().app().traffics->size(), std::size_t(0));
  QVERIFY(!f.store().app().runTime.has_value());
  QVERIFY(!sel::isStart(f.store()));
}

void TestControllerEngine::restartIsQuietButACrashIsReported() {
  Options o;
  // getMemory hangs up half way: a real end of the engine's connection.
  o.scenario = {{"methods", {{"getMemory", {{"cutAfter", 3}}}}}};
  Fixture f(o);
  await(f.controller->init());
  const int setups = f.count("setupConfig");

  await(f.controller->restartCore());
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QCOMPARE(f.count("setupConfig"), setups + 1);
  QTRY_VERIFY_WITH_TIMEOUT(!f.global->pendingCoreRestart, kWait);
  QTest::qWait(300);
  QVERIFY2(f.presenter.notices.empty(), qPrintable(f.presenter.noticeTexts().join('|')));

  // A reconnect after nothing was shut down leaves no stale restart flag behind.
  await(f.controller->tryStartCore());
  QVERIFY(!f.global->pendingCoreRestart);

  (void)await(f.core->getMemory());
  QTRY_COMPARE_WITH_TIMEOUT(f.store().app().coreStatus, CoreStatus::disconnected, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(int(f.presenter.notices.size()), 1, kWait);

  // The next start reconnects a new engine (pendingCoreRestart cleared afterwards).
  await(f.controller->updateStatus(true));
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QVERIFY(!f.global->pendingCoreRestart);
}

// "Restart core" while the engine is already gone shuts nothing down, so no end of a link
// follows: a later crash of the engine it brought up is still told, and the run stops.
void TestControllerEngine::restartOfADeadEngineKeepsCrashesReported() {
  Options o;
  // getMemory hangs up half way: a real end of the engine's connection.
  o.scenario = {{"methods", {{"getMemory", {{"cutAfter", 3}}}}}};
  Fixture f(o);
  await(f.controller->init());
  (void)await(f.core->getMemory());
  QTRY_COMPARE_WITH_TIMEOUT(f.store().app().coreStatus, CoreStatus::disconnected, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(int(f.presenter.notices.size()), 1, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!f.core->isCompleted(), kWait);
  f.presenter.notices.clear();

  await(f.controller->restartCore());
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QVERIFY(!f.global->pendingCoreRestart);
  await(f.controller->updateStatus(true));
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().runTime.has_value(), kWait);
  QVERIFY(f.presenter.notices.empty());

  (void)await(f.core->getMemory());
  QTRY_COMPARE_WITH_TIMEOUT(f.store().app().coreStatus, CoreStatus::disconnected, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(f.presenter.noticeTexts(), QStringList{appLocalizations().coreStopped()}, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!f.global->startTime.has_value(), kWait);
  QVERIFY(!f.store().app().runTime.has_value());
}

// The engine hangs while the proxy is stopped (it stopped answering after it had connected and
// been set up): a Start fails within the start-up reply limit with a notice that says so, never
// runs the timer nor points the desktop proxy at it, and lets the engine go; the next Start
// brings up a new one.
void TestControllerEngine::startOnAHungEngineFailsWithANotice() {
  Options o;
  o.scenario = {{"methods", {{"getMemory", {{"hang", true}}}}}};
  Fixture f(o);
  await(f.controller->init());
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QVERIFY(!sel::isStart(f.store()));
  auto asking = f.core->getMemory();  // from here on the engine answers nothing
  QTRY_COMPARE_WITH_TIMEOUT(f.count("getMemory"), 1, kWait);
  // Only the limit can end the start's wait now (nothing will arrive): a short one.
  auto options = f.service->options();
  options.startupReplyLimit = 1s;
  f.service->setOptions(options);
  bool proxySet = false;
  QObject watch;
  f.global->selectors().proxyState.listen(
      &watch, [&](const auto&, const ProxyState& next) { proxySet = proxySet || next.isStart; });
  f.presenter.notices.clear();
  coretest::LogCapture logs;

  await(f.controller->updateStatus(true));
  QCOMPARE(f.count("startListener"), 1);
  QCOMPARE(f.presenter.noticeTexts(),
           QStringList{appLocalizations().coreStartNoAnswer(QStringLiteral("1 s"))});
  QCOMPARE(logs.count("did not answer the start within 1 s", LogLevel::warning), 1);
  QVERIFY(!f.global->startTime);
  QVERIFY(!f.store().app().runTime.has_value());
  QVERIFY(!proxySet);
  QCOMPARE(f.store().app().coreStatus, CoreStatus::disconnected);
  QTRY_VERIFY_WITH_TIMEOUT(!f.service->hasChildProcess(), kWait);
  (void)await(std::move(asking));
  QTest::qWait(1500);
  QCOMPARE(f.count("getTraffic"), 0);
  QVERIFY(!f.store().app().runTime.has_value());
  // Letting the hung engine go is no crash to report.
  QCOMPARE(f.presenter.notices.size(), std::size_t(1));

  // The next Start brings up a new engine and runs.
  options.startupReplyLimit = 30s;
  f.service->setOptions(options);
  await(f.controller->updateStatus(true));
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().runTime.has_value(), kWait);
  QVERIFY(proxySet);
  QCOMPARE(f.presenter.notices.size(), std::size_t(1));
}

// The engine goes away while the proxy runs (it dies, or it hangs with its socket open and
// stops answering the polls): the user is told in words, the run stops (no timer, no desktop
// proxy on a dead port) and the next start brings up a new engine.
void TestControllerEngine::engineEndWhileRunningStopsTheProxy_data() {
  QTest::addColumn<QByteArray>("scenario");
  QTest::addColumn<QString>("logged");
  QTest::newRow("dies") << QByteArray(R"({"methods": {"getMemory": {"cutAfter": 3}}})")
                        << "The engine stopped";
  QTest::newRow("stops answering")
      << QByteArray(R"({"methods": {"getMemory": {"silent": true}, "getTraffic": {"silent": true},
                                    "getTotalTraffic": {"silent": true}}})")
      << "did not answer 3 polls in a row";
}

void TestControllerEngine::engineEndWhileRunningStopsTheProxy() {
  QFETCH(QByteArray, scenario);
  QFETCH(QString, logged);
  Options o;
  o.scenario = ojson::parse(scenario.toStdString());
  o.pollLimit = 300ms;
  Fixture f(o);
  await(f.controller->init());
  await(f.controller->updateStatus(true));
  QVERIFY(f.global->startTime.has_value());
  f.presenter.notices.clear();
  coretest::LogCapture logs;
  auto asking = f.core->getMemory();
  QTRY_COMPARE_WITH_TIMEOUT(f.store().app().coreStatus, CoreStatus::disconnected, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!f.global->startTime.has_value(), kWait);
  QVERIFY(!f.store().app().runTime.has_value());
  QVERIFY(!f.global->selectors().proxyState.value().isStart);
  QTRY_VERIFY_WITH_TIMEOUT(!f.service->hasChildProcess(), kWait);
  QVERIFY2(logs.count(logged) >= 1, qPrintable(logged));
  QCOMPARE(f.presenter.noticeTexts(), QStringList{appLocalizations().coreStopped()});
  (void)await(std::move(asking));
  QTest::qWait(1500);
  QVERIFY(!f.store().app().runTime.has_value());
  // The next start brings up a new engine.
  await(f.controller->updateStatus(true));
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().runTime.has_value(), kWait);
}

void TestControllerEngine::tunMatrix_data() {
  QTest::addColumn<bool>("realBefore");
  QTest::addColumn<bool>("wanted");
  QTest::addColumn<AuthorizeCode>("answer");
  QTest::addColumn<int>("authorizeCalls");
  QTest::addColumn<bool>("resultIsError");
  QTest::addColumn<bool>("realAfter");
  QTest::addColumn<bool>("restarted");
  QTest::newRow("on, helper running") << false << true << AuthorizeCode::none << 1 << false << true << false;
  QTest::newRow("on, install refused")
      << false << true << AuthorizeCode::error << 1 << false << false << false;
  QTest::newRow("on, installed now") << false << true << AuthorizeCode::success << 1 << true << false << true;
  QTest::newRow("off while on") << true << false << AuthorizeCode::success << 0 << false << false << false;
  QTest::newRow("on while on") << true << true << AuthorizeCode::error << 0 << false << true << false;
  QTest::newRow("off while off") << false << false << AuthorizeCode::success << 0 << false << false << false;
}

void TestControllerEngine::tunMatrix() {
  QFETCH(bool, realBefore);
  QFETCH(bool, wanted);
  QFETCH(AuthorizeCode, answer);
  QFETCH(int, authorizeCalls);
  QFETCH(bool, resultIsError);
  QFETCH(bool, realAfter);
  QFETCH(bool, restarted);
  Fixture f;
  await(f.controller->connectCore());
  f.store().set<Slice::RealTunEnable>(realBefore);
  f.authorizer.answer = answer;
  const int inits = f.count("initClash") + f.count("getIsInit");
  const auto result = await(f.controller->requestAdmin(wanted));
  QCOMPARE(f.authorizer.calls, authorizeCalls);
  QCOMPARE(result.type == ResultType::error, resultIsError);
  QCOMPARE(result.message, std::string());
  if (!resultIsError) QCOMPARE(result.data, std::optional<bool>(realAfter));
  QCOMPARE(f.store().app().realTunEnable, realAfter);
  QCOMPARE(f.count("initClash") + f.count("getIsInit") > inits, restarted);
}

// TUN cannot get its rights: the service manager cannot be asked (no systemctl, sc cannot run)
// or the helper service was not installed. The switch goes off, the user is told why, and the
// setup and the options update go on without TUN.
void TestControllerEngine::tunWithoutServiceManagerStaysOffAndApplies_data() {
  QTest::addColumn<bool>("raises");
  QTest::addColumn<QString>("notice");
  QTest::newRow("no service manager")
      << true << appLocalizations().tunNoServiceManager(QStringLiteral("systemctl could not be started"));
  QTest::newRow("helper service not installed") << false << appLocalizations().tunNoHelperService();
}

void TestControllerEngine::tunWithoutServiceManagerStaysOffAndApplies() {
  QFETCH(bool, raises);
  QFETCH(QString, notice);
  Fixture f;
  await(f.controller->init());
  f.authorizer.raises = raises;
  f.authorizer.answer = AuthorizeCode::error;
  const int setups = f.count("setupConfig");
  const int updates = f.count("updateConfig");
  // Switching TUN on reaches the engine by itself as an options update.
  f.controller->updateTun();
  QTRY_VERIFY_WITH_TIMEOUT(f.count("updateConfig") > updates, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(!f.store().app().loading, kWait);
  QVERIFY(!f.store().config().patchClashConfig.tun.enable);
  QCOMPARE(f.presenter.noticeTexts(), QStringList{notice});
  // The next apply sets up the profile without TUN and asks for nothing more.
  const int asked = f.authorizer.calls;
  await(f.controller->applyProfile(false));
  QCOMPARE(f.count("setupConfig"), setups + 1);
  QCOMPARE(f.authorizer.calls, asked);
  QCOMPARE(f.received("updateConfig").back().value("tun", ojson::object()).value("enable", true), false);
  QVERIFY(!f.store().app().realTunEnable);
  QFile written(AppPath::instance().configFilePath());
  QVERIFY(written.open(QIODevice::ReadOnly));
  const QByteArray yaml = written.readAll();
  const qsizetype tun = yaml.indexOf("\ntun:");
  QVERIFY2(tun >= 0, yaml.constData());
  QVERIFY2(yaml.mid(tun, yaml.indexOf("\n", yaml.indexOf("enable:", tun)) - tun).endsWith("enable: false"),
           yaml.constData());
  QCOMPARE(f.presenter.notices.size(), std::size_t(1));
  const auto result = await(f.controller->requestAdmin(true));
  QCOMPARE(result.type, ResultType::success);
  QCOMPARE(result.data, std::optional<bool>(false));
}

void TestControllerEngine::picksInSeveralGroupsAreAllSent() {
  Fixture f;
  await(f.controller->init());
  const int groupLoads = f.count("getProxies");
  for (const char* group : {"G1", "G2", "G3"}) {
    f.controller->updateCurrentSelectedMap(group, "b");
    f.controller->changeProxyDebounce(group, "b");
  }
  // A second pick in G2 within the window replaces the first one of that group.
  f.controller->updateCurrentSelectedMap("G2", "a");
  f.controller->changeProxyDebounce("G2", "a");
  const auto profile = sel::currentProfile(f.store());
  QCOMPARE(profile->selectedMap.size(), std::size_t(3));
  QCOMPARE(profile->selectedMap.value("G2"), std::string("a"));

  QTRY_COMPARE_WITH_TIMEOUT(f.count("changeProxy"), 3, kWait);
  std::set<std::pair<std::string, std::string>> sent;
  for (const auto& d : f.received("changeProxy"))
    sent.insert({d.value("group-name", std::string()), d.value("proxy-name", std::string())});
  QCOMPARE(sent, (std::set<std::pair<std::string, std::string>>{{"G1", "b"}, {"G2", "a"}, {"G3", "b"}}));
  // closeConnections is on by default; the groups are reloaded once after the burst.
  QTRY_VERIFY_WITH_TIMEOUT(f.count("closeConnections") >= 1, kWait);
  QTRY_VERIFY_WITH_TIMEOUT(f.count("getProxies") > groupLoads, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(f.controller->getSelectedProxyName("G2"), std::optional<std::string>("a"), kWait);
}

// A pick made while an apply is still building reaches the engine at once; the setup that
// follows must carry it, not the choice of when the build began.
void TestControllerEngine::pickDuringSlowApplyIsKept() {
  Options o;
  o.scenario = {{"methods", {{"getConfig", {{"delayMs", 1500}}}}}};
  Fixture f(o);
  await(f.controller->init());
  const int reads = f.count("getConfig");
  auto applying = f.controller->applyProfile(false);
  QTRY_VERIFY_WITH_TIMEOUT(f.count("getConfig") > reads, kWait);
  f.controller->updateCurrentSelectedMap("G1", "b");
  await(f.controller->changeProxy("G1", "b"));
  await(std::move(applying));
  const auto setups = f.received("setupConfig");
  QVERIFY(!setups.empty());
  QCOMPARE(setups.back().value("selected-map", ojson::object()).value("G1", std::string()), std::string("b"));
  const auto groups = await(f.core->getProxiesGroups(QString(), {}, {}, ProxiesSortType::none));
  const auto g1 = std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.name == "G1"; });
  QVERIFY(g1 != groups.end());
  QCOMPARE(g1->now, std::optional<std::string>("b"));
}

// A pick made while the engine is still loading a setup must not be undone by that load: the
// engine, the store and the groups all end on the pick. The engine holds every setup until a
// pick reaches it (or 5 s have passed), so a pick sent during the load always lands in it.
void TestControllerEngine::pickWhileEngineLoadsIsKept() {
  Options o;
  o.scenario = {{"methods", {{"setupConfig", {{"holdMs", 5000}, {"holdUntil", "changeProxy"}}}}}};
  Fixture f(o);
  await(f.controller->init());
  QCOMPARE(f.count("setupConfig"), 1);
  auto applying = f.controller->applyProfile(false);
  QTRY_COMPARE_WITH_TIMEOUT(f.count("setupConfig"), 2, kWait);
  f.controller->updateCurrentSelectedMap("G1", "b");
  f.controller->changeProxyDebounce("G1", "b");
  await(std::move(applying));
  QTRY_COMPARE_WITH_TIMEOUT(f.count("changeProxy"), 1, kWait);
  // Asked after the pick on the same link: the engine has served the pick by then.
  const auto groups = await(f.core->getProxiesGroups(QString(), {}, {}, ProxiesSortType::none));
  const auto g1 = std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.name == "G1"; });
  QVERIFY(g1 != groups.end());
  QCOMPARE(g1->now, std::optional<std::string>("b"));
  QCOMPARE(sel::currentProfile(f.store())->selectedMap.value("G1"), std::string("b"));
  auto shown = [&f]() -> std::optional<std::string> {
    for (const Group& g : f.store().app().groups)
      if (g.name == "G1") return g.now;
    return std::nullopt;
  };
  QTRY_COMPARE_WITH_TIMEOUT(shown(), std::optional<std::string>("b"), kWait);
  QVERIFY2(f.presenter.notices.empty(), qPrintable(f.presenter.noticeTexts().join('|')));
}

// An engine loading a large profile on a loaded machine answers nothing for a while, the
// traffic polls included. While the proxy runs that is no hang: the apply ends applied, the
// engine stays and the run goes on.
void TestControllerEngine::engineBusyLoadingWhileRunningIsKept() {
  Options o;
  o.scenario = {{"methods", {{"setupConfig", {{"busyMs", 4000}}}}}};
  o.pollLimit = 300ms;
  Fixture f(o);
  await(f.controller->init());
  await(f.controller->updateStatus(true));
  QVERIFY(f.global->startTime.has_value());
  QTRY_VERIFY_WITH_TIMEOUT(f.store().app().runTime.has_value(), kWait);
  const int polls = f.count("getTraffic");
  f.presenter.notices.clear();
  coretest::LogCapture logs;
  await(f.controller->applyProfile(false));
  QCOMPARE(logs.count("polls in a row"), 0);
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
  QVERIFY(f.global->startTime.has_value());
  QVERIFY2(f.presenter.notices.empty(), qPrintable(f.presenter.noticeTexts().join('|')));
  QCOMPARE(f.count("setupConfig"), 2);
  QVERIFY(!f.store().app().groups.empty());
  // The polls went on throughout, and go on after it.
  QVERIFY(f.count("getTraffic") > polls);
  const int after = f.count("getTraffic");
  QTRY_VERIFY_WITH_TIMEOUT(f.count("getTraffic") > after, kWait);
  QCOMPARE(f.store().app().coreStatus, CoreStatus::connected);
}

void TestControllerEngine::unchangedPickStillSends() {
  Fixture f;
  await(f.controller->init());
  f.controller->updateCurrentSelectedMap("G1", "b");
  const auto before = f.store().config().profiles;
  int changes = 0;
  // Disconnected before `changes` goes: the fixture's teardown still changes the store.
  const auto counting =
      QObject::connect(&f.store(), &Store::changed, [&](Slice s) { changes += s == Slice::Profiles; });
  f.controller->updateCurrentSelectedMap("G1", "b");
  QObject::disconnect(counting);
  QCOMPARE(changes, 0);
  f.controller->changeProxyDebounce("G1", "b");
  QTRY_COMPARE_WITH_TIMEOUT(f.count("changeProxy"), 1, kWait);
}

void TestControllerEngine::modes_data() {
  QTest::addColumn<Mode>("from");
  QTest::addColumn<Mode>("cycled");
  QTest::newRow("rule") << Mode::rule << Mode::global;
  QTest::newRow("global") << Mode::global << Mode::direct;
  QTest::newRow("direct") << Mode::direct << Mode::rule;
}

void TestControllerEngine::modes() {
  QFETCH(Mode, from);
  QFETCH(Mode, cycled);
  Options o;
  o.config.patchClashConfig.mode = from;
  o.config.profiles[0].currentGroupName = "G1";
  Fixture f(o);
  const auto checks = f.store().app().checkIpNum;
  f.controller->updateMode();
  QCOMPARE(f.store().config().patchClashConfig.mode, cycled);
  QCOMPARE(f.controller->getCurrentGroupName(), std::optional<std::string>("G1"));

  f.controller->changeMode(from);
  QCOMPARE(f.store().config().patchClashConfig.mode, from);
  QCOMPARE(f.controller->getCurrentGroupName(),
           std::optional<std::string>(from == Mode::global ? "GLOBAL" : "G1"));
  QTRY_COMPARE_WITH_TIMEOUT(f.store().app().checkIpNum, checks + 1, kWait);
}

void TestControllerEngine::profileChangeClearsDelaysAndShrinksLists() {
  Fixture f;
  await(f.controller->init());
  f.controller->setDelay(Delay{"a", "http://127.0.0.1:9/generate_204", 120});
  QVERIFY(!f.store().app().delayMap.empty());
  const int setups = f.count("setupConfig");

  f.store().set<Slice::CurrentProfileId>(std::optional<std::string>(kOtherProfileId));
  QVERIFY(f.store().app().delayMap.empty());
  QCOMPARE(f.store().app().logs->capacity(), std::size_t(500));
  QCOMPARE(f.store().app().requests->capacity(), std::size_t(500));
  QCOMPARE(f.store().app().logs->size(), std::size_t(0));
  QTRY_COMPARE_WITH_TIMEOUT(f.count("setupConfig"), setups + 1, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(f.global->lastSetupState ? f.global->lastSetupState->profileId : std::string(),
                            std::string(kOtherProfileId), kWait);
}

void TestControllerEngine::failedSetupIsReportedAndRetriedAtNextStart() {
  Options o;
  o.scenario = {{"methods", {{"setupConfig", {{"reply", "config refused"}}}}}};
  Fixture f(o);
  coretest::LogCapture logs;
  await(f.controller->init());
  QCOMPARE(f.presenter.noticeTexts(), QStringList{"config refused"});
  QVERIFY(logs.count("null===> config refused", LogLevel::warning) == 1);
  QCOMPARE(f.count("setupConfig"), 1);
  // Groups are reloaded all the same, from what the engine holds (nothing but GLOBAL).
  QVERIFY(f.count("getProxies") >= 1);
  QCOMPARE(f.store().app().groups.size(), std::size_t(1));
  QVERIFY(!f.global->lastSetupState.has_value());  // forgotten: the engine does not hold it

  await(f.controller->updateStatus(true));
  QTRY_COMPARE_WITH_TIMEOUT(f.count("setupConfig"), 2, kWait);
  QTRY_COMPARE_WITH_TIMEOUT(int(f.presenter.notices.size()), 2, kWait);
}

void TestControllerEngine::emptyGroupsThreeTimesGiveNoGroups() {
  Options o;
  o.scenario = {{"methods", {{"getProxies", {{"reply", ojson::object()}}}}}};
  Fixture f(o);
  await(f.controller->connectCore());
  f.store().set<Slice::Groups>({Group{}});
  const int before = f.count("getProxies");
  await(f.controller->updateGroups());
  QCOMPARE(f.count("getProxies") - before, 3);
  QVERIFY(f.store().app().groups.empty());
  QVERIFY(f.presenter.notices.empty());
}

void TestControllerEngine::silentApplyShowsNoBusyIndicator() {
  Options o;
  o.scenario = {{"methods", {{"setupConfig", {{"reply", "bad rules"}}}}}};
  Fixture f(o);
  await(f.controller->connectCore());
  {
    LoadingTrace trace(f.store());
    await(f.controller->applyProfile(true));
    QVERIFY(!trace.everOn());
    QCOMPARE(f.presenter.noticeTexts(), QStringList{"bad rules"});  // still told
  }
  {
    LoadingTrace trace(f.store());
    await(f.controller->applyProfile(false));
    QVERIFY(trace.everOn());
    QCOMPARE(f.presenter.notices.size(), std::size_t(2));
  }
}

void TestControllerEngine::safeRunReports_data() {
  QTest::addColumn<bool>("needLoading");
  QTest::addColumn<bool>("silence");
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("notices");
  QTest::addColumn<int>("dialogs");
  QTest::addColumn<QString>("logLine");
  QTest::newRow("loading, not silent: notice") << true << false << QString() << 1 << 0 << "null===> boom";
  QTest::newRow("silent") << false << true << "save" << 1 << 0 << "save===> boom";
  QTest::newRow("not silent: dialog") << false << false << QString() << 0 << 1 << "null===> boom";
}

void TestControllerEngine::safeRunReports() {
  QFETCH(bool, needLoading);
  QFETCH(bool, silence);
  QFETCH(QString, title);
  QFETCH(int, notices);
  QFETCH(int, dialogs);
  QFETCH(QString, logLine);
  Options o;
  o.corePath = QDir::temp().filePath("no-such-engine-here/Tessaric");
  o.connectionWait = 200ms;
  Fixture f(o);
  coretest::LogCapture logs;
  velmora::controller::SafeRunOptions options;
  if (!title.isEmpty()) options.title = title;
  options.needLoading = needLoading;
  options.silence = silence;
  const auto value = await(f.controller->safeRun<int>(
      []() -> QCoro::Task<int> {
        throw std::runtime_error("boom");
        co_return 1;
      },
      options));
  QVERIFY(!value.has_value());
  QCOMPARE(int(f.presenter.notices.size()), notices);
  QCOMPARE(int(f.presenter.messages.size()), dialogs);
  if (dialogs) QCOMPARE(joinedText(f.presenter.messages.front().message), QStringLiteral("boom"));
  QCOMPARE(logs.count(logLine, LogLevel::warning), 1);
  const auto ok = await(f.controller->safeRun<int>([]() -> QCoro::Task<int> { co_return 7; }, options));
  QCOMPARE(ok, std::optional<int>(7));
}

void TestControllerEngine::optionsUpdateUsesTheRealTunValue() {
  Fixture f;
  await(f.controller->init());
  f.authorizer.answer = AuthorizeCode::error;  // no rights: TUN stays off
  f.controller->updateTun();                   // the stored option asks for TUN
  QVERIFY(f.store().config().patchClashConfig.tun.enable);
  QTRY_VERIFY_WITH_TIMEOUT(f.count("updateConfig") >= 1, kWait);
  const ojson sent = f.received("updateConfig").back();
  QCOMPARE(sent["tun"]["enable"].get<bool>(), false);
  QCOMPARE(f.authorizer.calls, 1);
  QVERIFY(!f.store().app().realTunEnable);
}

QTEST_MAIN(TestControllerEngine)
#include "tst_controller_engine.moc"

namespace {
// Profile B's own groups, so the engine's state tells which profile it runs.
const char* kOtherYaml =
    "proxies:\n"
    "  - {name: a, type: http, server: 127.0.0.1, port: 1081}\n"
    "proxy-groups:\n"
    "  - {name: OnlyInB, type: select, proxies: [a]}\n"
    "rules:\n"
    "  - MATCH,OnlyInB\n";
}  // namespace

void TestControllerEngine::overlappingSwitchesEndOnTheLatest_data() {
  // Profile A's override script takes 1.5 s; B's setup is quick. Each switch comes 250 ms
  // after the one before, so every later switch arrives while A's setup still runs.
  QTest::addColumn<QStringList>("switches");  // "A" or "B", in order
  QTest::addColumn<QStringList>("applied");   // the profiles set up after start-up, in order
  QTest::newRow("slow A, then B") << QStringList{"A", "B"} << QStringList{"A", "B"};
  QTest::newRow("A, B, A, B: the waiting ones give way")
      << QStringList{"A", "B", "A", "B"} << QStringList{"A", "B"};
  QTest::newRow("A, B, A: back on A") << QStringList{"A", "B", "A"} << QStringList{"A", "A"};
}

void TestControllerEngine::overlappingSwitchesEndOnTheLatest() {
  QFETCH(QStringList, switches);
  QFETCH(QStringList, applied);
  Options o;
  o.config.currentProfileId = kOtherProfileId;
  o.config.profiles[0].overwrite.type = OverwriteType::script;
  o.config.profiles[0].overwrite.scriptOverwrite.scriptId = "slow";
  o.config.scripts.push_back(
      Script{"slow", "slow",
             "function main(c) { const t = Date.now(); while (Date.now() - t < 1500) {} return c; }"});
  Fixture f(o);
  writeFile(*AppPath::instance().getProfilePath(kOtherProfileId), kOtherYaml);
  await(f.controller->init());
  QCOMPARE(f.count("setupConfig"), 1);
  for (const QString& to : switches) {
    f.store().set<Slice::CurrentProfileId>(
        std::optional<std::string>(to == "A" ? kProfileId : kOtherProfileId));
    QTest::qWait(250);
  }
  QTRY_COMPARE_WITH_TIMEOUT(f.count("setupConfig"), 1 + int(applied.size()), kWait);
  QTest::qWait(2500);  // nothing else follows
  QCOMPARE(f.count("setupConfig"), 1 + int(applied.size()));
  // Every setup that ran built its profile once: the engine read that profile's file.
  QStringList built;
  for (const ojson& path : f.received("getConfig"))
    built << (QString::fromStdString(path.get<std::string>()).contains(kProfileId) ? "A" : "B");
  QCOMPARE(built.mid(1), applied);
  const bool onA = switches.back() == "A";
  QCOMPARE(f.global->lastSetupState->profileId, std::string(onA ? kProfileId : kOtherProfileId));
  const QByteArray written =
      enginetest::readFile(QDir(AppPath::instance().homeDirPath()).filePath("config.yaml"));
  QCOMPARE(written.contains("OnlyInB"), !onA);
  QTRY_VERIFY_WITH_TIMEOUT(!f.store().app().groups.empty(), kWait);
  const auto& groups = f.store().app().groups;
  const bool engineOnB =
      std::any_of(groups.begin(), groups.end(), [](const Group& g) { return g.name == "OnlyInB"; });
  QCOMPARE(engineOnB, !onA);
  QVERIFY(f.presenter.noticeTexts().isEmpty());
}

// A mode, log level or port chosen while a switch to a profile whose apply is slow is under
// way (a slow override script, a slow step of the engine) is what the engine and config.yaml
// hold in the end, not the options the slow setup began with.
void TestControllerEngine::optionsChangedDuringSlowApplyReachEngineAndFile_data() {
  QTest::addColumn<bool>("slowScript");  // else the engine reads the profile slowly
  QTest::addColumn<QString>("option");
  QTest::addColumn<QByteArray>("written");  // in config.yaml, and in the options update
  QTest::newRow("mode, slow override script") << true << "mode" << QByteArray("mode: \"global\"");
  QTest::newRow("mode, slow profile reading") << false << "mode" << QByteArray("mode: \"global\"");
  QTest::newRow("log level, slow override script") << true << "log" << QByteArray("log-level: \"debug\"");
  QTest::newRow("port, slow profile reading") << false << "port" << QByteArray("mixed-port: 17891");
}

void TestControllerEngine::optionsChangedDuringSlowApplyReachEngineAndFile() {
  QFETCH(bool, slowScript);
  QFETCH(QString, option);
  QFETCH(QByteArray, written);
  Options o;
  o.config.patchClashConfig.mode = Mode::rule;
  o.config.patchClashConfig.logLevel = LogLevel::info;
  o.config.patchClashConfig.mixedPort = 17890;
  if (slowScript) {
    o.config.profiles[1].overwrite.type = OverwriteType::script;
    o.config.profiles[1].overwrite.scriptOverwrite.scriptId = "slow";
    o.config.scripts.push_back(
        Script{"slow", "slow",
               "function main(c) { const t = Date.now(); while (Date.now() - t < 2000) {} return c; }"});
  } else {
    o.scenario = {{"methods", {{"getConfig", {{"delayMs", 2000}}}}}};
  }
  Fixture f(o);
  writeFile(*AppPath::instance().getProfilePath(kOtherProfileId), kOtherYaml);
  await(f.controller->init());
  const QString configPath = QDir(AppPath::instance().homeDirPath()).filePath("config.yaml");
  QVERIFY2(enginetest::readFile(configPath).contains("mode: \"rule\""),
           enginetest::readFile(configPath).left(400).constData());
  const int reads = f.count("getConfig");
  f.store().set<Slice::CurrentProfileId>(std::optional<std::string>(kOtherProfileId));
  // The switch's build has asked the engine for the profile: its slow step is under way.
  QTRY_COMPARE_WITH_TIMEOUT(f.count("getConfig"), reads + 1, kWait);
  if (option == "mode") {
    f.controller->changeMode(Mode::global);
  } else {
    f.store().updatePatchClashConfig([&option](const ClashConfig& c) -> std::optional<ClashConfig> {
      ClashConfig next = c;
      if (option == "log")
        next.logLevel = LogLevel::debug;
      else
        next.mixedPort = 17891;
      return next;
    });
  }
  QTRY_VERIFY2_WITH_TIMEOUT(enginetest::readFile(configPath).contains(written) &&
                                enginetest::readFile(configPath).contains("OnlyInB"),
                            enginetest::readFile(configPath).left(400).constData(), 30000);
  QTRY_VERIFY_WITH_TIMEOUT(!f.store().app().loading, kWait);
  QTest::qWait(1500);  // whatever follows has been sent
  // The engine's last word on its options: a setup that read the file above, or an options
  // update that carries the same.
  ojson last;
  for (const QByteArray& line : f.files.receivedLines()) {
    const ojson j = ojson::parse(line.toStdString(), nullptr, false);
    const std::string method = j.is_object() ? j.value("method", std::string()) : std::string();
    if (method == "setupConfig" || method == "updateConfig") last = j;
  }
  QVERIFY(last.is_object());
  if (last["method"] == "updateConfig") {
    ojson data = last["data"];
    if (data.is_string()) data = ojson::parse(data.get<std::string>());
    if (option == "mode") QCOMPARE(data.value("mode", std::string()), std::string("global"));
    if (option == "log") QCOMPARE(data.value("log-level", std::string()), std::string("debug"));
    if (option == "port") QCOMPARE(data.value("mixed-port", 0), 17891);
  }
  QVERIFY(enginetest::readFile(configPath).contains(written));
  QCOMPARE(f.store().config().patchClashConfig.mode, option == "mode" ? Mode::global : Mode::rule);
  QVERIFY(f.presenter.noticeTexts().isEmpty());
}

void TestControllerEngine::misbehavingEnginesEndDisconnected_data() {
  QTest::addColumn<QByteArray>("scenario");
  QTest::addColumn<int>("connectMs");
  QTest::addColumn<int>("replyMs");
  QTest::addColumn<QString>("notice");
  // A short limit only where that limit passing is the outcome (an engine that never connects,
  // one that never answers); elsewhere the engine's own reply or exit is waited for.
  QTest::newRow("never connects") << QByteArray(R"({"neverConnect": true})") << 800 << 30000
                                  << "did not connect";
  QTest::newRow("exits right after connecting") << QByteArray(R"({"exitAfterConnectMs": 0, "exitCode": 3})")
                                                << 30000 << 30000 << "closed its connection";
  QTest::newRow("never answers") << QByteArray(R"({"silent": true})") << 30000 << 800
                                 << "did not answer within 0.8 s";
  QTest::newRow("answers with wrong types") << QByteArray(R"({"methods": {"getIsInit": {"reply": "yes"}}})")
                                            << 30000 << 30000 << "answered in a form";
}

void TestControllerEngine::misbehavingEnginesEndDisconnected() {
  QFETCH(QByteArray, scenario);
  QFETCH(int, connectMs);
  QFETCH(int, replyMs);
  QFETCH(QString, notice);
  Options o;
  o.scenario = ojson::parse(scenario.toStdString());
  o.connectionWait = std::chrono::milliseconds(connectMs);
  o.startupReplyLimit = std::chrono::milliseconds(replyMs);
  // Start at launch: still one try of the engine at start-up.
  o.config.appSetting.autoRun = true;
  Fixture f(o);
  coretest::LogCapture startLogs;
  await(f.controller->init());
  QCOMPARE(f.store().app().coreStatus, CoreStatus::disconnected);
  QVERIFY(f.store().app().isInit);
  // Once the start has failed, the controller's next calls (the profile, the groups) end at
  // once: none waits for a connection that cannot come.
  QCOMPARE(startLogs.count("TimeoutException"), 0);
  // One failure, one notice: no request that was never sent (the profile) is reported too.
  QTest::qWait(1500);
  const QString notices = f.presenter.noticeTexts().join(" | ");
  QCOMPARE(f.presenter.notices.size(), std::size_t(1));
  QVERIFY2(notices.contains(notice), qPrintable(notices));
  QCOMPARE(startLogs.count("null===>"), 0);
  QCOMPARE(startLogs.count("while reading the profile"), 0);
  QCOMPARE(f.count("getConfig"), 0);
  QVERIFY(!f.core->isCompleted());
  QVERIFY(!f.service->hasChildProcess());
  QVERIFY(f.store().app().groups.empty());

  // Start with such an engine: one bounded try to bring it up, then the failure is told and
  // nothing runs (no timer, no desktop proxy, no engine call left waiting for a connection).
  f.presenter.notices.clear();
  coretest::LogCapture logs;
  await(f.controller->updateStatus(true));
  QTest::qWait(1500);
  QVERIFY(!f.global->startTime);
  QVERIFY(!f.store().app().runTime.has_value());
  QVERIFY(!f.global->selectors().proxyState.value().isStart);
  QCOMPARE(f.count("startListener"), 0);
  QCOMPARE(logs.count("Invoke pre"), 0);
  QCOMPARE(f.store().app().coreStatus, CoreStatus::disconnected);
  QCOMPARE(f.presenter.notices.size(), std::size_t(1));
  QVERIFY2(f.presenter.noticeTexts().join(" | ").contains(notice),
           qPrintable(f.presenter.noticeTexts().join(" | ")));
  QCOMPARE(logs.count("null===>"), 0);
}

void TestControllerEngine::delayBurstIsOneChangePerBatch() {
  // 10,000 distinct delay results pushed by the engine at once, as a large group test does.
  constexpr int kCount = 10000;
  ojson events = ojson::array();
  for (int i = 0; i < kCount; ++i) {
    // Appended, not "p" + text: GCC 12 warns wrongly about the latter at -O3.
    std::string name = "p";
    name += std::to_string(i);
    events.push_back(ojson{{"type", "delay"},
                           {"data", ojson{{"name", name}, {"url", "http://127.0.0.1:9/t"}, {"value", i}}}});
  }
  Options o;
  o.scenario = ojson{{"events", events}};
  Fixture f(o);
  int changes = 0;
  QObject::connect(&f.store(), &Store::changed, [&](Slice s) {
    if (s == Slice::DelayDataSource) ++changes;
  });
  QCOMPARE(await(f.core->preload()), QString());
  auto complete = [&] {
    const auto& map = f.store().app().delayMap;
    const auto it = map.find("http://127.0.0.1:9/t");
    return it != map.end() && it->second.size() == std::size_t(kCount);
  };
  QTRY_VERIFY_WITH_TIMEOUT(complete(), kWait);
  // One change per delivered batch, never one per event.
  QVERIFY2(changes >= 1 && changes <= 100, qPrintable(QString::number(changes)));
  QCOMPARE(f.store().app().delayMap.at("http://127.0.0.1:9/t").at("p9999"),
           std::optional<std::int64_t>(9999));
}
