/*
 * Start-up tests: reading the stored configuration on a first run, migrating an old key, removing
 * leftover temporaries, resolving the locale, sweeping profile files no profile owns, refusing to
 * go on over an unreadable store, and the root object's handling of connectivity changes, the
 * auto-update timer, debounced saving and disposal. Engine builds an engine link over a temporary
 * data folder, VirtualRoot builds a root whose scheduler moves only when a test calls advance, and
 * EngineRoot starts an Engine before building an Application with Recorder's hooks, so the tests
 * can check which hooks ran and in what order.
 */
#include <QSet>
#include <QSignalSpy>

#include "../support/scripted_presenter.h"
#include "application.h"
#include "base/function.h"
#include "base/scheduler.h"
#include "common/path.h"
#include "core/core_controller.h"
#include "core/event.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"
#include "providers/global_state.h"
#include "startup.h"
#include "startup_support.h"

using namespace starttest;
using namespace std::chrono_literals;
using velmora::app::Application;
using velmora::app::ConnectionKind;

namespace {

// In orphanSweep only kA is passed as a live profile id, so kB's file and kC's provider folder
// count as orphans.
constexpr const char* kA = "1700000000001";
constexpr const char* kB = "1700000000002";
constexpr const char* kC = "1700000000003";

// The engine link over the real stand-in engine, initialised on a data folder.
struct Engine {
  // Points AppPath at the data folder first, writes a placeholder file for each geo file name
  // under the assets folder's data directory, and sets a 30 s connection wait and a 20 s reply
  // limit on top of fastOptions.
  explicit Engine(const QString& home) {
    AppPath::instance().setHomeDirPath(home);
    for (const QString& name : velmora::core::CoreController::geoFileNames())
      writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8());
    auto options = coretest::fastOptions();
    options.connectionWait = 30s;
    options.replyLimit = 20s;
    service = std::make_unique<velmora::core::CoreService>(options, nullptr, &events);
    core = std::make_unique<velmora::core::CoreController>(service.get());
    core->setAssetRoot(assets.path());
  }
  // Waits for the service to shut down before the members are destroyed, then clears the home path
  // so no later test inherits this folder.
  ~Engine() {
    await([](velmora::core::CoreService* s) -> QCoro::Task<bool> {
      co_return co_await s->destroy();
    }(service.get()));
    AppPath::instance().setHomeDirPath({});
  }
  // preload must return an empty string and init must report success; a failing check returns from
  // start only, not from the calling test.
  void start() {
    QCOMPARE(await(core->preload()), QString());
    QVERIFY(await(core->init(10)));
  }
  // How many requests of this method the engine files have recorded so far, counted across the
  // whole test.
  int count(const std::string& method) const { return int(files.requests(method).size()); }

  // files, assets and events come before service and core, so they exist when the constructor body
  // uses them and are destroyed after the objects that refer to them.
  coretest::EngineFiles files;
  QTemporaryDir assets;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> core;
};

// An application root on virtual time in a temporary data folder, over an engine link that
// is never started.
struct VirtualRoot {
  QTemporaryDir home;
  // Exists only to call setHomeDirPath while the members are being built: after home has its
  // folder and before service and core, which follow in declaration order.
  bool homeSet = (AppPath::instance().setHomeDirPath(home.path()), true);
  velmora::core::CoreEventManager events;
  velmora::core::CoreService service{coretest::fastOptions(), nullptr, &events};
  velmora::core::CoreController core{&service};
  GlobalState global;
  VirtualScheduler clock;
  Debouncer debouncer{&clock};
  // Initialised after clock and debouncer, so the pointers makeOptions stores refer to members
  // that are already built.
  velmora::app::ApplicationOptions options = makeOptions(clock, debouncer);
  ~VirtualRoot() { AppPath::instance().setHomeDirPath({}); }

  // Routes the root's timers and debouncing through the virtual clock, so timed work runs only
  // inside clock.advance.
  static velmora::app::ApplicationOptions makeOptions(VirtualScheduler& clock, Debouncer& debouncer) {
    velmora::app::ApplicationOptions o;
    o.scheduler = &clock;
    o.debouncer = &debouncer;
    o.env = velmora::builder::BuildEnv::current("1.0.0");
    return o;
  }
};

// Hooks that record the order of what the root asked for.
struct Recorder {
  QStringList calls;
  // Each hook captures this, so the Recorder must outlive the Application holding them; in
  // EngineRoot it is declared before app and so destroyed after it.
  velmora::app::ApplicationHooks hooks() {
    velmora::app::ApplicationHooks h;
    h.savePreferences = [this]() -> QCoro::Task<void> {
      calls << "save";
      co_return;
    };
    h.handleExit = [this]() -> QCoro::Task<void> {
      calls << "exit";
      co_return;
    };
    h.stopLinks = [this] { calls << "stopLinks"; };
    return h;
  }
};

// An application root over the started engine in a temporary data folder, with its hooks
// recorded.
struct EngineRoot {
  // The engine is started before the root is built; the caller's debouncer and env are replaced,
  // while other options such as timings pass through unchanged.
  explicit EngineRoot(velmora::app::ApplicationOptions options = {}) {
    engine.start();
    options.debouncer = &debouncer;
    options.env = velmora::builder::BuildEnv::current("1.0.0");
    app = std::make_unique<Application>(global, *engine.core, engine.events, options, recorder.hooks(),
                                        velmora::controller::DesktopServices{});
  }

  QTemporaryDir home;
  // Follows home so the Engine gets a folder that already exists.
  Engine engine{home.path()};
  GlobalState global;
  Debouncer debouncer;
  Recorder recorder;
  // Declared last so the Application is destroyed before the recorder, debouncer and engine it
  // uses.
  std::unique_ptr<Application> app;
};

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT

 private slots:
  void firstRun_data();
  void firstRun();
  void migration();
  void leftoverConfigTemporaryIsRemoved();
  void locale_data();
  void locale();
  void orphanSweep_data();
  void orphanSweep();
  void corruptStore_data();
  void corruptStore();
  void connectivity();
  void autoUpdateTimer();
  void configSavedAfterChanges();
  void disposal();
};

// ---- stored configuration ----

void TestStartup::firstRun_data() {
  QTest::addColumn<QByteArray>("storeText");  // empty: no store file at all
  QTest::newRow("no store file") << QByteArray();
  // The store exists but has no configuration; the test then checks that its bytes are left
  // exactly as written.
  QTest::newRow("store without a configuration") << QByteArray(R"({"other":"kept"})");
}

void TestStartup::firstRun() {
  QFETCH(QByteArray, storeText);
  QTemporaryDir home;
  const QString storePath = QDir(home.path()).filePath(kSharedPreferencesFileName);
  if (!storeText.isEmpty()) QVERIFY(writeFile(storePath, storeText));
  auto prefs = openPreferences(home.path());
  GlobalState global;
  // Six is passed as the version and must come back in appState.version.
  const auto result = await(velmora::startup::initApp(global, *prefs, 6));

  QVERIFY(result.storeReadable);
  QVERIFY(result.firstRun);
  QVERIFY(global.config() == Config{});
  QVERIFY(global.config().themeProps == defaultThemeProps());
  QCOMPARE(global.appState().version, 6);
  QVERIFY(global.appState().coreStatus == CoreStatus::connecting);
  // Fresh state gets fixed ring capacities: 1000 log and request entries, 30 traffic entries.
  QCOMPARE(global.appState().logs->capacity(), std::size_t(1000));
  QCOMPARE(global.appState().requests->capacity(), std::size_t(1000));
  QCOMPARE(global.appState().traffics->capacity(), std::size_t(30));
  QVERIFY(!global.isPre);
  // A digest must be present and 64 characters long.
  QCOMPARE(global.expectedCoreDigest.value_or(QString()).size(), 64);
  // Start-up itself saves nothing.
  QTest::qWait(50);
  // A folder with no store must still have none; one with a store must keep its bytes.
  QCOMPARE(QFileInfo::exists(storePath), !storeText.isEmpty());
  if (!storeText.isEmpty()) QCOMPARE(readFile(storePath), storeText);
}

void TestStartup::migration() {
  QTemporaryDir home;
  Config stored;
  stored.profiles.push_back(profileWithId(kA, "work"));
  stored.currentProfileId = kA;
  // The configuration and the old ClashConfig key are written separately, the way an older store
  // would hold them.
  storeConfig(home.path(), stored);
  ClashConfig old;
  old.mixedPort = 1234;
  old.allowLan = true;
  {
    // This store handle goes out of scope before openPreferences opens the same file.
    auto opened = KeyValueStore::open(QDir(home.path()).filePath(kSharedPreferencesFileName));
    QVERIFY(opened.store);
    QVERIFY(opened.store->setString(Preferences::kClashConfigKey, QString::fromStdString(toJsonText(old))));
  }

  auto prefs = openPreferences(home.path());
  GlobalState global;
  const auto result = await(velmora::startup::init(global, *prefs));
  QVERIFY(result.storeReadable);
  QVERIFY(!result.firstRun);
  // In memory at once ...
  QVERIFY(global.config().patchClashConfig == old);
  QVERIFY(global.config().profiles == stored.profiles);
  // ... and in the store once the save has run; the old key is gone.
  QVERIFY(QTest::qWaitFor(
      [&] {
        // Reopens the store on each poll, so only what has reached the file counts, not what the
        // first Preferences holds.
        auto again = openPreferences(home.path());
        const auto config = await(again->getConfig());
        return config && config->patchClashConfig == old;
      },
      10000));
  // The old key must be gone once the migrated configuration is saved.
  auto reread = KeyValueStore::open(QDir(home.path()).filePath(kSharedPreferencesFileName));
  QVERIFY(reread.store);
  QVERIFY(!reread.store->contains(Preferences::kClashConfigKey));
}

// A crash between writing "config.yaml" and renaming it leaves its temporary: the next start
// removes it (once it is old enough not to be another instance's write in progress).
void TestStartup::leftoverConfigTemporaryIsRemoved() {
  QTemporaryDir home;
  AppPath::instance().setHomeDirPath(home.path());
  // Writes a small file and backdates its modification time by ageSeconds, so age can be tested
  // without waiting.
  const auto plant = [&](const QString& name, int ageSeconds) {
    QFile f(QDir(home.path()).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("mixed-port: 7890\n");
    f.flush();
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
  };
  plant("config.yaml", 3600);
  // Of the four files, only this one is expected to go: it has a temporary suffix and is an hour
  // old.
  plant("config.yaml.aB3xY9", 3600);
  plant("config.yaml.Zq81Kd", 0);  // a write in progress
  plant("config.yaml.bak", 3600);  // not ours
  auto prefs = openPreferences(home.path());
  GlobalState global;
  (void)await(velmora::startup::init(global, *prefs));
  // Reset right after init, before the checks, so a failing check cannot leave this folder set as
  // home.
  AppPath::instance().setHomeDirPath({});
  QStringList left = QDir(home.path()).entryList({"config.yaml*"}, QDir::Files | QDir::Hidden);
  left.sort();
  QCOMPARE(left, (QStringList{"config.yaml", "config.yaml.Zq81Kd", "config.yaml.bak"}));
}

void TestStartup::locale_data() {
  QTest::addColumn<QString>("setting");  // empty: unset
  QTest::addColumn<QString>("table");
  QTest::newRow("zh_CN") << "zh_CN"
                         << "zh_CN";
  QTest::newRow("ja") << "ja"
                      << "ja";
  // The expected name comes from the same resolver over the system's preferred locales, so this
  // row holds on any machine.
  QTest::newRow("unset follows the system")
      << QString() << l10n::resolveLocaleName(std::nullopt, l10n::systemPreferredLocales());
}

void TestStartup::locale() {
  QFETCH(QString, setting);
  QFETCH(QString, table);
  QTemporaryDir home;
  Config stored;
  if (!setting.isEmpty()) stored.appSetting.locale = setting.toStdString();
  storeConfig(home.path(), stored);
  auto prefs = openPreferences(home.path());
  GlobalState global;
  const auto result = await(velmora::startup::init(global, *prefs));
  QCOMPARE(result.localeName, table);
  // Applies the unset setting again so the next row starts from the system locale, not the one
  // init applied.
  l10n::applyLocaleSetting(std::nullopt);
}

// ---- orphan sweep ----

void TestStartup::orphanSweep_data() {
  QTest::addColumn<QString>("homeName");
  QTest::newRow("plain data folder") << "data";
  // Only entry names count: a data folder whose path has the word must still be swept.
  QTest::newRow("data folder under a 'providers' path") << "providers/data-providers";
}

void TestStartup::orphanSweep() {
  QFETCH(QString, homeName);
  QTemporaryDir root;
  const QString home = QDir(root.path()).filePath(homeName);
  QVERIFY(QDir().mkpath(home));
  const QString profiles = QDir(home).filePath("profiles");
  const QString keptFile = profiles + "/" + kA + ".yaml";
  const QString orphanFile = profiles + "/" + kB + ".yaml";
  // Provider data lives in a folder per profile id under profiles/providers, beside the profile
  // files.
  const QString keptProviders = profiles + "/providers/" + kA;
  const QString orphanProviders = profiles + "/providers/" + kC;
  QVERIFY(writeFile(keptFile, "proxies: []\n"));
  QVERIFY(writeFile(orphanFile, "proxies: []\n"));
  QVERIFY(writeFile(keptProviders + "/proxies/x.yaml", "a"));
  QVERIFY(writeFile(orphanProviders + "/rules/y.yaml", "b"));

  // Only the last extension goes: a leftover "<A>.yaml.bak" belongs to no profile.
  const QString leftover = keptFile + ".bak";
  QVERIFY(writeFile(leftover, "old"));
  // orphanEntries only lists; the expected set holds the orphan provider folder itself, not the
  // file inside it, so whole folders are removed.
  const QStringList orphans = velmora::startup::orphanEntries(profiles, {kA});
  QCOMPARE(QSet<QString>(orphans.begin(), orphans.end()),
           (QSet<QString>{orphanFile, orphanProviders, leftover}));

  Engine engine(home);
  engine.start();
  // Deletion runs through the engine: an empty string means success, and each of the three orphans
  // costs one deleteFile request.
  QCOMPARE(await(velmora::startup::sweepOrphans(*engine.core, profiles, {kA})), QString());
  QVERIFY(!QFileInfo::exists(orphanFile));
  QVERIFY(!QFileInfo::exists(orphanProviders));
  QVERIFY(!QFileInfo::exists(leftover));
  QVERIFY(QFileInfo::exists(keptFile));
  QVERIFY(QFileInfo::exists(keptProviders + "/proxies/x.yaml"));
  // The shared providers folder stays even though one of its entries was removed.
  QVERIFY(QFileInfo(profiles + "/providers").isDir());
  QCOMPARE(engine.count("deleteFile"), 3);
}

// ---- an unreadable store ----

void TestStartup::corruptStore_data() {
  QTest::addColumn<QByteArray>("storeText");
  QTest::addColumn<int>("answer");  // -1 dismissed, 0 cancel, 1 confirm
  QTest::addColumn<bool>("storeRemoved");
  // Three ways to be unreadable: a configuration value that is not JSON, JSON of the wrong shape,
  // and a store file that is not JSON at all.
  const QByteArray notJson = R"({"config":"{not json"})";
  const QByteArray wrongShape = R"({"config":"[1,2]"})";
  const QByteArray brokenFile = "{\"config\": tru";
  QTest::newRow("dismissed") << notJson << -1 << false;
  QTest::newRow("cancelled") << wrongShape << 0 << false;
  QTest::newRow("broken file, cancelled") << brokenFile << 0 << false;
  // Confirming removes the store file, while the profile and provider files below stay.
  QTest::newRow("confirmed clears only the store") << notJson << 1 << true;
}

void TestStartup::corruptStore() {
  QFETCH(QByteArray, storeText);
  QFETCH(int, answer);
  QFETCH(bool, storeRemoved);
  QTemporaryDir home;
  const QString storePath = QDir(home.path()).filePath(kSharedPreferencesFileName);
  QVERIFY(writeFile(storePath, storeText));
  // Files outside the store must keep their contents whatever the answer.
  const QString profileFile = home.filePath(QString("profiles/") + kA + ".yaml");
  const QString providerFile = home.filePath(QString("profiles/providers/") + kB + "/proxies/p.yaml");
  QVERIFY(writeFile(profileFile, "proxies: []\n"));
  QVERIFY(writeFile(providerFile, "cache"));

  Engine engine(home.path());
  auto prefs = openPreferences(home.path());
  GlobalState global;
  // The store is loaded before the Application exists; it must report failure with a non-empty
  // error text.
  const auto loaded = await(velmora::startup::initApp(global, *prefs, 6));
  QVERIFY(!loaded.storeReadable);
  QVERIFY(!loaded.storeError.isEmpty());

  ScriptedPresenter presenter;
  // For the -1 row no default answer is set, so the prompt ends dismissed.
  if (answer >= 0) presenter.defaultAnswer = answer == 1;
  global.setPresenter(&presenter);
  Recorder recorder;
  Debouncer debouncer;
  velmora::app::ApplicationOptions options;
  // Tells the root the store could not be read, which leads start to prompt and exit instead of
  // running normally.
  options.storeReadable = false;
  options.debouncer = &debouncer;
  options.env = velmora::builder::BuildEnv::current("1.0.0");
  velmora::controller::DesktopServices desktop;
  // The path storeRemoved is checked against below.
  desktop.preferencesFile = storePath;
  Application app(global, *engine.core, engine.events, options, recorder.hooks(), desktop);
  QSignalSpy finished(&app, &Application::startUpFinished);
  app.start();
  QVERIFY(finished.wait(10000));

  QCOMPARE(int(presenter.messages.size()), 1);
  QCOMPARE(joinedText(presenter.messages[0].message), appLocalizations().cacheCorrupt());
  // Only the exit hook runs: neither stopLinks nor the save hook is called.
  QCOMPARE(recorder.calls, QStringList{"exit"});
  // Nothing ran on the stand-in defaults: no engine, no sweep, no save over the document.
  QVERIFY(!engine.service->hasChildProcess());
  // A save must now be refused, whatever the answer, so the defaults loaded in place of the
  // unreadable store cannot replace it.
  QVERIFY(!await(prefs->saveConfig(global.config())));
  QCOMPARE(QFileInfo::exists(storePath), !storeRemoved);
  if (!storeRemoved) QCOMPARE(readFile(storePath), storeText);
  QCOMPARE(readFile(profileFile), QByteArray("proxies: []\n"));
  QCOMPARE(readFile(providerFile), QByteArray("cache"));
  global.setPresenter(nullptr);
}

// ---- the root object ----

void TestStartup::connectivity() {
  velmora::app::ApplicationOptions options;
  // Shortens the wait before the local address is refreshed so each case finishes quickly.
  options.timings.localIpDelay = 10ms;
  EngineRoot root(options);
  Application& app = *root.app;
  Engine& engine = root.engine;
  Store& store = root.global.store();

  struct Case {
    QList<ConnectionKind> kinds;
    int closes;  // closeConnections requests after the change
  };
  // Counts are cumulative across cases: the change that includes vpn closes nothing, the wifi-only
  // change adds one closeConnections request and the none change adds another, giving 0, 1 and 2.
  const Case cases[] = {
      {{ConnectionKind::vpn, ConnectionKind::wifi}, 0},
      {{ConnectionKind::wifi}, 1},
      {{ConnectionKind::none}, 2},
  };
  for (const Case& c : cases) {
    const auto checks = store.app().checkIpNum;
    // A placeholder value, so the next check can see the change clear the address.
    store.set<Slice::LocalIp>(std::string("unset"));
    app.onConnectivityChanged(c.kinds);
    QCOMPARE(store.app().localIp.value_or(std::string()), std::string());  // cleared, then refreshed
    // checkIpNum goes up by one when the address is refreshed after the change.
    QVERIFY(QTest::qWaitFor([&] { return store.app().checkIpNum == checks + 1; }, 10000));
    // A request sent after the change marks where its own requests end.
    QVERIFY(await(engine.core->isInit()));
    QCOMPARE(engine.count("closeConnections"), c.closes);
  }
}

void TestStartup::autoUpdateTimer() {
  VirtualRoot root;
  VirtualScheduler& clock = root.clock;
  velmora::app::ApplicationOptions& options = root.options;
  GlobalState& global = root.global;
  options.autoUpdateInterval = 100ms;
  std::vector<std::pair<qint64, qint64>> runs;  // start, end
  bool failNext = true;
  velmora::app::ApplicationHooks hooks;
  // Each run sleeps 30 ms of virtual time and records its start and end; the first run throws,
  // which the timer must survive.
  hooks.autoUpdateProfiles = [&]() -> QCoro::Task<void> {
    const qint64 started = clock.now().count();
    co_await clock.sleep(30ms);
    runs.push_back({started, clock.now().count()});
    if (std::exchange(failNext, false)) throw std::runtime_error("subscription down");  // the timer goes on
  };
  Application app(global, root.core, root.events, options, hooks, {});
  // Arming only schedules the first run, due one interval later; nothing runs before the clock
  // moves.
  app.armAutoUpdate();

  clock.advance(99ms);
  QVERIFY(runs.empty());
  clock.advance(1ms);  // 100: first run starts, ends at 130
  clock.advance(30ms);
  QCOMPARE(int(runs.size()), 1);
  // The error thrown by the first run has not disarmed the timer.
  QVERIFY(app.autoUpdateArmed());
  clock.advance(99ms);  // 229: the next one is due 100 after the end
  QCOMPARE(int(runs.size()), 1);
  clock.advance(1ms);
  clock.advance(30ms);
  QCOMPARE(int(runs.size()), 2);
  // Runs are measured from the end of the previous one: 100 to 130, then 130 plus 100 gives 230 to
  // 260.
  const std::vector<std::pair<qint64, qint64>> expected{{100, 130}, {230, 260}};
  QVERIFY(runs == expected);
}

// The document is saved 3 s after its last change, once for a burst of changes.
void TestStartup::configSavedAfterChanges() {
  VirtualRoot root;
  VirtualScheduler& clock = root.clock;
  GlobalState& global = root.global;
  const QString file = root.home.filePath("shared_preferences.json");
  Preferences preferences(file, std::make_shared<MemoryCredentialStore>());
  // The root saves through this Preferences, so the file appears only when the debounced save
  // runs.
  root.options.preferences = &preferences;
  Application app(global, root.core, root.events, root.options, {}, {});
  const auto setUrl = [&](const std::string& url) {
    global.store().update<Slice::AppSetting>([&](AppSettingProps s) {
      s.testUrl = url;
      return s;
    });
  };

  setUrl("http://127.0.0.1:9/first");
  clock.advance(2000ms);
  setUrl("http://127.0.0.1:9/second");  // restarts the wait
  // The wait restarted at 2000, so the save is due at 5000; at 4999 nothing has been written.
  clock.advance(2999ms);
  QVERIFY(!QFile::exists(file));
  clock.advance(1ms);
  // Polled because the write may finish after the debounce fires at 5000.
  QTRY_VERIFY(QFile::exists(file));
  Preferences reader(file, std::make_shared<MemoryCredentialStore>());
  const std::optional<Config> stored = await(reader.getConfig());
  QVERIFY(stored);
  // One save for the burst, holding the last value only.
  QCOMPARE(stored->appSetting.testUrl, std::string("http://127.0.0.1:9/second"));
}

void TestStartup::disposal() {
  EngineRoot root;
  Application& app = *root.app;
  app.armAutoUpdate();
  QVERIFY(app.autoUpdateArmed());
  // Dispose stops the auto-update timer and the engine's listener, then calls the hooks in this
  // order: stopLinks, save, exit.
  await(app.dispose());
  QVERIFY(!app.autoUpdateArmed());
  QVERIFY(!root.engine.service->isListening());
  QCOMPARE(root.recorder.calls, (QStringList{"stopLinks", "save", "exit"}));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
