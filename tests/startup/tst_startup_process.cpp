#include <yaml-cpp/yaml.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>

#include "common/key_value_store.h"
#include "startup_support.h"

using namespace starttest;

namespace {

constexpr const char* kProfileId = "1700000000001";

QString program() {
  return binaryPath("bin/Velmora");
}

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

QList<ojson> requests(const QString& recordPath, const std::string& method) {
  QList<ojson> out;
  for (const QByteArray& line : readFile(recordPath).split('\n')) {
    const ojson j = ojson::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (j.is_object() && j.value("method", std::string()) == method) out << j;
  }
  return out;
}

QProcessEnvironment baseEnvironment(const QString& home, const QString& record) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORA_DATA_DIR", home);
  // The program registers its URL schemes at every start: never in the user's own folders.
  env.insert("XDG_DATA_HOME", home + "/xdg-data");
  env.insert("XDG_CONFIG_HOME", home + "/xdg-config");
  env.insert("TESSARIC_RECORD", record);
  env.remove("TESSARIC_SCENARIO");
  env.remove("VELMORA_SAMPLE_PROFILE");
  env.remove("VELMORA_SMOKE_SCREENSHOT");
  return env;
}

// Ends the program the way a desktop session does and expects the clean exit.
void terminateAndWait(QProcess& process) {
  process.terminate();
  QVERIFY2(process.waitForFinished(20000), "the program did not end after SIGTERM");
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
}

}  // namespace

class TestStartupProcess : public QObject {
  Q_OBJECT

 private slots:
  void headless_data();
  void headless();
  void windowedSmoke();
};

void TestStartupProcess::headless_data() {
  QTest::addColumn<bool>("readable");
  QTest::newRow("stored profile, TUN on") << true;
  QTest::newRow("unreadable store") << false;
}

void TestStartupProcess::headless() {
  QFETCH(bool, readable);
  QTemporaryDir home;
  QTemporaryDir scratch;
  const QString record = scratch.filePath("record.jsonl");
  const QString storePath = home.filePath(kSharedPreferencesFileName);
  const QByteArray sample = readFile(sourcePath("samples/sample-profile.yaml"));
  QVERIFY(!sample.isEmpty());
  QVERIFY(writeFile(home.filePath(QString("profiles/") + kProfileId + ".yaml"), sample));
  const int port = freePort();
  if (readable) {
    Config config;
    config.profiles.push_back(profileWithId(kProfileId, "sample"));
    config.currentProfileId = kProfileId;
    config.patchClashConfig.tun.enable = true;
    config.patchClashConfig.tun.device = "velmora-test";
    config.patchClashConfig.mixedPort = port;
    storeConfig(home.path(), config);
  } else {
    QVERIFY(writeFile(storePath, R"({"config":"{broken"})"));
  }
  const QByteArray storeBefore = readFile(storePath);

  QProcess process;
  QProcessEnvironment env = baseEnvironment(home.path(), record);
  // A program that opened a window would abort here: no display to connect to.
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program(), {"--headless"});
  QVERIFY(process.waitForStarted(10000));

  if (!readable) {
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(readFile(storePath), storeBefore);  // left exactly as it was
    QVERIFY(requests(record, "setupConfig").isEmpty());
    QVERIFY(QFileInfo::exists(home.filePath(QString("profiles/") + kProfileId + ".yaml")));
    return;
  }

  QVERIFY2(QTest::qWaitFor([&] { return !requests(record, "setupConfig").isEmpty(); }, 60000),
           "no setup request reached the engine");
  // The listener starts right after the setup call began; no update passes follow.
  QVERIFY(QTest::qWaitFor([&] { return !requests(record, "startListener").isEmpty(); }, 30000));
  QCOMPARE(process.state(), QProcess::Running);
  const YAML::Node written = YAML::LoadFile(home.filePath("config.yaml").toStdString());
  QCOMPARE(written["tun"]["enable"].as<bool>(), false);
  QCOMPARE(written["tun"]["device"].as<std::string>(), std::string("velmora-test"));
  QCOMPARE(written["mixed-port"].as<int>(), port);
  QVERIFY(written["proxies"].size() > 0);
  QTest::qWait(1500);
  QVERIFY(requests(record, "getTraffic").isEmpty());
  terminateAndWait(process);
}

void TestStartupProcess::windowedSmoke() {
  QTemporaryDir home;
  QTemporaryDir scratch;
  const QString record = scratch.filePath("record.jsonl");
  const QString shot = binaryPath("screenshots/startup_smoke.png");
  QFile::remove(shot);
  const QString samplePath = sourcePath("samples/sample-profile.yaml");

  QProcess process;
  QProcessEnvironment env = baseEnvironment(home.path(), record);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELMORA_SAMPLE_PROFILE", samplePath);
  env.insert("VELMORA_SMOKE_SCREENSHOT", shot);
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program(), {});
  QVERIFY(process.waitForStarted(10000));
  QByteArray out;
  QVERIFY2(QTest::qWaitFor(
               [&] {
                 out += process.readAllStandardOutput();
                 return out.contains("ready") || process.state() != QProcess::Running;
               },
               90000),
           "the window never showed the applied profile");
  QVERIFY2(out.contains("ready saved"), out.constData());
  QVERIFY(QFileInfo(shot).size() > 0);

  // The sample became a local profile whose file is the sample, and it was applied.
  const QStringList files = QDir(home.filePath("profiles")).entryList({"*.yaml"}, QDir::Files);
  QCOMPARE(files.size(), 1);
  QCOMPARE(readFile(home.filePath("profiles/" + files[0])), readFile(samplePath));
  const auto setups = requests(record, "setupConfig");
  QCOMPARE(setups.size(), 1);
  QVERIFY(!requests(record, "getProxies").isEmpty());
  QVERIFY(QFileInfo::exists(home.filePath("config.yaml")));

  terminateAndWait(process);
  // The exit sequence saved the configuration with the sample as the current profile.
  auto prefs = openPreferences(home.path());
  const auto saved = await(prefs->getConfig());
  QVERIFY(saved.has_value());
  QCOMPARE(int(saved->profiles.size()), 1);
  const std::string id = files[0].section('.', 0, 0).toStdString();
  QVERIFY(saved->currentProfileId == std::optional<std::string>(id));
  QCOMPARE(saved->profiles[0].id, id);
}

QTEST_MAIN(TestStartupProcess)
#include "tst_startup_process.moc"
