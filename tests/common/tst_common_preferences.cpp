// The stored configuration: round trip, legacy engine options, unreadable and
// unwritable stores, a crash in the middle of a save, saves that overlap, the end
// waiting for the last save, a save that fails, and the WebDAV password kept out of
// the file (real credential store when one runs, memory otherwise).
// QtTest first: its explicit specialisations must not see the records' generic
// toString(); record values are compared with QVERIFY for the same reason.
#include "common/preferences.h"

#include "../support/file_size_limit.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "base/future.h"
#include "common/credential_store.h"
#include "common/key_value_store.h"
#include "log_capture.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

Config sampleConfig() {
  Config c;
  Profile p;
  p.id = "1700000000000";
  p.label = "Work";
  p.url = "https://sub.example/work";
  c.profiles.push_back(p);
  c.currentProfileId = p.id;
  c.dav = DAV{"https://dav.example/remote.php", "ann", "s3cret-pass", "backup.zip"};
  c.patchClashConfig.mixedPort = 7899;
  return c;
}

// A credential store that is there but refuses every write.
class RefusingStore final : public CredentialStore {
 public:
  QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{false, std::nullopt, "no store"}; }
  QCoro::Task<WriteResult> write(QString, QString) override { co_return WriteResult{false, "no store"}; }
  QCoro::Task<WriteResult> remove(QString) override { co_return WriteResult{false, "no store"}; }
};

// A credential store whose first write is held until the test lets it finish.
class HeldStore final : public CredentialStore {
 public:
  Completer<std::monostate> release;
  QCoro::Task<ReadResult> read(QString) override { co_return ReadResult{true, std::nullopt, {}}; }
  QCoro::Task<WriteResult> write(QString, QString) override {
    const bool first = writes_++ == 0;
    if (first) co_await release;
    co_return WriteResult{true, {}};
  }
  QCoro::Task<WriteResult> remove(QString) override { co_return WriteResult{true, {}}; }

 private:
  int writes_ = 0;
};

Config labelled(const std::string& label, int profiles) {
  Config c = sampleConfig();
  c.profiles.front().label = label;
  for (int i = 1; i < profiles; ++i) {
    Profile p;
    p.id = std::to_string(1700000000000LL + i);
    p.label = label + " 🇯🇵 東京 " + std::to_string(i);
    c.profiles.push_back(p);
  }
  return c;
}

// The profiles of a read document (the password is not compared: this store keeps none).
std::vector<Profile> profilesOf(const std::optional<Config>& config) {
  return config ? config->profiles : std::vector<Profile>();
}

bool keyringRuns() {
  return qEnvironmentVariableIntValue("VELMORA_KEYRING") == 1;
}

}  // namespace

class PreferencesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("data/shared_preferences.json"));
    QFile::remove(path_);
  }

  void roundTripKeepsPasswordOutOfFile();
  void missingConfigIsFirstRun();
  void unreadableStoreIsReportedAndKept_data();
  void unreadableStoreIsReportedAndKept();
  void unwritableStoreRefusesSave();
  void legacyEngineOptions();
  void clearPreferencesRemovesEverything();
  void crashMidSaveKeepsOldFile();
  void laterSaveWins_data();
  void laterSaveWins();
  void endWritesTheLastSave();
  void failedSaveKeepsFileAndDocument();
  void passwordFallsBackToMemory();
  void realCredentialStore();
  void credentialStoreWithoutBus();

 private:
  QTemporaryDir dir_;
  QString path_;
};

void PreferencesTest::roundTripKeepsPasswordOutOfFile() {
  auto credentials = std::make_shared<MemoryCredentialStore>();
  const Config config = sampleConfig();
  {
    Preferences prefs(path_, credentials);
    QVERIFY(prefs.isInit());
    QVERIFY(QCoro::waitFor(prefs.saveConfig(config)));
    QVERIFY(!prefs.passwordInMemoryOnly());
  }
  const QByteArray file = readAll(path_);
  QVERIFY(file.contains("1700000000000"));
  QVERIFY(!file.contains("s3cret-pass"));
  QVERIFY(file.contains(R"(\"password\":\"\")"));

  Preferences reread(path_, credentials);
  const auto loaded = QCoro::waitFor(reread.getConfig());
  QVERIFY(loaded.has_value());
  QVERIFY(loaded->dav->password == "s3cret-pass");
  QVERIFY(*loaded == config);

  // Without the credential store's entry the password stays empty, the rest is read.
  Preferences elsewhere(path_, std::make_shared<MemoryCredentialStore>());
  const auto bare = QCoro::waitFor(elsewhere.getConfig());
  QVERIFY(bare && bare->dav);
  QVERIFY(bare->dav->password.empty());
  QCOMPARE(bare->profiles.size(), std::size_t(1));
}

void PreferencesTest::missingConfigIsFirstRun() {
  Preferences prefs(path_, std::make_shared<MemoryCredentialStore>());
  QVERIFY(prefs.isInit());
  QVERIFY(!QCoro::waitFor(prefs.getConfig()).has_value());
  QVERIFY(!prefs.getClashConfig().has_value());
  QVERIFY(!QFile::exists(path_));  // reading creates nothing
}

void PreferencesTest::unreadableStoreIsReportedAndKept_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("directory");
  QTest::newRow("empty file") << QByteArray() << false;
  QTest::newRow("truncated") << QByteArray(R"({"config":"{\"profi)") << false;
  QTest::newRow("not JSON") << QByteArray("config=1") << false;
  QTest::newRow("not an object") << QByteArray("[1,2]") << false;
  QTest::newRow("value not a text") << QByteArray(R"({"config":5})") << false;
  QTest::newRow("config not JSON") << QByteArray(R"({"config":"{oops"})") << false;
  QTest::newRow("config not an object") << QByteArray(R"({"config":"[1]"})") << false;
  QTest::newRow("config rejected by reader") << QByteArray(R"({"config":"{\"profiles\":5}"})") << false;
  QTest::newRow("a folder in its place") << QByteArray() << true;
}

void PreferencesTest::unreadableStoreIsReportedAndKept() {
  QFETCH(QByteArray, content);
  QFETCH(bool, directory);
  QDir().mkpath(QFileInfo(path_).absolutePath());
  if (directory) {
    QDir().rmdir(path_);
    QVERIFY(QDir().mkpath(path_));
  } else {
    writeAll(path_, content);
  }
  LogCapture capture;
  Preferences prefs(path_, std::make_shared<MemoryCredentialStore>());
  QVERIFY(!prefs.isInit());
  QVERIFY(!prefs.initError().isEmpty());
  QVERIFY(!QCoro::waitFor(prefs.getConfig()).has_value());
  QVERIFY(!prefs.getClashConfig().has_value());
  QVERIFY(!QCoro::waitFor(prefs.saveConfig(sampleConfig())));
  prefs.clearClashConfig();
  prefs.clearPreferences();
  if (directory) {
    QVERIFY(QFileInfo(path_).isDir());
    QDir(path_).removeRecursively();
  } else {
    QVERIFY((readAll(path_)) == (content));  // nothing lost, nothing replaced
  }
  QVERIFY(capture.appLines().join('\n').contains(QStringLiteral("preferences unreadable")));
}

void PreferencesTest::unwritableStoreRefusesSave() {
  // The data folder's place is taken by a file: nothing can be written below it.
  const QString blocker = dir_.filePath(QStringLiteral("blocker"));
  writeAll(blocker, "x");
  Preferences prefs(blocker + QStringLiteral("/shared_preferences.json"),
                    std::make_shared<MemoryCredentialStore>());
  QVERIFY(prefs.isInit());
  QVERIFY(!QCoro::waitFor(prefs.saveConfig(sampleConfig())));
  QVERIFY(!QCoro::waitFor(prefs.getConfig()).has_value());
  QVERIFY((readAll(blocker)) == (QByteArray("x")));
}

void PreferencesTest::legacyEngineOptions() {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  writeAll(
      path_,
      R"({"config":"{\"overrideDns\":true}","clash_config":"{\"mixed-port\":7999,\"mode\":\"global\"}"})");
  Preferences prefs(path_, std::make_shared<MemoryCredentialStore>());
  QVERIFY(prefs.isInit());
  const auto legacy = prefs.getClashConfig();
  QVERIFY(legacy.has_value());
  QCOMPARE(legacy->mixedPort, std::int64_t(7999));
  QVERIFY(legacy->mode == Mode::global);

  prefs.clearClashConfig();
  QVERIFY(!prefs.getClashConfig().has_value());
  const QByteArray file = readAll(path_);
  QVERIFY(!file.contains("clash_config"));
  const auto config = QCoro::waitFor(prefs.getConfig());
  QVERIFY(config && config->overrideDns);

  // A legacy text that does not read gives none and costs the document nothing.
  writeAll(path_, R"({"config":"{}","clash_config":"{\"mode\":\"sideways\"}"})");
  Preferences broken(path_, std::make_shared<MemoryCredentialStore>());
  QVERIFY(broken.isInit());
  QVERIFY(!broken.getClashConfig().has_value());
  QVERIFY(QCoro::waitFor(broken.getConfig()).has_value());
}

void PreferencesTest::clearPreferencesRemovesEverything() {
  Preferences prefs(path_, std::make_shared<MemoryCredentialStore>());
  QVERIFY(QCoro::waitFor(prefs.saveConfig(sampleConfig())));
  prefs.clearPreferences();
  QVERIFY(!QCoro::waitFor(prefs.getConfig()).has_value());
  Preferences reread(path_, std::make_shared<MemoryCredentialStore>());
  QVERIFY(reread.isInit());
  QVERIFY(!QCoro::waitFor(reread.getConfig()).has_value());
}

void PreferencesTest::crashMidSaveKeepsOldFile() {
  {
    auto opened = KeyValueStore::open(path_);
    QVERIFY(opened.store);
    QVERIFY(opened.store->setString(QStringLiteral("config"), QStringLiteral("{\"old\":true}")));
  }
  const QByteArray before = readAll(path_);

  const pid_t child = fork();
  QVERIFY(child >= 0);
  if (child == 0) {
    // The child dies in the middle of writing a large document.
    KeyValueStore::setWriteProbe([](qint64 written) {
      if (written >= 64 * 1024) _exit(0);
    });
    auto opened = KeyValueStore::open(path_);
    if (opened.store) opened.store->setString(QStringLiteral("config"), QString(400000, QLatin1Char('n')));
    _exit(3);  // not reached when the probe ends the process
  }
  int status = 0;
  QCOMPARE(waitpid(child, &status, 0), child);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);

  QVERIFY((readAll(path_)) == (before));

  // A save killed between naming its temporary file and the rename leaves the file behind:
  // the next open removes such leftovers once they are old, and nothing else.
  const auto plant = [&](const QString& name, int ageSeconds) {
    QFile f(QFileInfo(path_).dir().filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{\"half\":");
    f.flush();
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
  };
  plant(QStringLiteral("shared_preferences.json.aB3xY9"), 3600);
  plant(QStringLiteral("shared_preferences.json.Zq81Kd"), 0);  // a save in progress
  plant(QStringLiteral("shared_preferences.json.bak"), 3600);  // not ours
  plant(QStringLiteral("other.json.aB3xY9"), 3600);

  auto reopened = KeyValueStore::open(path_);
  QVERIFY(reopened.store);
  QVERIFY(reopened.store->getString(QStringLiteral("config")) == std::optional<QString>("{\"old\":true}"));
  QStringList left = QFileInfo(path_).dir().entryList(QDir::Files | QDir::Hidden);
  left.sort();
  QCOMPARE(left, (QStringList{"other.json.aB3xY9", "shared_preferences.json",
                              "shared_preferences.json.Zq81Kd", "shared_preferences.json.bak"}));
}

void PreferencesTest::laterSaveWins_data() {
  QTest::addColumn<bool>("held");
  QTest::newRow("one after the other") << false;
  QTest::newRow("the first overtaken while it waits for the credential store") << true;
}

// Two saves in flight at once (the debounced one and the one at exit): the later document ends
// up on disk and in memory, and both report it saved.
void PreferencesTest::laterSaveWins() {
  QFETCH(bool, held);
  auto credentials = std::make_shared<HeldStore>();
  if (!held) credentials->release.complete({});
  const Config older = labelled("older", 500);
  const Config newer = labelled("newer", 500);
  {
    Preferences prefs(path_, credentials);
    QVERIFY(prefs.isInit());
    auto first = prefs.saveConfig(older);
    auto second = prefs.saveConfig(newer);
    // Reads give the newest document, also while it is still being written.
    if (!held) QVERIFY(profilesOf(QCoro::waitFor(prefs.getConfig())) == newer.profiles);
    QVERIFY(QCoro::waitFor(std::move(second)));
    credentials->release.complete({});
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(profilesOf(QCoro::waitFor(prefs.getConfig())) == newer.profiles);
  }
  const QByteArray file = readAll(path_);
  QVERIFY(file.contains("newer"));
  QVERIFY(!file.contains("older"));
  Preferences reread(path_, std::make_shared<MemoryCredentialStore>());
  const auto loaded = QCoro::waitFor(reread.getConfig());
  QVERIFY(loaded && loaded->profiles.front().label == "newer");
}

// The store's end (the program's) waits for the save still being written.
void PreferencesTest::endWritesTheLastSave() {
  const Config config = labelled("last", 3000);
  {
    Preferences prefs(path_, std::make_shared<MemoryCredentialStore>());
    QVERIFY(prefs.isInit());
    auto saving = prefs.saveConfig(config);
    QVERIFY(!saving.isReady());  // written on the store's thread
  }
  Preferences reread(path_, std::make_shared<MemoryCredentialStore>());
  const auto loaded = QCoro::waitFor(reread.getConfig());
  QVERIFY(loaded.has_value());
  QCOMPARE(loaded->profiles.size(), std::size_t(3000));
  QVERIFY(loaded->profiles.back().label == config.profiles.back().label);
}

// A save that cannot be written (as on a full disk) reports so, and leaves the file byte for
// byte and the document in memory as they were.
void PreferencesTest::failedSaveKeepsFileAndDocument() {
  Preferences prefs(path_, std::make_shared<MemoryCredentialStore>());
  const Config small = labelled("small", 1);
  QVERIFY(QCoro::waitFor(prefs.saveConfig(small)));
  const QByteArray before = readAll(path_);
  {
    FileSizeLimit limit(rlim_t(before.size()) + 1024);
    QVERIFY(limit.ok());
    QVERIFY(!QCoro::waitFor(prefs.saveConfig(labelled("large", 3000))));
  }
  QVERIFY(readAll(path_) == before);
  QVERIFY(QCoro::waitFor(prefs.getConfig()) == small);
}

void PreferencesTest::passwordFallsBackToMemory() {
  LogCapture capture;
  auto refusing = std::make_shared<RefusingStore>();
  Preferences prefs(path_, refusing);
  QSignalSpy told(&prefs, &Preferences::credentialStoreUnavailable);
  const Config config = sampleConfig();
  QVERIFY(QCoro::waitFor(prefs.saveConfig(config)));
  QCOMPARE(told.count(), 1);
  QVERIFY(prefs.passwordInMemoryOnly());
  QVERIFY(!readAll(path_).contains("s3cret-pass"));
  // Kept for this run.
  const auto loaded = QCoro::waitFor(prefs.getConfig());
  QVERIFY(loaded && loaded->dav);
  QVERIFY(loaded->dav->password == "s3cret-pass");
  QVERIFY(QCoro::waitFor(prefs.saveConfig(config)));
  QCOMPARE(told.count(), 1);  // told once
  QVERIFY(capture.appLines().join('\n').contains(QStringLiteral("kept for this run only")));
}

void PreferencesTest::realCredentialStore() {
  if (!keyringRuns()) QSKIP("needs a running Secret Service (VELMORA_KEYRING=1, set by scripts/test.sh)");
  const QString service =
      QStringLiteral("VelmoraTest-") + QString::number(QCoreApplication::applicationPid());
  Config config = sampleConfig();
  config.dav->user = "user-" + std::to_string(QCoreApplication::applicationPid());
  {
    Preferences prefs(path_, std::make_shared<KeychainCredentialStore>(service));
    QVERIFY(QCoro::waitFor(prefs.saveConfig(config)));
    QVERIFY(!prefs.passwordInMemoryOnly());
  }
  QVERIFY(!readAll(path_).contains("s3cret-pass"));
  {
    Preferences reread(path_, std::make_shared<KeychainCredentialStore>(service));
    const auto loaded = QCoro::waitFor(reread.getConfig());
    QVERIFY(loaded && loaded->dav);
    QVERIFY(loaded->dav->password == "s3cret-pass");
  }
  KeychainCredentialStore direct(service);
  const QString key = CredentialStore::davKey(QString::fromStdString(config.dav->uri),
                                              QString::fromStdString(config.dav->user));
  const auto read = QCoro::waitFor(direct.read(key));
  QVERIFY(read.ok);
  QVERIFY((read.secret) == (std::optional<QString>("s3cret-pass")));
  QVERIFY(QCoro::waitFor(direct.remove(key)).ok);
  const auto gone = QCoro::waitFor(direct.read(key));
  QVERIFY(gone.ok);
  QVERIFY(!gone.secret.has_value());
}

void PreferencesTest::credentialStoreWithoutBus() {
  if (qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") != QLatin1String("unix:path=/nonexistent/velmora-bus"))
    QSKIP("runs in tst_common_preferences_nobus, where no session bus exists");
  Preferences prefs(path_, std::make_shared<KeychainCredentialStore>(QStringLiteral("VelmoraTest")));
  QSignalSpy told(&prefs, &Preferences::credentialStoreUnavailable);
  QVERIFY(QCoro::waitFor(prefs.saveConfig(sampleConfig())));
  QCOMPARE(told.count(), 1);
  QVERIFY(prefs.passwordInMemoryOnly());
  QVERIFY(!readAll(path_).contains("s3cret-pass"));
  const auto loaded = QCoro::waitFor(prefs.getConfig());
  QVERIFY(loaded && loaded->dav);
  QVERIFY(loaded->dav->password == "s3cret-pass");
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_common_preferences.moc"
