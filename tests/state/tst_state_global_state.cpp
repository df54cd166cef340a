// GlobalState: notices and message dialogs through the presenter, the user agent,
// the application log mirror, the scratch-file writers, and a configuration change
// that reaches the preferences file after the save delay.

// GCC 12 reports false -Wrestrict overlaps for short string assignments at -O3.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include "../support/scripted_presenter.h"
#include "providers/global_state.h"

#ifndef Q_MOC_RUN  // moc cannot read <coroutine>
#include "base/function.h"
#include "base/guarded.h"
#include "base/print.h"
#include "base/scheduler.h"
#include "common/path.h"
#include "common/preferences.h"
#endif
#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "l10n/l10n.h"

using MessageCheck = std::function<void(const MessageRequest&)>;
// These declarations let the types serve as QTest data columns read with QFETCH. MessageCheck lets
// each row carry its own assertions on the request the presenter received.
Q_DECLARE_METATYPE(MessageOptions)
Q_DECLARE_METATYPE(MessageCheck)
Q_DECLARE_METATYPE(std::optional<bool>)

class GlobalStateTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void notices_data();
  void notices();
  void messageDialog_data();
  void messageDialog();
  void messageDialogWaitsForTheAnswer();
  void userAgent_data();
  void userAgent();
  void logMirrorStartsWithTheController();
  void scratchWriters_data();
  void scratchWriters();
  void scratchWriterReportsFailures();
  void builtInDigest();
  void configChangeIsSavedAfterTheDelay();
};

// Loads English so that the default title and button texts of a message have known values in
// messageDialog.
void GlobalStateTest::initTestCase() {
  AppLocalizations::load(QStringLiteral("en"));
}

// A notice reaches the presenter only when there is a presenter, it is ready and the text is not
// empty. The shown column is what the presenter recorded.
void GlobalStateTest::notices_data() {
  QTest::addColumn<bool>("withPresenter");
  QTest::addColumn<bool>("ready");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("withAction");
  QTest::addColumn<QStringList>("shown");
  QTest::newRow("text") << true << true << "Saved" << false << QStringList{"Saved"};
  QTest::newRow("text with an action") << true << true << "Undo?" << true << QStringList{"Undo?"};
  QTest::newRow("empty text shows nothing") << true << true << "" << false << QStringList{};
  QTest::newRow("no user interface yet") << true << false << "Saved" << false << QStringList{};
  QTest::newRow("no presenter") << false << true << "Saved" << false << QStringList{};
}

void GlobalStateTest::notices() {
  QFETCH(bool, withPresenter);
  QFETCH(bool, ready);
  QFETCH(QString, text);
  QFETCH(bool, withAction);
  QFETCH(QStringList, shown);
  GlobalState state;
  ScriptedPresenter presenter;
  presenter.ready = ready;
  // The presenter always exists, but when it is not attached its empty record shows that nothing
  // reached it.
  if (withPresenter) state.setPresenter(&presenter);
  std::optional<MessageAction> action;
  if (withAction) action = MessageAction{"Undo", [] {}};
  state.showNotifier(text, action);
  QCOMPARE(presenter.noticeTexts(), shown);
  // Only the first notice is checked for whether the action was passed along.
  if (!shown.isEmpty()) QCOMPARE(presenter.notices.front().hasAction, withAction);
}

void GlobalStateTest::messageDialog_data() {
  QTest::addColumn<MessageOptions>("options");
  QTest::addColumn<std::optional<bool>>("answer");
  QTest::addColumn<MessageCheck>("check");

  // Only the message is set, so the request must fall back to the localized title and button texts
  // and stay cancelable.
  MessageOptions plain;
  plain.message = plainText("Delete it?");
  QTest::newRow("defaults, confirmed")
      << plain << std::optional<bool>(true) << MessageCheck([](const MessageRequest& r) {
           QCOMPARE(r.title, QStringLiteral("tip"));
           QCOMPARE(r.confirmText, QStringLiteral("Confirm"));
           QCOMPARE(r.cancelText, QStringLiteral("Cancel"));
           QVERIFY(r.cancelable);
           QCOMPARE(joinedText(r.message), QStringLiteral("Delete it?"));
         });
  QTest::newRow("cancelled") << plain << std::optional<bool>(false)
                             << MessageCheck([](const MessageRequest&) {});
  QTest::newRow("dismissed") << plain << std::optional<bool>() << MessageCheck([](const MessageRequest&) {});

  // A body span and a link span must arrive as two spans with their styles kept.
  MessageOptions custom;
  custom.message = {TextSpan{"Open ", TextSpan::Style::body},
                    TextSpan{"http://127.0.0.1/", TextSpan::Style::link}};
  custom.title = QStringLiteral("Disclaimer");
  custom.confirmText = QStringLiteral("Agree");
  custom.cancelText = QStringLiteral("Exit");
  custom.cancelable = false;
  QTest::newRow("own texts, not cancelable")
      << custom << std::optional<bool>(true) << MessageCheck([](const MessageRequest& r) {
           QCOMPARE(r.title, QStringLiteral("Disclaimer"));
           QCOMPARE(r.confirmText, QStringLiteral("Agree"));
           QVERIFY(!r.cancelable);
           QCOMPARE(r.message.size(), std::size_t(2));
           QCOMPARE(r.message[1].style, TextSpan::Style::link);
         });
}

// The presenter is scripted with one answer, which showMessage's task must return unchanged.
// Exactly one request must have been recorded, and the row's check is then run on it.
void GlobalStateTest::messageDialog() {
  QFETCH(MessageOptions, options);
  QFETCH(std::optional<bool>, answer);
  QFETCH(MessageCheck, check);
  GlobalState state;
  ScriptedPresenter presenter;
  presenter.answers.push_back(answer);
  state.setPresenter(&presenter);
  auto task = state.showMessage(options);
  QCOMPARE(QCoro::waitFor(task), answer);
  QCOMPARE(presenter.messages.size(), std::size_t(1));
  check(presenter.messages.front());

  // Without a user interface nothing is asked and the answer is none.
  state.setPresenter(nullptr);
  // With the presenter cleared, the task finishes with no value.
  auto none = state.showMessage(options);
  QCOMPARE(QCoro::waitFor(none), std::optional<bool>());
}

void GlobalStateTest::messageDialogWaitsForTheAnswer() {
  GlobalState state;
  ScriptedPresenter presenter;
  // With holdAnswers set, the presenter keeps each answer callback instead of answering, so the
  // coroutine stays suspended until a held callback is called.
  presenter.holdAnswers = true;
  state.setPresenter(&presenter);
  // The outer optional stays empty until the coroutine has finished; the inner one is the dialog's
  // answer.
  std::optional<std::optional<bool>> result;
  auto run = [&]() -> QCoro::Task<void> {
    MessageOptions o;
    o.message = plainText("Sure?");
    result = co_await state.showMessage(o);
  };
  // The coroutine runs until its co_await and suspends there, so result is still unset right
  // after.
  auto task = run();
  QVERIFY(!result);
  QCOMPARE(presenter.heldMessages.size(), std::size_t(1));
  presenter.heldMessages.front()(false);
  presenter.heldMessages.front()(true);  // a second answer is ignored
  QCoro::waitFor(task);
  QCOMPARE(result, std::optional<std::optional<bool>>(std::optional<bool>(false)));
}

// An unset and an empty setting both fall back to the package agent. For version 1.2.3 that agent
// is "Velmora/v1.2.3 clash-verge Platform/linux", with a "v" before the version.
void GlobalStateTest::userAgent_data() {
  QTest::addColumn<QString>("globalUa");  // "<none>" for unset
  QTest::addColumn<QString>("expected");
  QTest::newRow("package agent") << "<none>"
                                 << "Velmora/v1.2.3 clash-verge Platform/linux";
  QTest::newRow("empty setting: package agent") << ""
                                                << "Velmora/v1.2.3 clash-verge Platform/linux";
  QTest::newRow("user's agent") << "curl/8.0"
                                << "curl/8.0";
}

void GlobalStateTest::userAgent() {
  QFETCH(QString, globalUa);
  QFETCH(QString, expected);
  GlobalState state;
  state.packageInfo.version = QStringLiteral("1.2.3");
  // For the unset row the config is returned unchanged, so globalUa keeps its default.
  state.store().update<Slice::PatchClashConfig>([&](ClashConfig c) {
    if (globalUa != "<none>") c.globalUa = globalUa.toStdString();
    return c;
  });
  QCOMPARE(state.ua(), expected);
}

void GlobalStateTest::logMirrorStartsWithTheController() {
  GlobalState state({}, AppState::initial(Brightness::light, 10));
  QSignalSpy spy(&state.store(), &Store::changed);
  commonPrint().log(QStringLiteral("before"));
  QVERIFY(state.appState().logs->empty());
  // Log lines printed before a controller is set are not mirrored into the state.
  QVERIFY(!state.appLogMirroring());

  QObject controller;
  // Setting a controller turns mirroring on. Later lines are stored with an "[APP] " prefix and
  // their level.
  state.setAppController(&controller);
  QVERIFY(state.appLogMirroring());
  QCOMPARE(state.appController(), &controller);
  commonPrint().log(QStringLiteral("x"), LogLevel::warning);
  QCOMPARE(state.appState().logs->size(), std::size_t(1));
  QCOMPARE((*state.appState().logs)[0].payload, std::string("[APP] x"));
  QCOMPARE((*state.appState().logs)[0].logLevel, LogLevel::warning);
  QCOMPARE(spy.count(), 0);  // appended in place: shown with the list's next change
  // addLog emits changed once and appends after the mirrored line, giving two entries.
  state.store().addLog(Log::app("engine"));
  QCOMPARE(spy.count(), 1);
  QCOMPARE(state.appState().logs->size(), std::size_t(2));
}

void GlobalStateTest::scratchWriters_data() {
  QTest::addColumn<QString>("relative");
  QTest::addColumn<bool>("bytes");
  QTest::newRow("text into missing folders") << "temp/a/b/validate1.yaml" << false;
  QTest::newRow("bytes") << "temp/validate2.yaml" << true;
}

// The same path is written twice, first with the longer content and then the shorter. Reading back
// exactly the short content proves that the file was truncated.
void GlobalStateTest::scratchWriters() {
  QFETCH(QString, relative);
  QFETCH(bool, bytes);
  QTemporaryDir dir;
  const QString path = dir.filePath(relative);
  for (const QByteArray& content : {QByteArray("mixed-port: 7890\nrules: []\n"), QByteArray("short\n")}) {
    auto task = bytes ? GlobalState::genValidateFileFormBytes(path, content)
                      : GlobalState::genValidateFile(path, QString::fromUtf8(content));
    QCoro::waitFor(task);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);  // replaced, not appended
  }
}

void GlobalStateTest::scratchWriterReportsFailures() {
  QTemporaryDir dir;
  // A plain file named "file" blocks the later attempt to create a folder of that name.
  QFile blocker(dir.filePath("file"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A folder cannot be made where a file is.
  QString error;
  // Caught inside a coroutine: waitFor itself does not hand a task's exception back.
  auto attempt = [&]() -> QCoro::Task<void> {
    try {
      auto task = GlobalState::genValidateFile(dir.filePath("file/inner/validate.yaml"), "x");
      co_await task;
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
  };
  auto run = attempt();
  QCoro::waitFor(run);
  QVERIFY2(!error.isEmpty(), "the failure must be raised");
  // Nothing was created behind the failure either.
  QVERIFY(!QFile::exists(dir.filePath("file/inner/validate.yaml")));
}

void GlobalStateTest::builtInDigest() {
  const QString digest = GlobalState::builtInCoreDigest();
  QCOMPARE(digest.size(), 64);
  // The anchored pattern requires lower-case hex only, so upper-case letters or extra characters
  // fail.
  QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(digest).hasMatch());
}

// A virtual clock drives both the debouncer and the state, so time moves only through advance().
// The listener reproduces the save wiring with a 3 s delay. The first change comes at 0 s and a
// second at 2 s, which restarts the wait. After 2999 ms more there is no save; at 3000 ms there is
// one, 5 s after the first change.
void GlobalStateTest::configChangeIsSavedAfterTheDelay() {
  QTemporaryDir dir;
  const QString file = dir.filePath(kSharedPreferencesFileName);
  // The credential store is kept in memory, so nothing outside the temporary folder is touched.
  Preferences prefs(file, std::make_shared<MemoryCredentialStore>());
  VirtualScheduler clock;
  Debouncer debouncer(&clock);
  GlobalState state({}, {}, &clock);
  int saves = 0;
  // The save wiring of the application: any change of the document, 3 s after the last one.
  state.selectors().configState.listen(nullptr, [&](auto&, auto&) {
    debouncer.call(
        FunctionTag::savePreferences,
        [&] {
          ++saves;
          // detach starts the save without waiting for it, so the file is checked by polling
          // below.
          detach(prefs.saveConfig(state.config()), QStringLiteral("save"));
        },
        std::chrono::seconds(3));
  });
  // Each call opens a fresh Preferences on the same file, so it reads what has reached the disk.
  auto stored = [&]() -> std::optional<Config> {
    Preferences reader(file, std::make_shared<MemoryCredentialStore>());
    auto task = reader.getConfig();
    return QCoro::waitFor(task);
  };

  state.store().set<Slice::AppSetting>(AppSettingProps{});  // equal: nothing scheduled
  state.store().set<Slice::Groups>({});                     // not part of the document
  // Ten seconds pass with no save, so neither change above scheduled one.
  clock.advance(std::chrono::seconds(10));
  QCOMPARE(saves, 0);

  state.store().update<Slice::AppSetting>([](AppSettingProps a) {
    a.openLogs = true;
    return a;
  });
  clock.advance(std::chrono::seconds(2));
  state.store().set<Slice::CurrentProfileId>(std::string("123"));
  clock.advance(std::chrono::milliseconds(2999));
  QCOMPARE(saves, 0);  // the second change restarted the delay
  clock.advance(std::chrono::milliseconds(1));
  QCOMPARE(saves, 1);
  // The save runs detached, so the stored config is polled for up to 20 s.
  QTRY_VERIFY_WITH_TIMEOUT(stored().has_value(), 20000);
  const Config saved = *stored();
  QVERIFY(saved.appSetting.openLogs);
  QCOMPARE(saved.currentProfileId, std::optional<std::string>("123"));
  QVERIFY(QFile::exists(file));
}

QTEST_MAIN(GlobalStateTest)
#include "tst_state_global_state.moc"
