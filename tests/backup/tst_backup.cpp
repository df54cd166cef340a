// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>

#include "../support/apache_dav.h"
#include "../support/scripted_presenter.h"
#include "common/credential_store.h"
#include "common/picker.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "controller/update_loop.h"
#include "l10n/l10n.h"
#include "l10n/language_change.h"
#include "profiles/archive.h"
#include "providers/global_state.h"
#include "views/backup/backup_and_recovery.h"
#include "views/backup/recovery_options_dialog.h"
#include "views/backup/webdav_form_dialog.h"
#include "widget_test_support.h"
#include "widgets/list_item.h"
#include "widgets/scaffold.h"
#include "widgets/text_field.h"

using namespace std::chrono_literals;
using velmora::views::BackupAndRecovery;
using velmora::views::RecoveryOptionsDialog;
using velmora::views::WebDAVFormDialog;

namespace {

// The operating system's file dialogs, answered from a script.
class ScriptedDialogs : public FileDialogs {
 public:
  std::optional<QString> nextOpen;
  std::optional<QString> nextSave;
  QStringList suggested;
  int opens = 0;
  QCoro::Task<std::optional<QString>> openFile(QString, Kind) override {
    ++opens;
    co_return nextOpen;
  }
  QCoro::Task<std::optional<QString>> saveFile(QString, QString name) override {
    suggested << name;
    co_return nextSave;
  }
};

Profile profile(const std::string& id, const std::string& label) {
  Profile p = Profile::normal(label);
  p.id = id;
  return p;
}

DAV davFor(const QUrl& url, const std::string& password) {
  DAV dav;
  dav.uri = url.toString().toStdString();
  dav.user = "ann";
  dav.password = password;
  return dav;
}

QStringList profileIds(const Config& c) {
  QStringList ids;
  for (const auto& p : c.profiles) ids << QString::fromStdString(p.id);
  ids.sort();
  return ids;
}

// The process-wide application object with a controller over a temporary data folder (the
// engine is never started: backup and recovery do not need it), scripted dialogs and an
// in-memory credential store.
struct Rig {
  enginetest::EngineHome home{ojson::object(), enginetest::fastOptions()};
  std::shared_ptr<MemoryCredentialStore> secrets = std::make_shared<MemoryCredentialStore>();
  Preferences preferences{AppPath::instance().sharedPreferencesPath(), secrets};
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  Picker picker{dialogs};
  ScriptedPresenter presenter;
  std::unique_ptr<velmora::controller::UpdateLoop> loop;
  std::unique_ptr<velmora::controller::AppController> controller;

  explicit Rig(Config config = {}) {
    GlobalState& g = globalState();
    g.store().resetConfig(std::move(config));
    loop = std::make_unique<velmora::controller::UpdateLoop>(g, *home.controller);
    velmora::controller::ControllerDeps deps{g, *home.controller, *loop};
    deps.preferences = &preferences;
    deps.picker = &picker;
    controller = std::make_unique<velmora::controller::AppController>(std::move(deps));
    g.setAppController(controller.get());
    g.setPresenter(&presenter);
  }
  ~Rig() {
    GlobalState& g = globalState();
    (void)QTest::qWaitFor([&g] { return !g.store().app().loading; }, 5000);
    g.setPresenter(nullptr);
    g.setAppController(nullptr);
    controller.reset();
    loop.reset();
    g.store().resetConfig(Config{});
  }
  Store& store() { return globalState().store(); }
  void writeProfileFile(const std::string& id, const QByteArray& text) {
    QVERIFY(enginetest::writeFile(*AppPath::instance().getProfilePath(QString::fromStdString(id)), text));
  }
};

template <class T>
T* child(QWidget* root, const QString& name) {
  return root->findChild<T*>(name);
}

}  // namespace

class TestBackup : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void rowsFollowTheAccount();
  void formValidation_data();
  void formValidation();
  void formSaveResetsTheFileName();
  void passwordVisibility();
  void recoveryOptions();
  void strategyRedrawsOnlyItsRow();
  void localBackupAndRecovery();
  void backupIsWhatARecoveryReads_data();
  void backupIsWhatARecoveryReads();
  void apacheRoundTrip_data();
  void apacheRoundTrip();
  void screenshots_data();
  void screenshots();
};

void TestBackup::initTestCase() {
  testing::startWidgetTests();
  l10n::applyLocaleSetting(QStringLiteral("en"), {});
}

// Without an account only the Bind row stands for WebDAV; with one, the account, file, backup
// and recovery rows; deleting it brings the Bind row back. The local rows and the strategy
// row are always there.
void TestBackup::rowsFollowTheAccount() {
  Rig rig;
  BackupAndRecovery page;
  page.resize(500, 800);
  page.show();
  testing::settle();
  const auto has = [&page](const char* name) {
    return page.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr;
  };
  QVERIFY(has("davBindRow"));
  for (const char* name : {"davAccountRow", "davFileRow", "remoteBackupRow", "remoteRecoveryRow"})
    QVERIFY(!has(name));
  for (const char* name : {"localBackupRow", "localRecoveryRow", "recoveryStrategyRow"}) QVERIFY(has(name));

  rig.store().set<Slice::AppDAVSetting>(davFor(QUrl("http://127.0.0.1:9/dav"), "pw"));
  testing::settle();
  QVERIFY(!has("davBindRow"));
  for (const char* name : {"davAccountRow", "davFileRow", "remoteBackupRow", "remoteRecoveryRow",
                           "localBackupRow", "localRecoveryRow", "recoveryStrategyRow"})
    QVERIFY2(has(name), name);
  QCOMPARE(child<velmora::ui::ListItem>(&page, "davFileRow")->delegate().index(), std::size_t(3));
  // The file-name row: a text comes back and replaces the name as typed; none changes nothing.
  page.handleChange(QStringLiteral("other name.zip"));
  QCOMPARE(rig.store().config().dav->fileName, std::string("other name.zip"));
  page.handleChange(std::nullopt);
  QCOMPARE(rig.store().config().dav->fileName, std::string("other name.zip"));

  // Editing opens the form with the account; Delete removes it.
  WebDAVFormDialog edit(rig.store().config().dav, [&rig](std::optional<DAV> d) {
    rig.store().set<Slice::AppDAVSetting>(std::move(d));
  });
  QVERIFY(edit.deleteButton());
  QCOMPARE(edit.uriField()->text(), QString("http://127.0.0.1:9/dav"));
  edit.remove();
  testing::settle();
  QVERIFY(!rig.store().config().dav);
  QVERIFY(has("davBindRow"));
  QVERIFY(!has("davAccountRow"));
}

void TestBackup::formValidation_data() {
  QTest::addColumn<QString>("uri");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QStringList>("errors");  // address, account, password ("" for none)
  QTest::newRow("valid") << "https://dav.example/x"
                         << "ann"
                         << "pw" << QStringList{"", "", ""};
  QTest::newRow("all empty") << ""
                             << ""
                             << ""
                             << QStringList{"Please enter a valid WebDAV address", "Account cannot be empty",
                                            "Password cannot be empty"};
  QTest::newRow("no scheme") << "dav.example"
                             << "ann"
                             << "pw" << QStringList{"Please enter a valid WebDAV address", "", ""};
  QTest::newRow("upper-case scheme") << "HTTP://dav.example"
                                     << "ann"
                                     << "pw" << QStringList{"Please enter a valid WebDAV address", "", ""};
  QTest::newRow("ftp") << "ftp://dav.example"
                       << "ann"
                       << "" << QStringList{"", "", "Password cannot be empty"};
}

// Fields are checked only when Save is pressed; an invalid form stores nothing and stays open.
void TestBackup::formValidation() {
  QFETCH(QString, uri);
  QFETCH(QString, user);
  QFETCH(QString, password);
  QFETCH(QStringList, errors);
  int stored = 0;
  std::optional<DAV> result;
  WebDAVFormDialog dialog(std::nullopt, [&](std::optional<DAV> d) {
    ++stored;
    result = std::move(d);
  });
  QVERIFY(!dialog.deleteButton());  // creating: no Delete
  dialog.uriField()->setText(uri);
  dialog.userField()->setText(user);
  dialog.passwordEdit()->setText(password);
  QVERIFY(!dialog.uriField()->errorText());  // nothing is checked while typing
  dialog.submit();
  const auto text = [](velmora::ui::GrowingTextField* f) { return f->errorText().value_or(QString()); };
  QCOMPARE((QStringList{text(dialog.uriField()), text(dialog.userField()), text(dialog.passwordField())}),
           errors);
  const bool valid = errors == QStringList{"", "", ""};
  QCOMPARE(stored, valid ? 1 : 0);
  if (valid) {
    QCOMPARE(QString::fromStdString(result->uri), uri);
    QCOMPARE(QString::fromStdString(result->password), password);
  }
}

void TestBackup::formSaveResetsTheFileName() {
  DAV dav = davFor(QUrl("http://127.0.0.1:9/dav"), "pw");
  dav.fileName = "mine.zip";
  std::optional<DAV> result;
  WebDAVFormDialog dialog(dav, [&](std::optional<DAV> d) { result = std::move(d); });
  QCOMPARE(dialog.passwordField()->text(), QString("pw"));
  dialog.userField()->setText(QStringLiteral("bob"));
  dialog.submit();
  QVERIFY(result);
  QCOMPARE(result->fileName, std::string("backup.zip"));
  QCOMPARE(result->user, std::string("bob"));
  QCOMPARE(result->password, std::string("pw"));
}

// Masked until the eye is pressed; the eye shows what pressing it does, and is told apart from
// the field: a switch named "Show password", on while the password shows.
void TestBackup::passwordVisibility() {
  WebDAVFormDialog dialog(std::nullopt, {});
  QAccessibleInterface* eye = QAccessible::queryAccessibleInterface(dialog.visibilityButton());
  QCOMPARE(eye->text(QAccessible::Name), QString("Show password"));
  QCOMPARE(eye->role(), QAccessible::CheckBox);
  QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
  QVERIFY(!eye->state().checked);
  QCOMPARE(dialog.visibilityButton()->icon(), std::string("visibility"));
  dialog.visibilityButton()->click();
  QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Normal);
  QVERIFY(eye->state().checked);
  QCOMPARE(dialog.visibilityButton()->icon(), std::string("visibility_off"));
  dialog.visibilityButton()->click();
  QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
  QVERIFY(!eye->state().checked);
}

void TestBackup::recoveryOptions() {
  RecoveryOptionsDialog dialog;
  const auto rows = dialog.findChildren<velmora::ui::ListItem*>();
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0]->objectName(), QString("recovery_onlyProfiles"));
  QCOMPARE(rows[1]->objectName(), QString("recovery_all"));
  QCOMPARE(RecoveryOptionsDialog::optionOf(QVariant(int(RecoveryOption::all))), RecoveryOption::all);
  QCOMPARE(RecoveryOptionsDialog::optionOf(std::nullopt), std::nullopt);
  QCOMPARE(RecoveryOptionsDialog::optionOf(QVariant(99)), std::nullopt);
}

// Choosing a strategy changes only that row's button; dismissing the options changes nothing.
void TestBackup::strategyRedrawsOnlyItsRow() {
  Rig rig;
  BackupAndRecovery page;
  page.show();
  testing::settle();
  QWidget* body = page.scaffold()->body();
  QCOMPARE(page.strategyButton()->text(), QString("Compatible"));
  rig.presenter.dialogAnswers.push_back(std::nullopt);
  page.handleUpdateRecoveryStrategy();
  testing::settle();
  QCOMPARE(rig.store().config().appSetting.recoveryStrategy, RecoveryStrategy::compatible);
  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryStrategy::override)));
  page.handleUpdateRecoveryStrategy();
  testing::settle();
  QCOMPARE(rig.store().config().appSetting.recoveryStrategy, RecoveryStrategy::override);
  QCOMPARE(page.strategyButton()->text(), QString("Override"));
  QCOMPARE(page.scaffold()->body(), body);
}

// Local backup: the dated name is offered and the archive written where the user chose; a
// cancelled save says nothing. Local recovery: a dismissed options dialog picks no file; with
// "only profiles" and the compatible strategy the archive's profiles are added and every
// setting stays.
void TestBackup::localBackupAndRecovery() {
  Config config;
  config.profiles = {profile("1", "one"), profile("2", "two")};
  config.currentProfileId = config.profiles.front().id;
  config.appSetting.openLogs = true;
  Rig rig(config);
  rig.writeProfileFile("1", "proxies: []\n");
  rig.writeProfileFile("2", "proxies: []\n");
  BackupAndRecovery page;
  page.show();
  testing::settle();

  QTemporaryDir out;
  rig.dialogs->nextSave = std::nullopt;
  enginetest::await(page.backupOnLocal());
  QVERIFY(rig.presenter.messages.empty());
  rig.dialogs->nextSave = out.filePath("saved.zip");
  enginetest::await(page.backupOnLocal());
  QCOMPARE(rig.dialogs->suggested.size(), 2);
  QVERIFY(QRegularExpression("^Velmora_backup_\\d{4}-\\d\\d-\\d\\d\\.zip$")
              .match(rig.dialogs->suggested[0])
              .hasMatch());
  QCOMPARE(rig.dialogs->suggested[0],
           "Velmora_backup_" + QDateTime::currentDateTime().toString("yyyy-MM-dd") + ".zip");
  QVERIFY(QFile::exists(out.filePath("saved.zip")));
  QCOMPARE(rig.presenter.messages.size(), std::size_t(1));
  QCOMPARE(joinedText(rig.presenter.messages[0].message), QString("Backup success"));

  // Meanwhile: profile 2 goes, 3 comes, a setting changes.
  rig.store().update<Slice::Profiles>([](std::vector<Profile>) {
    return std::vector<Profile>{profile("1", "one"), profile("3", "three")};
  });
  rig.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.openLogs = false;
    return s;
  });

  rig.dialogs->nextOpen = out.filePath("saved.zip");
  rig.presenter.dialogAnswers.push_back(std::nullopt);  // the options dialog dismissed
  enginetest::await(page.handleRecoveryOnLocal());
  QCOMPARE(rig.dialogs->opens, 0);
  QCOMPARE(profileIds(rig.store().config()), (QStringList{"1", "3"}));

  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryOption::onlyProfiles)));
  enginetest::await(page.handleRecoveryOnLocal());
  QCOMPARE(rig.dialogs->opens, 1);
  QCOMPARE(profileIds(rig.store().config()), (QStringList{"1", "2", "3"}));
  QCOMPARE(rig.store().config().appSetting.openLogs, false);
  QCOMPARE(joinedText(rig.presenter.messages.back().message), QString("Recovery success"));

  // A file that is no backup: the notice says so and nothing changes.
  QVERIFY(enginetest::writeFile(out.filePath("junk.zip"), "not an archive"));
  rig.dialogs->nextOpen = out.filePath("junk.zip");
  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryOption::all)));
  const auto messages = rig.presenter.messages.size();
  enginetest::await(page.handleRecoveryOnLocal());
  QCOMPARE(rig.presenter.messages.size(), messages);
  QVERIFY(!rig.presenter.notices.empty());
  QCOMPARE(profileIds(rig.store().config()), (QStringList{"1", "2", "3"}));

  // A file larger than any backup is refused before it is read (a sparse file: no disk used).
  QFile big(out.filePath("big.zip"));
  QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(300) * 1024 * 1024));
  big.close();
  rig.dialogs->nextOpen = big.fileName();
  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryOption::all)));
  rig.presenter.notices.clear();
  enginetest::await(page.handleRecoveryOnLocal());
  QCOMPARE(rig.presenter.notices.size(), std::size_t(1));
  QVERIFY2(rig.presenter.notices[0].text.contains("big.zip is larger than"),
           qPrintable(rig.presenter.notices[0].text));
  QCOMPARE(rig.presenter.messages.size(), messages);
  QCOMPARE(profileIds(rig.store().config()), (QStringList{"1", "2", "3"}));
}

void TestBackup::backupIsWhatARecoveryReads_data() {
  QTest::addColumn<QList<int>>("mebibytes");  // the sizes of the profile files
  QTest::addColumn<bool>("random");           // content that does not compress
  QTest::addColumn<bool>("made");             // whether a backup is made (then it restores)
  QTest::newRow("100 MiB of text") << QList<int>{50, 50} << false << true;
  QTest::newRow("unpacks past 128 MiB") << QList<int>{45, 45, 45} << false << false;
  QTest::newRow("one file past 64 MiB") << QList<int>{65} << false << false;
  QTest::newRow("archive past 64 MiB") << QList<int>{33, 33} << true << false;
}

// What a local backup writes, the local recovery reads back: a backup that a recovery would
// refuse (the archive larger than the picker reads, or unpacking past the archive reader's
// caps) is not made, with a message that says why, instead of "Backup success".
void TestBackup::backupIsWhatARecoveryReads() {
  QFETCH(QList<int>, mebibytes);
  QFETCH(bool, random);
  QFETCH(bool, made);
  Config config;
  std::vector<QByteArray> contents;
  for (int i = 0; i < mebibytes.size(); ++i) {
    const std::string id = std::to_string(1700000000001 + i);
    config.profiles.push_back(profile(id, "p" + std::to_string(i)));
    QByteArray bytes(qsizetype(mebibytes[i]) * 1024 * 1024, Qt::Uninitialized);
    if (random) {
      QRandomGenerator generator(quint32(i + 1));
      generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    } else {
      const QByteArray line = "# " + QByteArray::number(i) + " proxies: []\n";
      for (qsizetype at = 0; at < bytes.size(); at += line.size())
        std::memcpy(bytes.data() + at, line.constData(),
                    std::size_t(std::min(line.size(), bytes.size() - at)));
    }
    contents.push_back(bytes);
  }
  config.currentProfileId = config.profiles.front().id;
  Rig rig(config);
  for (std::size_t i = 0; i < contents.size(); ++i) rig.writeProfileFile(config.profiles[i].id, contents[i]);
  BackupAndRecovery page;
  page.show();
  testing::settle();

  QTemporaryDir out;
  const QString archive = out.filePath("saved.zip");
  rig.dialogs->nextSave = archive;
  enginetest::await(page.backupOnLocal());
  QStringList said;
  for (const auto& m : rig.presenter.messages) said << joinedText(m.message);
  for (const auto& n : rig.presenter.notices) said << n.text;
  if (!made) {
    QVERIFY2(!QFile::exists(archive), "a backup that no recovery reads was written");
    QVERIFY2(said.contains(appLocalizations().backupTooLarge()), qPrintable(said.join('\n')));
    QVERIFY(!said.contains(appLocalizations().backupSuccess()));
    return;
  }
  QVERIFY2(said.contains(appLocalizations().backupSuccess()), qPrintable(said.join('\n')));
  QVERIFY(QFileInfo(archive).size() <= kMaxPickedFileBytes);

  // The files go, and come back from the backup through the local recovery.
  for (const Profile& p : config.profiles)
    QVERIFY(QFile::remove(*AppPath::instance().getProfilePath(QString::fromStdString(p.id))));
  rig.dialogs->nextOpen = archive;
  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryOption::onlyProfiles)));
  enginetest::await(page.handleRecoveryOnLocal());
  QCOMPARE(joinedText(rig.presenter.messages.back().message), appLocalizations().recoverySuccess());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    QFile restored(*AppPath::instance().getProfilePath(QString::fromStdString(config.profiles[i].id)));
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QVERIFY(restored.readAll() == contents[i]);
  }
}

void TestBackup::apacheRoundTrip_data() {
  QTest::addColumn<QString>("area");
  QTest::newRow("basic") << "basic";
  QTest::newRow("digest") << "digest";
}

// The page against a real WebDAV server: the mark turns green, a backup lands on the server
// without the password, and the two kinds of recovery restore what each should; the password
// is found again in the credential store. A wrong password: red mark and an error notice.
void TestBackup::apacheRoundTrip() {
  QFETCH(QString, area);
  if (!ApacheDav::installed()) QSKIP("apache2 is not installed (scripts/setup-deps.sh installs it)");
  ApacheDav apache;
  const QString started = apache.start();
  QVERIFY2(started.isEmpty(), qPrintable(started + "\n" + apache.errorLog()));

  Config config;
  config.profiles = {profile("1", "one"), profile("2", "two")};
  config.currentProfileId = config.profiles.front().id;
  config.appSetting.openLogs = true;
  config.dav = davFor(apache.url(area), "s3cret");
  Rig rig(config);
  rig.writeProfileFile("1", "proxies: []\n# one\n");
  rig.writeProfileFile("2", "proxies: []\n# two\n");
  // Saving files the password in the credential store and keeps it out of the document.
  QVERIFY(enginetest::await(rig.preferences.saveConfig(rig.store().config())));
  QVERIFY(!enginetest::readFile(AppPath::instance().sharedPreferencesPath()).contains("s3cret"));

  BackupAndRecovery page;
  page.show();
  QSignalSpy checked(&page, &BackupAndRecovery::reachabilityChecked);
  QVERIFY(checked.wait(10000));
  QCOMPARE(page.reachable(), std::optional<bool>(true));

  enginetest::await(page.backupOnWebDAV());
  QVERIFY2(rig.presenter.notices.empty(), qPrintable(rig.presenter.noticeTexts().join('\n')));
  QCOMPARE(joinedText(rig.presenter.messages.back().message), QString("Backup success"));
  const QByteArray stored = enginetest::readFile(apache.filePath(area, "Velmora/backup.zip"));
  QVERIFY(!stored.isEmpty());
  QVERIFY(!stored.contains("s3cret"));

  // Meanwhile: profile 2 goes, 3 comes, a setting changes.
  rig.store().set<Slice::Profiles>(std::vector<Profile>{profile("1", "one"), profile("3", "three")});
  rig.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.openLogs = false;
    return s;
  });

  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryOption::onlyProfiles)));
  enginetest::await(page.handleRecoveryOnWebDAV());
  QCOMPARE(joinedText(rig.presenter.messages.back().message), QString("Recovery success"));
  QCOMPARE(profileIds(rig.store().config()), (QStringList{"1", "2", "3"}));
  QCOMPARE(rig.store().config().appSetting.openLogs, false);
  QCOMPARE(enginetest::readFile(*AppPath::instance().getProfilePath("2")),
           QByteArray("proxies: []\n# two\n"));

  rig.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.recoveryStrategy = RecoveryStrategy::override;
    return s;
  });
  rig.presenter.dialogAnswers.push_back(QVariant(int(RecoveryOption::all)));
  enginetest::await(page.handleRecoveryOnWebDAV());
  QVERIFY2(rig.presenter.notices.empty(), qPrintable(rig.presenter.noticeTexts().join('\n')));
  QCOMPARE(profileIds(rig.store().config()), (QStringList{"1", "2"}));
  QCOMPARE(rig.store().config().appSetting.openLogs, true);
  QVERIFY(rig.store().config().dav);
  QCOMPARE(rig.store().config().dav->password, std::string("s3cret"));

  // A wrong password: red mark, and the backup fails with the server's refusal as a notice.
  rig.store().set<Slice::AppDAVSetting>(davFor(apache.url(area), "wrong"));
  QVERIFY(checked.wait(10000));
  QCOMPARE(page.reachable(), std::optional<bool>(false));
  const auto messages = rig.presenter.messages.size();
  enginetest::await(page.backupOnWebDAV());
  QCOMPARE(rig.presenter.messages.size(), messages);
  QCOMPARE(rig.presenter.notices.size(), std::size_t(1));
  QVERIFY2(rig.presenter.notices[0].text.contains("401"), qPrintable(rig.presenter.notices[0].text));
}

void TestBackup::screenshots_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestBackup::screenshots() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const auto restore = qScopeGuard([] { testing::useTheme(false); });
  const QString suffix = dark ? "dark" : "light";
  ApacheDav apache;
  const bool server = ApacheDav::installed() && apache.start().isEmpty();
  Rig rig;
  auto* page = new BackupAndRecovery;
  auto window = testing::makeWindow(QSize(480, 760), page);
  testing::settle();
  testing::saveScreenshot(window.window.get(), "backup_no_account_" + suffix);
  if (server) {
    for (const auto& [password, name] : {std::pair{"s3cret", "green"}, std::pair{"wrong", "red"}}) {
      QSignalSpy checked(page, &BackupAndRecovery::reachabilityChecked);
      rig.store().set<Slice::AppDAVSetting>(davFor(apache.url("basic"), password));
      QVERIFY(checked.wait(10000));
      testing::settle();
      testing::saveScreenshot(window.window.get(), QStringLiteral("backup_account_%1_%2").arg(name, suffix));
    }
  }
  WebDAVFormDialog form(davFor(QUrl("https://dav.example/remote.php/webdav"), "pw"), {});
  form.userField()->setText(QString());
  form.submit();
  form.resize(form.sizeForView(QSize(480, 760)));
  form.show();
  testing::settle();
  testing::saveScreenshot(&form, "backup_webdav_form_" + suffix);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TestBackup test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
