// The controller's data entries against real files, a loopback release server and the
// engine: saving and clearing the configuration, the log export, the update check and its
// dialog, the disclaimer, hot keys, backup and restore, and leaving through back or exit.

#include "../net/http_stub.h"
#include "common/picker.h"
#include "controller_fixture.h"
#include "net/request.h"
#include "profiles/archive.h"
#include "profiles/backup.h"

using namespace ctltest;

namespace {

// The operating system's save dialog, answered from a script: the next path, or none.
class ScriptedDialogs : public FileDialogs {
 public:
  // The answer for every saveFile call: a path is returned as it stands, and std::nullopt stands
  // for a cancelled dialog. It is not consumed, so later calls get the same value.
  std::optional<QString> nextSave;
  // Each file name passed to saveFile, in call order. Tests use it to check how many save dialogs
  // were opened and which name was proposed.
  QStringList suggested;
  // No test here opens a file, so every call yields no path.
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString name) override {
    suggested << name;
    co_return nextSave;
  }
};

// What the desktop was asked to do.
struct DesktopLog {
  // Besides these, armForcedExit adds "armed" and stopProxy adds "saved" or "unsaved" just before
  // its "proxy". A full exit therefore reads armed, saved, proxy, exit.
  QStringList steps;  // in order: "proxy", "exit", "hide"
  // When set, stopProxy throws after it has recorded its steps. backOrExit uses this to check that
  // the exit sequence still reaches "exit".
  bool proxyFails = false;
  int hides = 0;
  int exits = 0;
  // backOrExit expects this to equal exits, so arming happens once for each real exit and never on
  // the hide or blocked paths.
  int forcedExitsArmed = 0;
  int proxyStops = 0;
  // URLs that openUrl accepted. When openError is set the call throws before appending, so the
  // list stays empty.
  QList<QUrl> opened;
  QString openError;  // non-empty: opening raises this
};

// How far the application core is brought up: store changes that need a new setup reach
// the engine, so those tests run start-up first.
enum class Start { none, engine, init };

// Members are declared so that dialogs, picker, desktop and update are built before fixture, whose
// options hold raw pointers back into this Rig. In reverse order of destruction, fixture goes
// first, before the objects its desktop lambdas point at.
struct Rig {
  // When release is given, it replaces the controller's checkForUpdate; an empty function keeps
  // the default. Start::engine only preloads the core, Start::init runs the controller's full
  // init, and Start::none starts nothing.
  explicit Rig(Start start, Config config = makeConfig(),
               std::function<QCoro::Task<std::optional<ojson>>()> release = {})
      : dialogs(std::make_shared<ScriptedDialogs>()),
        picker(dialogs),
        update(std::move(release)),
        fixture(makeOptions(std::move(config), this)) {
    // preload reports success as an empty error string.
    if (start == Start::engine) QCOMPARE(await(fixture.core->preload()), QString());
    if (start == Start::init) await(fixture.controller->init());
  }
  // The adjust lambda captures the Rig pointer, not copies. The desktop callbacks write straight
  // into this Rig's DesktopLog, and the picker handed to the deps is this Rig's own.
  static Options makeOptions(Config config, Rig* rig) {
    Options o;
    o.config = std::move(config);
    o.adjust = [rig](velmora::controller::ControllerDeps& deps) {
      deps.picker = &rig->picker;
      auto& d = deps.desktop;
      DesktopLog* log = &rig->desktop;
      d.hideWindow = [log] {
        ++log->hides;
        log->steps << "hide";
      };
      d.exitProcess = [log] {
        ++log->exits;
        log->steps << "exit";
      };
      d.armForcedExit = [log] {
        ++log->forcedExitsArmed;
        log->steps << "armed";
      };
      // It records whether the shared preferences file exists at the moment the proxy is stopped,
      // which lets tests check that the save comes first. The failure is thrown only after both
      // steps are logged.
      d.stopProxy = [log]() -> QCoro::Task<void> {
        ++log->proxyStops;
        // The configuration is saved before the proxy step.
        log->steps << (QFile::exists(AppPath::instance().sharedPreferencesPath()) ? "saved" : "unsaved")
                   << "proxy";
        if (log->proxyFails) throw std::runtime_error("proxy service gone");
        co_return;
      };
      d.openUrl = [log](const QUrl& url) {
        if (!log->openError.isEmpty()) throw std::runtime_error(log->openError.toStdString());
        log->opened << url;
      };
      // Only a non-empty release source overrides the controller's update check.
      if (rig->update) deps.checkForUpdate = rig->update;
    };
    return o;
  }
  ~Rig() {
    // Work the changes started (a debounced apply) ends before the engine goes.
    QTest::qWait(400);
  }
  Store& store() { return fixture.store(); }
  AppController& controller() { return *fixture.controller; }
  ScriptedPresenter& presenter() { return fixture.presenter; }
  // Reads the preferences file back through a fresh Preferences reader with an empty in-memory
  // credential store, so the result shows what reached disk. An empty optional is what the tests
  // treat as "nothing saved".
  std::optional<Config> stored() {
    Preferences reader(AppPath::instance().sharedPreferencesPath(),
                       std::make_shared<MemoryCredentialStore>());
    return await(reader.getConfig());
  }

  std::shared_ptr<ScriptedDialogs> dialogs;
  Picker picker;
  DesktopLog desktop;
  std::function<QCoro::Task<std::optional<ojson>>()> update;
  Fixture fixture;
};

// A missing or unreadable file gives an empty array, so callers that must tell "absent" from
// "empty" check QFile::exists separately.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A release record in the update service's shape. updateDialog expects the tag as a headline and
// each "- " line of the body as its own line.
ojson release() {
  return ojson{{"tag_name", "v1.2.0"},
               {"body", "## Changes\n- faster start\n- fixed the tray\n"},
               {"download_page", "http://127.0.0.1:1/download"}};
}

}  // namespace

class TestControllerData : public QObject {
  Q_OBJECT
 private slots:
  void saveAndClear();
  void saveDebounced();
  void exportLogs_data();
  void exportLogs();
  void updateDialog_data();
  void updateDialog();
  void updateCheckOverLoopback_data();
  void updateCheckOverLoopback();
  void disclaimer_data();
  void disclaimer();
  void hotKeys();
  void backupRoundTrip_data();
  void backupRoundTrip();
  void badArchivesChangeNothing_data();
  void badArchivesChangeNothing();
  void backOrExit_data();
  void backOrExit();
};

void TestControllerData::saveAndClear() {
  Rig rig(Start::init);
  rig.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.testUrl = "http://127.0.0.1:9/saved";
    return s;
  });
  // Captured only after init, so only the save and clear entries below are counted.
  coretest::LogCapture logs;
  await(rig.controller().savePreferences());
  QCOMPARE(logs.count("save preferences"), 1);
  QCOMPARE(rig.stored(), std::optional<Config>(rig.store().config()));

  // Steps recorded during init are dropped, so only handleClear's own desktop calls are checked.
  rig.desktop.steps.clear();
  await(rig.controller().handleClear());
  QCOMPARE(logs.count("clear preferences"), 1);
  QCOMPARE(rig.store().config(), Config{});
  // The desktop proxy is cleared while the data is still there; the profile files go with the
  // preferences, and the program ends the usual way, which stores the defaults.
  QVERIFY(!QFile::exists(*AppPath::instance().getProfilePath(kProfileId)));
  QVERIFY(!QFile::exists(*AppPath::instance().getProfilePath(kOtherProfileId)));
  // stopProxy found a preferences file on disk, so it logged "saved" before "proxy".
  QCOMPARE(rig.desktop.steps.mid(0, 2), (QStringList{"saved", "proxy"}));
  QCOMPARE(rig.desktop.steps.last(), QString("exit"));
  QCOMPARE(rig.desktop.exits, 1);
  QCOMPARE(rig.stored(), std::optional<Config>(Config{}));
}

// Three updates, each followed by savePreferencesDebounce, must collapse into a single save that
// holds the last value, ".../2".
void TestControllerData::saveDebounced() {
  Rig rig(Start::none);
  for (int i = 0; i < 3; ++i) {
    rig.store().update<Slice::AppSetting>([i](AppSettingProps s) {
      s.testUrl = "http://127.0.0.1:9/" + std::to_string(i);
      return s;
    });
    rig.controller().savePreferencesDebounce();
  }
  coretest::LogCapture logs;
  // Nothing is on disk right after the calls: the write waits for the debounce interval.
  QVERIFY(!QFile::exists(AppPath::instance().sharedPreferencesPath()));
  QTRY_VERIFY_WITH_TIMEOUT(rig.stored().has_value(), 10000);
  QCOMPARE(rig.stored()->appSetting.testUrl, std::string("http://127.0.0.1:9/2"));
  // The extra wait gives any late second save a chance to show up in the count.
  QTest::qWait(100);
  QCOMPARE(logs.count("save preferences"), 1);
}

void TestControllerData::exportLogs_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<bool>("cancel");
  QTest::newRow("two lines") << 2 << false;
  QTest::newRow("empty list: empty file") << 0 << false;
  QTest::newRow("dialog cancelled") << 2 << true;
}

void TestControllerData::exportLogs() {
  QFETCH(int, lines);
  QFETCH(bool, cancel);
  Rig rig(Start::none);
  // The slice is replaced before any addLog. The expected file holds only the entries added below,
  // and with zero lines it is empty.
  rig.store().set<Slice::Logs>(makeFixedList<Log>(1000));
  // The second payload is non-ASCII, so the export must keep UTF-8 intact.
  const Log logs[] = {{LogLevel::info, "first", "2024-05-01 10:00:00"},
                      {LogLevel::error, "второй", "2024-05-01 10:00:01"}};
  for (int i = 0; i < lines; ++i) rig.controller().addLog(logs[i]);
  QTemporaryDir out;
  const QString path = out.filePath("saved.log");
  if (!cancel) rig.dialogs->nextSave = path;

  // exportLogs returns true only when a path was chosen; the dialog is opened exactly once either
  // way.
  QCOMPARE(await(rig.controller().exportLogs()), !cancel);
  QCOMPARE(rig.dialogs->suggested.size(), 1);
  QVERIFY(
      QRegularExpression("^Velmora_\\d{4}-\\d{2}-\\d{2}\\.log$").match(rig.dialogs->suggested[0]).hasMatch());
  if (cancel) {
    QVERIFY(!QFile::exists(path));
    return;
  }
  // Each entry is written as Log(logLevel: ..., payload: ..., dateTime: ...). Entries are joined
  // by newlines, with none after the last.
  const QByteArray expected =
      lines ? QByteArray(
                  "Log(logLevel: LogLevel.info, payload: first, dateTime: 2024-05-01 10:00:00)\n"
                  "Log(logLevel: LogLevel.error, payload: второй, dateTime: 2024-05-01 10:00:01)")
            : QByteArray();
  QCOMPARE(readAll(path), expected);
}

// answer -1 becomes an empty optional, meaning the dialog closed without a choice. messages 2
// means the release dialog followed by an error dialog.
void TestControllerData::updateDialog_data() {
  QTest::addColumn<bool>("hasRelease");
  QTest::addColumn<bool>("isUser");
  QTest::addColumn<int>("answer");  // 1 confirm, 0 cancel, -1 dismissed
  QTest::addColumn<QString>("openError");
  QTest::addColumn<QString>("page");  // "" = the release's own web page
  QTest::addColumn<int>("messages");
  QTest::addColumn<bool>("opened");
  QTest::addColumn<bool>("autoCheckAfter");
  QTest::newRow("automatic, go to download") << true << false << 1 << ""
                                             << "" << 1 << true << true;
  // Cancelling an automatic prompt is "Don't remind again", which turns autoCheckUpdate off. From
  // the user's own check, cancel leaves the setting on.
  QTest::newRow("automatic, don't remind again") << true << false << 0 << ""
                                                 << "" << 1 << false << false;
  QTest::newRow("automatic, dismissed") << true << false << -1 << ""
                                        << "" << 1 << false << true;
  QTest::newRow("user, cancel keeps the setting") << true << true << 0 << ""
                                                  << "" << 1 << false << true;
  QTest::newRow("opening fails: error shown") << true << true << 1 << "no browser"
                                              << "" << 2 << false << true;
  QTest::newRow("user, already latest") << false << true << 1 << ""
                                        << "" << 1 << false << true;
  // An automatic check that finds no newer release shows nothing. A user check says the app is
  // already the latest.
  QTest::newRow("automatic, already latest: silent") << false << false << 1 << ""
                                                     << "" << 0 << false << true;
  // A download page that is not a web address is never passed to openUrl. A second message names
  // it instead.
  QTest::newRow("local file page refused") << true << true << 1 << ""
                                           << "file:///etc/passwd" << 2 << false << true;
}

void TestControllerData::updateDialog() {
  QFETCH(bool, hasRelease);
  QFETCH(bool, isUser);
  QFETCH(int, answer);
  QFETCH(QString, openError);
  QFETCH(QString, page);
  QFETCH(int, messages);
  QFETCH(bool, opened);
  QFETCH(bool, autoCheckAfter);
  Rig rig(Start::none);
  rig.desktop.openError = openError;
  // A single scripted answer, consumed by the first dialog shown.
  rig.presenter().answers = {answer < 0 ? std::optional<bool>() : std::optional<bool>(answer == 1)};
  ojson record = release();
  // With an empty page the record keeps its own download_page.
  if (!page.isEmpty()) record["download_page"] = page.toStdString();
  await(rig.controller().checkUpdateResultHandle(hasRelease ? std::optional<ojson>(record) : std::nullopt,
                                                 isUser));

  const auto& shown = rig.presenter().messages;
  QCOMPARE(int(shown.size()), messages);
  QCOMPARE(rig.desktop.opened.size(), opened ? 1 : 0);
  if (opened) QCOMPARE(rig.desktop.opened[0], QUrl("http://127.0.0.1:1/download"));
  // autoCheckUpdate ends false only in the automatic "Don't remind again" row.
  QCOMPARE(rig.store().config().appSetting.autoCheckUpdate, autoCheckAfter);
  if (!messages) return;
  if (hasRelease) {
    const MessageRequest& m = shown[0];
    QCOMPARE(m.title, QStringLiteral("Discover the new version"));
    QCOMPARE(m.confirmText, QStringLiteral("Go to download"));
    QCOMPARE(m.cancelText, isUser ? QStringLiteral("Cancel") : QStringLiteral("Don't remind again"));
    // Traced from release(): the tag line is headlineSmall with " \n" appended, and the "##
    // Changes" line becomes a bare "\n" body span. Each "- " item keeps its text plus " \n" in
    // bodyMedium.
    const StyledText text{{"v1.2.0 \n", TextSpan::Style::headlineSmall},
                          {"\n", TextSpan::Style::body},
                          {"- faster start \n", TextSpan::Style::bodyMedium},
                          {"- fixed the tray \n", TextSpan::Style::bodyMedium}};
    QVERIFY(m.message == text);
  } else {
    QCOMPARE(shown[0].title, QStringLiteral("Check for updates"));
    QCOMPARE(joinedText(shown[0].message),
             QStringLiteral("The current application is already the latest version"));
  }
  if (messages == 2) {
    QCOMPARE(shown[1].title, QStringLiteral("Check for updates"));
    // In the refused-page row the message quotes the page. Otherwise it is the text that openUrl
    // threw.
    QCOMPARE(joinedText(shown[1].message), openError.isEmpty() ? "Not a web address: " + page : openError);
  }
}

void TestControllerData::updateCheckOverLoopback_data() {
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<QString>("tag");
  QTest::addColumn<int>("messages");
  QTest::newRow("newer release") << true << "v1.2.0" << 1;
  QTest::newRow("same version") << true << "v1.0.0" << 0;
  QTest::newRow("check switched off") << false << "v1.2.0" << 0;
}

void TestControllerData::updateCheckOverLoopback() {
  QFETCH(bool, enabled);
  QFETCH(QString, tag);
  QFETCH(int, messages);
  HttpStub server;
  StubReply reply;
  ojson body = release();
  body["tag_name"] = tag.toStdString();
  reply.body = QByteArray::fromStdString(body.dump());
  reply.headers = {{"Content-Type", "application/json"}};
  server.route("/update/check", reply);
  velmora::net::NetSettings settings;
  settings.appVersion = QStringLiteral("1.0.0");
  settings.updateBase = server.url("/");
  settings.proxyState = [] { return ProxyRunState{}; };
  velmora::net::Request request(settings);

  Config config = makeConfig();
  config.appSetting.autoCheckUpdate = enabled;
  // The lambda holds request by reference. request is declared before rig, so it outlives every
  // call rig can make.
  Rig rig(Start::engine, config, [&request] { return request.checkForUpdate(); });
  rig.presenter().defaultAnswer = std::nullopt;

  await(rig.controller().autoCheckUpdate());
  QCOMPARE(server.requests().size(), qsizetype(enabled ? 1 : 0));
  QCOMPARE(int(rig.presenter().messages.size()), messages);
  if (messages) QCOMPARE(rig.presenter().messages[0].title, QStringLiteral("Discover the new version"));
}

void TestControllerData::disclaimer_data() {
  QTest::addColumn<int>("answer");  // 1 agree, 0 exit, -1 dismissed
  QTest::addColumn<bool>("agreed");
  QTest::newRow("agree") << 1 << true;
  QTest::newRow("exit") << 0 << false;
  QTest::newRow("no answer") << -1 << false;
}

// showDisclaimer returns true only on Agree. Exit and a dismissed dialog both give false, and
// exactly one dialog is shown in each case.
void TestControllerData::disclaimer() {
  QFETCH(int, answer);
  QFETCH(bool, agreed);
  Rig rig(Start::none);
  rig.presenter().answers = {answer < 0 ? std::optional<bool>() : std::optional<bool>(answer == 1)};
  QCOMPARE(await(rig.controller().showDisclaimer()), agreed);
  QCOMPARE(rig.presenter().messages.size(), size_t(1));
  const MessageRequest& m = rig.presenter().messages[0];
  QCOMPARE(m.title, QStringLiteral("Disclaimer"));
  QVERIFY(joinedText(m.message).startsWith(QStringLiteral("This software is only")));
  // Exit first, then Agree.
  QCOMPARE(m.cancelText, QStringLiteral("Exit"));
  QCOMPARE(m.confirmText, QStringLiteral("Agree"));
}

// updateOrAddHotKeyAction matches entries by action, so the second mode entry overwrites index 0
// instead of being appended.
void TestControllerData::hotKeys() {
  Rig rig(Start::none);
  rig.store().set<Slice::HotKeyActions>({});
  auto& c = rig.controller();
  c.updateOrAddHotKeyAction({HotAction::mode, 4, {}});
  c.updateOrAddHotKeyAction({HotAction::proxy, 5, {}});
  c.updateOrAddHotKeyAction({HotAction::mode, 6, {}});  // replaces the first, in place
  const auto& list = rig.store().config().hotKeyActions;
  QCOMPARE(list.size(), size_t(2));
  QCOMPARE(list[0].action, HotAction::mode);
  QCOMPARE(list[0].key, std::optional<std::int64_t>(6));
  QCOMPARE(list[1].action, HotAction::proxy);
}

void TestControllerData::backupRoundTrip_data() {
  QTest::addColumn<bool>("onlyProfiles");
  QTest::addColumn<bool>("override");
  QTest::newRow("all, compatible") << false << false;
  QTest::newRow("all, override") << false << true;
  QTest::newRow("only profiles, compatible") << true << false;
  QTest::newRow("only profiles, override") << true << true;
}

void TestControllerData::backupRoundTrip() {
  QFETCH(bool, onlyProfiles);
  QFETCH(bool, override);
  Config original = makeConfig();
  original.appSetting.recoveryStrategy = RecoveryStrategy::override;  // restored with "all"
  original.appSetting.testUrl = "http://127.0.0.1:9/backed-up";
  original.hotKeyActions = {{HotAction::mode, 4, {}}};
  original.dav = DAV{"http://127.0.0.1:9/dav", "user", "secret", "backup.zip"};
  Rig rig(Start::init, original);
  const QByteArray archive = await(rig.controller().backupData());
  // The DAV password is left out of the archive.
  QVERIFY(!archive.contains("secret"));

  // Afterwards: one profile gone with its file, one new, settings changed.
  Store& s = rig.store();
  // setProfiles with only the second profile drops kProfileId from the store, and its file is then
  // deleted by hand.
  rig.controller().setProfiles({original.profiles[1]});
  QFile::remove(*AppPath::instance().getProfilePath(kProfileId));
  Profile added = Profile::normal(std::string("later"));
  added.id = "1700000000009";
  s.setProfile(added);
  s.set<Slice::CurrentProfileId>(std::string(kOtherProfileId));
  s.update<Slice::AppSetting>([override](AppSettingProps a) {
    a.testUrl = "http://127.0.0.1:9/changed";
    a.recoveryStrategy = override ? RecoveryStrategy::override : RecoveryStrategy::compatible;
    return a;
  });
  s.set<Slice::HotKeyActions>({});
  const Config before = s.config();

  // The recovery strategy in effect is the one set just above, not the one stored in the archive.
  await(rig.controller().recoveryData(archive,
                                      onlyProfiles ? RecoveryOption::onlyProfiles : RecoveryOption::all));

  // The profile files come back whatever the option.
  QCOMPARE(readAll(*AppPath::instance().getProfilePath(kProfileId)), QByteArray(kProfileYaml));
  std::vector<std::string> ids;
  for (const Profile& p : s.config().profiles) ids.push_back(p.id);
  // With override, the list becomes the archive's, in its order. With compatible, the current list
  // is kept, and the profile missing from it is appended after the later one.
  const std::vector<std::string> expectedIds =
      override ? std::vector<std::string>{kProfileId, kOtherProfileId}
               : std::vector<std::string>{kOtherProfileId, "1700000000009", kProfileId};
  QCOMPARE(ids, expectedIds);
  // Only profiles were restored, so settings, hot keys and the current profile keep the values
  // changed after the backup.
  if (onlyProfiles) {
    QCOMPARE(s.config().appSetting, before.appSetting);
    QCOMPARE(s.config().hotKeyActions, before.hotKeyActions);
    QCOMPARE(s.config().currentProfileId, before.currentProfileId);
  } else {
    QCOMPARE(s.config().appSetting, original.appSetting);
    QCOMPARE(s.config().hotKeyActions, original.hotKeyActions);
    QCOMPARE(s.config().currentProfileId, original.currentProfileId);
    // The archive holds no password: the current one is kept.
    QCOMPARE(s.config().dav->password, std::string("secret"));
  }
}

// Only the "no config.json" row pins the exact message; the other rows just need some exception.
// Each bad archive also carries a profile entry whose content differs from kProfileYaml.
void TestControllerData::badArchivesChangeNothing_data() {
  QTest::addColumn<QByteArray>("archive");
  QTest::addColumn<QString>("error");
  QTest::newRow("not an archive") << QByteArray("definitely not a zip") << "";
  ArchiveWriter onlyEngine;
  onlyEngine.addFile("clashConfig.json", "{}");
  onlyEngine.addFile("profiles/1700000000000.yaml", "overwritten");
  QTest::newRow("no config.json") << onlyEngine.finish() << "invalid backup file";
  ArchiveWriter broken;
  broken.addFile("config.json", "{not json");
  broken.addFile("profiles/1700000000000.yaml", "overwritten");
  QTest::newRow("config.json is not JSON") << broken.finish() << "";
}

// recoveryData must throw and leave both the store and the existing profile file untouched.
void TestControllerData::badArchivesChangeNothing() {
  QFETCH(QByteArray, archive);
  QFETCH(QString, error);
  Rig rig(Start::none);
  const Config before = rig.store().config();
  QString raised;
  try {
    await(rig.controller().recoveryData(archive, RecoveryOption::all));
  } catch (const std::exception& e) {
    raised = QString::fromUtf8(e.what());
  }
  QVERIFY(!raised.isEmpty());
  if (!error.isEmpty()) QCOMPARE(raised, error);
  QCOMPARE(rig.store().config(), before);
  QCOMPARE(readAll(*AppPath::instance().getProfilePath(kProfileId)), QByteArray(kProfileYaml));
}

// A blocked back does nothing, not even a save. Minimise-on-exit saves and hides without stopping
// the proxy. A real exit arms the forced exit first, saves before the proxy step, and still
// reaches "exit" when stopProxy throws.
void TestControllerData::backOrExit_data() {
  QTest::addColumn<bool>("blocked");
  QTest::addColumn<bool>("minimizeOnExit");
  QTest::addColumn<int>("hides");
  QTest::addColumn<int>("exits");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<bool>("proxyFails");
  QTest::addColumn<QStringList>("steps");
  const QStringList exitSteps{"armed", "saved", "proxy", "exit"};
  QTest::newRow("back blocked: nothing") << true << true << 0 << 0 << false << false << QStringList();
  QTest::newRow("minimise on exit: save and hide")
      << false << true << 1 << 0 << true << false << QStringList{"hide"};
  QTest::newRow("exit") << false << false << 0 << 1 << true << false << exitSteps;
  QTest::newRow("exit goes on past a failing step") << false << false << 0 << 1 << true << true << exitSteps;
}

void TestControllerData::backOrExit() {
  QFETCH(bool, blocked);
  QFETCH(bool, minimizeOnExit);
  QFETCH(int, hides);
  QFETCH(int, exits);
  QFETCH(bool, saved);
  QFETCH(bool, proxyFails);
  QFETCH(QStringList, steps);
  Config config = makeConfig();
  config.appSetting.minimizeOnExit = minimizeOnExit;
  Rig rig(Start::engine, config);
  rig.desktop.proxyFails = proxyFails;
  // backBlock set before the call makes handleBackOrExit return without any desktop step.
  if (blocked) rig.controller().backBlock();
  coretest::LogCapture logs;

  await(rig.controller().handleBackOrExit());

  QCOMPARE(rig.desktop.steps, steps);
  QCOMPARE(rig.desktop.hides, hides);
  QCOMPARE(rig.desktop.exits, exits);
  QCOMPARE(rig.desktop.forcedExitsArmed, exits);
  QCOMPARE(rig.desktop.proxyStops, exits);
  QCOMPARE(rig.stored().has_value(), saved);
  if (saved) QCOMPARE(*rig.stored(), rig.store().config());
  QCOMPARE(logs.count("exit"), exits);
  // The exit sequence takes the engine link down.
  QCOMPARE(rig.fixture.service->isCompleted(), exits == 0);
  QCOMPARE(rig.fixture.service->hasChildProcess(), exits == 0);
}

QTEST_MAIN(TestControllerData)
#include "tst_controller_data.moc"
