// The program itself (bin/Velmora with its window, offscreen) whose data folder fills up, or
// whose file-size limit drops, while it runs: its exit save fails, the stored configuration and
// config.yaml stay exactly as they were and still load, the failure is logged, and the program
// ends normally (a write past the file-size limit is an error, not SIGXFSZ).
#include <sys/resource.h>
#include <sys/types.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <optional>

#include "../support/held_port.h"
#include "common/credential_store.h"
#include "common/path.h"
#include "common/preferences.h"
#include "full_disk.h"

using namespace storagetest;

namespace {

// The same id names the profile file under profiles and the profile in the stored config, so the
// final reload can find that profile.
constexpr const char* kProfileId = "1700000000001";

// Both paths are built from environment variables. If a variable is unset, the path starts at "/".
QString binaryPath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_BINARY_DIR") + QLatin1Char('/') + rel;
}
QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QLatin1Char('/') + rel;
}

// Reads the preferences file back with an in-memory credential store, the same way the program
// loads it; nullopt means the config could not be read.
std::optional<Config> storedConfig(const QString& home) {
  Preferences prefs(QDir(home).filePath(kSharedPreferencesFileName),
                    std::make_shared<MemoryCredentialStore>());
  return QCoro::waitFor(prefs.getConfig());
}

}  // namespace

class StorageProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void exitSaveOnAFullDataFolder_data();
  void exitSaveOnAFullDataFolder();
};

void StorageProgramTest::exitSaveOnAFullDataFolder_data() {
  // true fills a small tmpfs to its last byte; false lowers the running program's file-size limit
  // to 16 bytes instead.
  QTest::addColumn<bool>("full");  // else: a file-size limit
  QTest::newRow("full file system") << true;
  QTest::newRow("file-size limit") << false;
}

void StorageProgramTest::exitSaveOnAFullDataFolder() {
  QFETCH(bool, full);
  // A tmpfs mount needs the private mount namespace entered in main; without it the full-disk row
  // is skipped.
  if (full && !privateNamespace()) QSKIP("no mount namespace of its own here (needs root)");
  QTemporaryDir base;
  QTemporaryDir scratch;
  QVERIFY(base.isValid() && scratch.isValid());
  std::optional<SmallFileSystem> tmpfs;
  if (full) {
    // The 8 MiB tmpfs is mounted over base before anything is written, so all the program's data
    // lives on it.
    tmpfs.emplace(base.path(), 8 * 1024 * 1024);
    QVERIFY(tmpfs->mounted());
  }
  const QString home = base.path();
  const QString storePath = QDir(home).filePath(kSharedPreferencesFileName);
  const QString configPath = QDir(home).filePath(QStringLiteral("config.yaml"));
  QVERIFY(putBytes(QDir(home).filePath(QStringLiteral("profiles/%1.yaml").arg(kProfileId)),
                   readBytes(sourcePath("samples/sample-profile.yaml"))));
  {
    Config config;
    Profile profile = Profile::normal("sample");
    profile.id = kProfileId;
    config.profiles.push_back(profile);
    config.currentProfileId = kProfileId;
    config.patchClashConfig.mixedPort = heldPort();
    Preferences prefs(storePath, std::make_shared<MemoryCredentialStore>());
    // The config is saved before the program starts, so the program loads one profile with its
    // file already in place.
    QVERIFY(QCoro::waitFor(prefs.saveConfig(config)));
  }

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The data folder points at the possibly full home, while the XDG folders and the record file go
  // to scratch, away from the filled space.
  env.insert("VELMORA_DATA_DIR", home);
  env.insert("XDG_DATA_HOME", scratch.filePath("xdg-data"));
  env.insert("XDG_CONFIG_HOME", scratch.filePath("xdg-config"));
  env.insert("TESSARIC_RECORD", scratch.filePath("record.jsonl"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const QString shot =
      binaryPath(QStringLiteral("screenshots/storage_program_%1.png").arg(full ? "full" : "limit"));
  env.insert("VELMORA_SMOKE_SCREENSHOT", shot);
  env.remove("VELMORA_SAMPLE_PROFILE");
  env.remove("TESSARIC_SCENARIO");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // The program starts with the system's default for SIGXFSZ, whatever this process has.
  process.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
  process.start(binaryPath("bin/Velmora"), {});
  QVERIFY(process.waitForStarted(10000));
  QByteArray out;
  // Collects stdout until "ready" appears or the process ends, for up to 90 s. The check after the
  // wait tells the two cases apart.
  QVERIFY2(QTest::qWaitFor(
               [&] {
                 out += process.readAllStandardOutput();
                 return out.contains("ready") || process.state() != QProcess::Running;
               },
               90000),
           "the window never showed the applied profile");
  QVERIFY2(out.contains("ready"), out.constData());

  if (full) {
    // The space is filled only after "ready", so startup writes succeed and only the exit save
    // meets the full disk.
    QVERIFY(tmpfs->fill());
  } else {
    // prlimit first reads the child's current limits, then lowers only the soft limit to 16 bytes,
    // leaving the hard limit unchanged.
    rlimit limited{};
    QCOMPARE(::prlimit(pid_t(process.processId()), RLIMIT_FSIZE, nullptr, &limited), 0);
    limited.rlim_cur = 16;
    QCOMPARE(::prlimit(pid_t(process.processId()), RLIMIT_FSIZE, &limited, nullptr), 0);
  }
  // The snapshots are taken after the failure is set up, so any write at exit would show as a
  // difference.
  const QByteArray storeBefore = readBytes(storePath);
  const QByteArray configBefore = readBytes(configPath);
  QVERIFY(!storeBefore.isEmpty() && !configBefore.isEmpty());

  process.terminate();  // the desktop's end of session: the exit sequence saves
  QVERIFY2(process.waitForFinished(60000), "the program did not end after SIGTERM");
  const QByteArray said = process.readAllStandardError() + process.readAllStandardOutput();
  // NormalExit rules out an end by a signal such as SIGXFSZ.
  QVERIFY2(process.exitStatus() == QProcess::NormalExit,
           qPrintable(QStringLiteral("ended by a signal: %1").arg(process.exitCode())));
  QCOMPARE(process.exitCode(), 0);
  QCOMPARE(readBytes(storePath), storeBefore);
  QCOMPARE(readBytes(configPath), configBefore);
  QVERIFY2(said.contains("Cannot write " + QFile::encodeName(storePath)), said.right(4000).constData());
  // Apart from the ballast, no file may start with the preferences file name plus a dot.
  QStringList left = filesIn(home);
  left.removeAll(QStringLiteral(".ballast"));
  for (const QString& name : left)
    QVERIFY2(!name.startsWith(kSharedPreferencesFileName + QString('.')), qPrintable(name));

  // Space is freed before the reload. The stored config must still load and still hold exactly the
  // one profile.
  if (full) tmpfs->empty();
  const auto stored = storedConfig(home);
  QVERIFY(stored.has_value());
  QCOMPARE(int(stored->profiles.size()), 1);
  QCOMPARE(stored->profiles[0].id, std::string(kProfileId));
}

int main(int argc, char** argv) {
  // Before any thread exists: the tmpfs mounts are this process's own (and its children's).
  enterPrivateMountNamespace();
  QCoreApplication app(argc, argv);
  StorageProgramTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_storage_program.moc"
