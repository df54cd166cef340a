/*
 * Tests of the controller's desktop-facing calls on a Fixture whose engine path names a folder
 * that does not exist, so the core never connects. withDesktop swaps the fixture's controller for
 * one built with scripted DesktopServices and registers it with the global state. Each test drives
 * one controller method, then checks the recorded desktop calls, the presenter's messages and the
 * store. Dialog answers come from the presenter's answer queue, one per message shown.
 */
#include "controller_fixture.h"

// The controller's desktop-facing operations: deep links, window visibility, the unreadable
// preferences question, the setup check after an override edit and the local address.
// No engine is started here.

#include "common/utils.h"
#include "l10n/l10n.h"
#include "providers/selectors.h"

using namespace ctltest;

namespace {

Options noEngine() {
  Options o;
  o.corePath = QDir::temp().filePath("no-such-engine-here/Tessaric");
  // Kept short, since the connection can never succeed.
  o.connectionWait = 200ms;
  return o;
}

// Rebuilds the fixture's controller with desktop services.
void withDesktop(Fixture& f, velmora::controller::DesktopServices desktop) {
  // The old controller is destroyed before the new one is built. Afterwards the global state is
  // pointed at the new one, so callbacks reach the controller under test.
  f.controller.reset();
  velmora::controller::ControllerDeps deps{*f.global, *f.core, *f.loop};
  deps.debouncer = &f.debouncer;
  // A short debounce and a short local address delay keep the waits in these tests brief.
  deps.timings.debounce = 200ms;
  deps.timings.localIpDelay = 100ms;
  deps.desktop = std::move(desktop);
  f.controller = std::make_unique<AppController>(std::move(deps));
  f.global->setAppController(f.controller.get());
}

}  // namespace

class TestControllerDesktop : public QObject {
  Q_OBJECT
 private slots:
  void deepLinkAsksBeforeAdding_data();
  void deepLinkAsksBeforeAdding();
  void visibilityToggle_data();
  void visibilityToggle();
  void unreadablePreferences_data();
  void unreadablePreferences();
  void setupCheckOnlyWhileRunning();
  void localAddressAfterAPause();
  void toggles();
  void initInstallsTheErrorHookAndGoesOnAfterFailures();
};

void TestControllerDesktop::deepLinkAsksBeforeAdding_data() {
  QTest::addColumn<std::optional<bool>>("answer");
  QTest::addColumn<int>("added");
  QTest::newRow("confirmed") << std::optional<bool>(true) << 1;
  QTest::newRow("cancelled") << std::optional<bool>(false) << 0;
  QTest::newRow("dismissed") << std::optional<bool>() << 0;
}

// initLink gives its handler to listenAppLinks, and the test calls it as the desktop would. The
// URL holds markup, so the dialog must quote it verbatim as a link span padded with spaces. Only a
// true answer reaches addProfileFormURL.
void TestControllerDesktop::deepLinkAsksBeforeAdding() {
  QFETCH(std::optional<bool>, answer);
  QFETCH(int, added);
  Fixture f(noEngine());
  std::function<void(const QString&)> handler;
  QStringList urls;
  velmora::controller::DesktopServices d;
  d.listenAppLinks = [&](std::function<void(const QString&)> h) { handler = std::move(h); };
  d.addProfileFormURL = [&](const QString& url) { urls << url; };
  withDesktop(f, d);
  f.controller->initLink();
  QVERIFY(handler);
  f.presenter.answers.push_back(answer);
  handler(QStringLiteral("http://127.0.0.1:8/sub?x=<b>1</b>"));
  // QTRY spins the event loop so that work the handler starts can finish before the count is
  // checked.
  QTRY_COMPARE(int(urls.size()), added);
  QCOMPARE(f.presenter.messages.size(), std::size_t(1));
  const MessageRequest& m = f.presenter.messages.front();
  QCOMPARE(m.title, appLocalizations().add() + appLocalizations().profile());
  QCOMPARE(m.message.size(), std::size_t(3));
  QCOMPARE(m.message[1].text, QStringLiteral(" http://127.0.0.1:8/sub?x=<b>1</b> "));
  QCOMPARE(m.message[1].style, TextSpan::Style::link);
  QCOMPARE(m.message[2].text, appLocalizations().create() + appLocalizations().profile());
  if (added) QCOMPARE(urls.front(), QStringLiteral("http://127.0.0.1:8/sub?x=<b>1</b>"));
}

void TestControllerDesktop::visibilityToggle_data() {
  QTest::addColumn<std::optional<bool>>("visible");
  QTest::addColumn<QString>("call");
  QTest::newRow("visible") << std::optional<bool>(true) << "hide";
  QTest::newRow("hidden") << std::optional<bool>(false) << "show";
  QTest::newRow("unknown") << std::optional<bool>() << "hide";
}

// Only a known false shows the window; true and an unknown state both hide it.
void TestControllerDesktop::visibilityToggle() {
  QFETCH(std::optional<bool>, visible);
  QFETCH(QString, call);
  Fixture f(noEngine());
  QStringList calls;
  velmora::controller::DesktopServices d;
  d.isWindowVisible = [visible]() -> QCoro::Task<std::optional<bool>> { co_return visible; };
  d.showWindow = [&] { calls << "show"; };
  d.hideWindow = [&] { calls << "hide"; };
  withDesktop(f, d);
  await(f.controller->updateVisible());
  QCOMPARE(calls, QStringList{call});
}

void TestControllerDesktop::unreadablePreferences_data() {
  QTest::addColumn<bool>("readable");
  QTest::addColumn<std::optional<bool>>("answer");
  QTest::addColumn<bool>("fileKept");
  QTest::addColumn<int>("exits");
  QTest::newRow("readable") << true << std::optional<bool>(true) << true << 0;
  QTest::newRow("unreadable, clear") << false << std::optional<bool>(true) << false << 1;
  QTest::newRow("unreadable, cancel") << false << std::optional<bool>(false) << true << 1;
}

// A readable file asks nothing. An unreadable one shows the cache-corrupt question, deletes the
// file only on confirm, and calls handleExit after either answer.
void TestControllerDesktop::unreadablePreferences() {
  QFETCH(bool, readable);
  QFETCH(std::optional<bool>, answer);
  QFETCH(bool, fileKept);
  QFETCH(int, exits);
  Fixture f(noEngine());
  const QString file = f.home.filePath("shared_preferences.json");
  writeFile(file, "{broken");
  int exitCalls = 0;
  velmora::controller::DesktopServices d;
  d.preferencesReadable = [readable] { return readable; };
  d.preferencesFile = file;
  d.handleExit = [&] { ++exitCalls; };
  withDesktop(f, d);
  f.presenter.answers.push_back(answer);
  await(f.controller->handlePreference());
  QCOMPARE(QFile::exists(file), fileKept);
  QCOMPARE(exitCalls, exits);
  QCOMPARE(int(f.presenter.messages.size()), exits);
  if (exits) QCOMPARE(joinedText(f.presenter.messages.front().message), appLocalizations().cacheCorrupt());
}

// checkNeedSetup schedules setupClashConfig only once startTime is set; while it is empty, the
// differing setup state is ignored. Afterwards the pending call is cancelled and startTime
// cleared, so nothing runs later.
void TestControllerDesktop::setupCheckOnlyWhileRunning() {
  Fixture f(noEngine());
  f.global->lastSetupState = SetupState{};  // differs from the current profile's state
  f.controller->checkNeedSetup();
  QVERIFY(!f.debouncer.isPending(FunctionTag::setupClashConfig));
  f.global->startTime = QDateTime::currentDateTime().addSecs(-5);
  f.controller->checkNeedSetup();
  QVERIFY(f.debouncer.isPending(FunctionTag::setupClashConfig));
  f.debouncer.cancel(FunctionTag::setupClashConfig);
  f.global->startTime.reset();
}

void TestControllerDesktop::localAddressAfterAPause() {
  Fixture f(noEngine());
  withDesktop(f, {});
  f.store().set<Slice::LocalIp>(std::optional<std::string>("stale"));
  // updateLocalIp sets the address to an empty string before its task is awaited, and fills in the
  // real local address after the delay.
  auto pending = f.controller->updateLocalIp();
  QCOMPARE(f.store().app().localIp, std::optional<std::string>(""));
  await(std::move(pending));
  QCOMPARE(f.store().app().localIp, std::optional<std::string>(Utils::getLocalIpAddress().toStdString()));
}

void TestControllerDesktop::toggles() {
  Fixture f(noEngine());
  // The starting values are read first, so the test checks that each update call flips its flag
  // once, whatever the defaults are.
  const bool tun = f.store().config().patchClashConfig.tun.enable;
  const bool proxy = f.store().config().networkProps.systemProxy;
  const bool launch = f.store().config().appSetting.autoLaunch;
  f.controller->updateTun();
  f.controller->updateSystemProxy();
  f.controller->updateAutoLaunch();
  QCOMPARE(f.store().config().patchClashConfig.tun.enable, !tun);
  QCOMPARE(f.store().config().networkProps.systemProxy, !proxy);
  QCOMPARE(f.store().config().appSetting.autoLaunch, !launch);
  f.controller->toProfiles();
  QCOMPARE(f.store().app().pageLabel, PageLabel::profiles);
  f.controller->backBlock();
  QVERIFY(f.store().app().backBlock);
  f.controller->unBackBlock();
  QVERIFY(!f.store().app().backBlock);
}

// Neither the missing engine nor the throwing autoCheckUpdate stops init. The failure becomes a
// warning log, the tray is updated once, isInit is set, and the core stays disconnected. The hook
// passed to installErrorHook logs message and stack as one warning.
void TestControllerDesktop::initInstallsTheErrorHookAndGoesOnAfterFailures() {
  Fixture f(noEngine());
  coretest::LogCapture logs;
  std::function<void(const QString&, const QString&)> hook;
  int trays = 0;
  velmora::controller::DesktopServices d;
  d.installErrorHook = [&](auto h) { hook = std::move(h); };
  d.updateTray = [&](const TrayState&) { ++trays; };
  d.autoCheckUpdate = [] { throw std::runtime_error("update check broke"); };
  withDesktop(f, d);
  await(f.controller->init());
  QVERIFY(hook);
  hook(QStringLiteral("layout failed"), QStringLiteral("frame 1"));
  QCOMPARE(logs.count("exception: layout failed stack: frame 1", LogLevel::warning), 1);
  QCOMPARE(logs.count("update check broke", LogLevel::warning), 1);
  QCOMPARE(trays, 1);
  QVERIFY(f.store().app().isInit);  // no engine, a failing helper step: start-up still ends
  QCOMPARE(f.store().app().coreStatus, CoreStatus::disconnected);
}

QTEST_MAIN(TestControllerDesktop)
#include "tst_controller_desktop.moc"
