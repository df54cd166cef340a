/*
 * Runs the built program as a separate process and checks its start-up from the outside. The runs
 * cover three cases: headless runs against a prepared preference store and engine scenario, a
 * windowed offscreen run that imports a sample profile, and a run wired to a separately started
 * helper service and a loopback subscription server. Each test builds an isolated home in
 * temporary folders through baseEnvironment. It then watches the program through the engine's
 * request record (read by requests), the /proc process table (childrenNamed), the written
 * config.yaml and the preference store. terminateAndWait ends each program still running with
 * SIGTERM and requires a normal exit with code 0, so a shutdown that hangs or fails also fails the
 * test.
 */
#include <yaml-cpp/yaml.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include <sys/types.h>
#include <csignal>

#include "../net/http_stub.h"
#include "../support/held_port.h"
#include "common/key_value_store.h"
#include "startup_support.h"

using namespace starttest;

namespace {

// Used both as the stored profile's id and as the profile file name profiles/<id>.yaml, so the
// store entry and the file on disk refer to each other.
constexpr const char* kProfileId = "1700000000001";

// Every test launches this same built executable, resolved through binaryPath.
QString program() {
  return binaryPath("bin/Velmora");
}

// Re-reads the whole record file on each call and keeps the JSON objects whose "method" field
// equals method. Parsing runs with exceptions off. An empty or half-written line, such as the
// empty piece after the final newline or a line the engine is still writing, yields a value that
// is not an object and is skipped. Polling this while the engine writes therefore never throws.
QList<ojson> requests(const QString& recordPath, const std::string& method) {
  QList<ojson> out;
  for (const QByteArray& line : readFile(recordPath).split('\n')) {
    const ojson j = ojson::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (j.is_object() && j.value("method", std::string()) == method) out << j;
  }
  return out;
}

// The processes whose parent is `parent` and whose command name is `name` (Linux /proc).
QList<qint64> childrenNamed(qint64 parent, const QByteArray& name) {
  // Each /proc/<pid>/stat line has the form "pid (comm) state ppid ...".
  QList<qint64> out;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    // Non-numeric entries such as "self" are not processes. A process that ends between the
    // listing and the read gives an empty stat and fails the bracket check below.
    if (!ok) continue;
    const QByteArray stat = readFile("/proc/" + entry + "/stat");
    // The command name is cut between the first '(' and the last ')', because the name itself may
    // contain spaces or parentheses.
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    // The text after ") " splits into state, ppid and so on, so rest[1] is the parent pid. For
    // example, "412 (Tessaric) S 400 ..." gives the name Tessaric, rest = ["S", "400", ...] and
    // parent 400.
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (stat.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1].toLongLong() == parent)
      out << pid;
  }
  return out;
}

// Starts from the runner's environment and points the data folder and the XDG folders into the
// temporary home. TESSARIC_RECORD names the file that requests() later reads the engine's calls
// from.
QProcessEnvironment baseEnvironment(const QString& home, const QString& record) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORA_DATA_DIR", home);
  // The program registers its URL schemes at every start: never in the user's own folders.
  env.insert("XDG_DATA_HOME", home + "/xdg-data");
  env.insert("XDG_CONFIG_HOME", home + "/xdg-config");
  env.insert("TESSARIC_RECORD", record);
  // The update check and the address lookup go to a closed loopback port.
  env.insert("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
  env.insert("VELMORA_IP_URL", "http://127.0.0.1:9/");
  // The three variables that single tests set are removed here, so a value left in the runner's
  // own environment cannot reach a test that does not set it.
  env.remove("TESSARIC_SCENARIO");
  env.remove("VELMORA_SAMPLE_PROFILE");
  env.remove("VELMORA_SMOKE_SCREENSHOT");
  return env;
}

// Ends the program the way a desktop session does and expects the clean exit.
void terminateAndWait(QProcess& process) {
  // QProcess::terminate sends SIGTERM on Unix. A crash or a kill by signal gives CrashExit and
  // fails the first comparison, and any non-zero exit code fails the second.
  process.terminate();
  QVERIFY2(process.waitForFinished(20000), "the program did not end after SIGTERM");
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
}

}  // namespace

// Each slot starts its own program and temporary folders, so the slots share no state.
class TestStartupProcess : public QObject {
  Q_OBJECT

 private slots:
  void headless_data();
  void headless();
  void windowedSmoke();
  void helperRightsAndUserAgentAreWired();
};

// The failure texts are matched as substrings of the combined stderr and stdout, so each row pins
// only a fragment of the logged reason.
void TestStartupProcess::headless_data() {
  QTest::addColumn<bool>("readable");
  QTest::addColumn<bool>("hasProfile");
  QTest::addColumn<QByteArray>("scenario");  // the stand-in engine's behaviour
  QTest::addColumn<bool>("killEngine");      // end the engine once the profile is set up
  QTest::addColumn<QString>("failure");      // the logged reason of an exit with code 1; empty: runs
  QTest::newRow("stored profile, TUN on") << true << true << QByteArray("{}") << false << QString();
  QTest::newRow("unreadable store") << false << true << QByteArray("{}") << false << "unreadable";
  QTest::newRow("no current profile") << true << false << QByteArray("{}") << false << "no profile to run";
  // The engine exits with its own code 3, but the program is still expected to exit with code 1.
  QTest::newRow("engine exits right after connecting")
      << true << true << QByteArray(R"({"exitAfterConnectMs": 0, "exitCode": 3})") << false
      << "engine start failed";
  QTest::newRow("engine never answers")
      << true << true << QByteArray(R"({"silent": true})") << false << "did not answer within 10 s";
  QTest::newRow("engine answers with wrong types")
      << true << true << QByteArray(R"({"methods": {"getIsInit": {"reply": "yes"}}})") << false
      << "answered in a form";
  // The engine is killed only after its startListener call shows in the record, so this row covers
  // a failure after a completed start.
  QTest::newRow("engine stops while running")
      << true << true << QByteArray("{}") << true << "the engine stopped";
  // Every other method still answers, so only the repeated traffic poll can notice this hang.
  QTest::newRow("engine stops answering while running")
      << true << true << QByteArray(R"({"methods": {"getTraffic": {"silent": true}}})") << false
      << "did not answer 3 polls in a row";
}

// Every row writes the sample profile file and the scenario. The store is either a real Config or
// broken JSON. The program then runs with --headless and no display. A row with a failure text
// expects exit code 1, the reason in the output, and the store byte-for-byte unchanged. A row
// without one expects a running program that set up the engine and wrote config.yaml.
void TestStartupProcess::headless() {
  QFETCH(bool, readable);
  QFETCH(bool, hasProfile);
  QFETCH(QByteArray, scenario);
  QFETCH(bool, killEngine);
  QFETCH(QString, failure);
  QTemporaryDir home;
  QTemporaryDir scratch;
  const QString record = scratch.filePath("record.jsonl");
  const QString storePath = home.filePath(kSharedPreferencesFileName);
  // The check catches a missing sample file before the program would be handed an empty profile.
  const QByteArray sample = readFile(sourcePath("samples/sample-profile.yaml"));
  QVERIFY(!sample.isEmpty());
  // The profile file is written even for the unreadable-store and no-profile rows, and its
  // presence is checked again after the failure, so a failing start must not delete it.
  QVERIFY(writeFile(home.filePath(QString("profiles/") + kProfileId + ".yaml"), sample));
  QVERIFY(writeFile(scratch.filePath("scenario.json"), scenario));
  const int port = heldPort();
  if (readable) {
    Config config;
    if (hasProfile) {
      config.profiles.push_back(profileWithId(kProfileId, "sample"));
      config.currentProfileId = kProfileId;
    }
    // The store asks for TUN, yet in this headless run the written config.yaml is expected further
    // down to have it switched off.
    config.patchClashConfig.tun.enable = true;
    config.patchClashConfig.tun.device = "velmora-test";
    config.patchClashConfig.mixedPort = port;
    storeConfig(home.path(), config);
  } else {
    // The outer JSON parses, but the "config" value is a string that is not valid JSON. This row
    // is the unreadable store.
    QVERIFY(writeFile(storePath, R"({"config":"{broken"})"));
  }
  // This snapshot lets a failing row prove that the store was not rewritten.
  const QByteArray storeBefore = readFile(storePath);

  QProcess process;
  QProcessEnvironment env = baseEnvironment(home.path(), record);
  env.insert("TESSARIC_SCENARIO", scratch.filePath("scenario.json"));
  // A program that opened a window would abort here: no display to connect to.
  env.insert("QT_QPA_PLATFORM", "xcb");
  // With both display variables removed, the xcb platform has nothing to connect to, so any window
  // the headless path opened would end the run.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  process.setProcessEnvironment(env);
  // The two streams are kept apart and both are read after the exit, because the reason may be
  // written to either one.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program(), {"--headless"});
  QVERIFY(process.waitForStarted(10000));

  if (killEngine) {
    // Waiting for startListener puts the engine past setup before the kill. Exactly one child
    // named Tessaric must exist, so the kill cannot hit the wrong process.
    QVERIFY(QTest::qWaitFor([&] { return !requests(record, "startListener").isEmpty(); }, 60000));
    const QList<qint64> engines = childrenNamed(process.processId(), "Tessaric");
    QCOMPARE(engines.size(), qsizetype(1));
    // SIGKILL cannot be caught, so the engine gets no chance to report or clean up; the program
    // has to notice the loss on its own.
    QCOMPARE(::kill(pid_t(engines[0]), SIGKILL), 0);
  }
  if (!failure.isEmpty()) {
    QVERIFY(process.waitForFinished(60000));
    // Both streams are read only after the exit, so they hold everything written.
    const QByteArray said = process.readAllStandardError() + process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(said.contains(failure.toUtf8()), said.constData());
    QCOMPARE(readFile(storePath), storeBefore);  // left exactly as it was
    QVERIFY(QFileInfo::exists(home.filePath(QString("profiles/") + kProfileId + ".yaml")));
    // With no usable store or no current profile, the engine must never have been asked to set up
    // a configuration.
    if (!readable || !hasProfile) QVERIFY(requests(record, "setupConfig").isEmpty());
    return;
  }

  QVERIFY2(QTest::qWaitFor([&] { return !requests(record, "setupConfig").isEmpty(); }, 60000),
           "no setup request reached the engine");
  // The listener starts right after the setup call began.
  QVERIFY(QTest::qWaitFor([&] { return !requests(record, "startListener").isEmpty(); }, 30000));
  QCOMPARE(process.state(), QProcess::Running);
  // The file is read only after the setup call is seen. It must carry the stored device name and
  // port, and at least one proxy taken from the sample profile.
  const YAML::Node written = YAML::LoadFile(home.filePath("config.yaml").toStdString());
  QCOMPARE(written["tun"]["enable"].as<bool>(), false);
  QCOMPARE(written["tun"]["device"].as<std::string>(), std::string("velmora-test"));
  QCOMPARE(written["mixed-port"].as<int>(), port);
  QVERIFY(written["proxies"].size() > 0);
  // The engine is polled, so one that hangs with its socket open is noticed.
  QVERIFY(QTest::qWaitFor([&] { return !requests(record, "getTraffic").isEmpty(); }, 30000));
  terminateAndWait(process);
}

void TestStartupProcess::windowedSmoke() {
  QTemporaryDir home;
  QTemporaryDir scratch;
  const QString record = scratch.filePath("record.jsonl");
  const QString shot = binaryPath("screenshots/startup_smoke.png");
  // A screenshot left from an earlier run is removed first, so it cannot pass the size check
  // below.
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
                 // readAllStandardOutput drains the buffer, so the output is accumulated across
                 // polls. The wait also stops when the program exits, so a crash fails at once
                 // instead of after 90 s.
                 out += process.readAllStandardOutput();
                 return out.contains("ready") || process.state() != QProcess::Running;
               },
               90000),
           "the window never showed the applied profile");
  // "ready" alone ends the wait; the full "ready saved" is required here, with the output shown on
  // mismatch.
  QVERIFY2(out.contains("ready saved"), out.constData());
  QVERIFY(QFileInfo(shot).size() > 0);

  // The sample became a local profile whose file is the sample, and it was applied.
  const QStringList files = QDir(home.filePath("profiles")).entryList({"*.yaml"}, QDir::Files);
  // Exactly one profile file must exist. Its name before the first dot is the new profile's id,
  // compared with the saved store at the end.
  QCOMPARE(files.size(), 1);
  QCOMPARE(readFile(home.filePath("profiles/" + files[0])), readFile(samplePath));
  const auto setups = requests(record, "setupConfig");
  // Exactly one setup call: the sample profile was applied once.
  QCOMPARE(setups.size(), 1);
  QVERIFY(!requests(record, "getProxies").isEmpty());
  QVERIFY(QFileInfo::exists(home.filePath("config.yaml")));
#ifdef Q_OS_LINUX
  // The ZIP library (and the cryptography library it needs) is opened by the first backup
  // only, the script engine by the first override script.
  QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
  QVERIFY(maps.open(QIODevice::ReadOnly));
  // The memory map of the running program lists the paths of its loaded libraries, so each library
  // name is matched as a substring.
  const QByteArray mapped = maps.readAll();
  QVERIFY(!mapped.contains("libzip"));
  QVERIFY(!mapped.contains("libcrypto"));
  QVERIFY(!mapped.contains("libmozjs"));
#endif
  // Saved once start-up is done, before any exit.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        // The lambda runs on each retry and opens a fresh preferences reader, so every poll sees
        // what is on disk at that moment.
        const auto stored = await(openPreferences(home.path())->getConfig());
        return stored && stored->profiles.size() == 1;
      }(),
      10000);

  terminateAndWait(process);
  // The exit sequence saved the configuration with the sample as the current profile.
  auto prefs = openPreferences(home.path());
  const auto saved = await(prefs->getConfig());
  QVERIFY(saved.has_value());
  QCOMPARE(int(saved->profiles.size()), 1);
  // The id is the profile file's name up to its first dot, for example "123.yaml" gives "123".
  const std::string id = files[0].section('.', 0, 0).toStdString();
  QVERIFY(saved->currentProfileId == std::optional<std::string>(id));
  QCOMPARE(saved->profiles[0].id, id);
}

void TestStartupProcess::helperRightsAndUserAgentAreWired() {
  // The real helper service on a test port, with a service manager stand-in that reports it
  // running; a loopback subscription server; a stored profile that is due for an update, the
  // user's own user agent and TUN switched on.
  QTemporaryDir home;
  QTemporaryDir scratch;
  const QString record = scratch.filePath("record.jsonl");
  // This script answers like a service manager reporting a loaded, active unit. It takes effect
  // only because the scratch bin folder is put ahead of PATH further down.
  QVERIFY(writeFile(scratch.filePath("bin/systemctl"),
                    "#!/bin/sh\necho LoadState=loaded\necho ActiveState=active\n"));
  // Without the owner's execute bit the script could not be run from PATH.
  QFile::setPermissions(scratch.filePath("bin/systemctl"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // The helper executable comes from VELMORA_HELPER. It shares the record file with the program's
  // run, so an engine the helper starts writes into the same record.
  QProcess helper;
  const int helperPort = heldPort();
  QVERIFY(helperPort != 0);
  QProcessEnvironment helperEnv = QProcessEnvironment::systemEnvironment();
  helperEnv.insert("BRISOLAN_PORT", QString::number(helperPort));
  helperEnv.insert("TESSARIC_RECORD", record);
  helperEnv.remove("TESSARIC_SCENARIO");
  helper.setProcessEnvironment(helperEnv);
  // The helper's stderr goes to the test output and its stdout is discarded, so nothing needs to
  // read it.
  helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  helper.setStandardOutputFile(QProcess::nullDevice());
  helper.start(qEnvironmentVariable("VELMORA_HELPER"), {});
  QVERIFY(helper.waitForStarted(10000));
  // Each probe waits up to 200 ms for a connection, repeated for up to 30 s, until the helper
  // accepts on its port.
  QVERIFY2(QTest::qWaitFor(
               [&] {
                 QTcpSocket probe;
                 probe.connectToHost(QHostAddress::LocalHost, quint16(helperPort));
                 return probe.waitForConnected(200);
               },
               30000),
           "the helper service did not come up");

  // The default reply serves the sample profile for any path, so the /sub address used below gets
  // it too.
  HttpStub server;
  StubReply reply;
  reply.body = readFile(sourcePath("samples/sample-profile.yaml"));
  reply.headers = {{"Content-Type", "text/plain"}};
  server.setDefault(reply);

  Config config;
  Profile profile = profileWithId(kProfileId, "sample");
  profile.url = server.url("/sub").toString().toStdString();
  config.profiles.push_back(profile);
  config.currentProfileId = kProfileId;
  config.patchClashConfig.globalUa = "VelmoraTest/9";
  config.patchClashConfig.tun.enable = true;
  // The mixed port gets its own held port, apart from the helper's.
  config.patchClashConfig.mixedPort = heldPort();
  storeConfig(home.path(), config);

  QProcess process;
  QProcessEnvironment env = baseEnvironment(home.path(), record);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VELMORA_HELPER_PORT", QString::number(helperPort));
  // Prepending the scratch bin folder makes the program find the fake systemctl before the
  // system's own.
  env.insert("PATH", scratch.filePath("bin") + ":" + env.value("PATH"));
  process.setProcessEnvironment(env);
  // Both output channels are forwarded because this test reads no program output.
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program(), {});
  QVERIFY(process.waitForStarted(10000));

  // The download carried the user's agent.
  QVERIFY2(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 60000), "no subscription download");
  // Header names are looked up in lower case; the first download must carry the stored agent
  // instead of the package default.
  QCOMPARE(server.requests().front().headers.value("user-agent"), QByteArray("VelmoraTest/9"));
  // The engine runs under the helper, not as the program's child, and TUN is in force.
  QVERIFY2(QTest::qWaitFor([&] { return !requests(record, "setupConfig").isEmpty(); }, 60000),
           "no setup request reached the engine");
  // Exactly one engine runs under the helper's pid and none under the program's.
  QCOMPARE(childrenNamed(helper.processId(), "Tessaric").size(), qsizetype(1));
  QCOMPARE(childrenNamed(process.processId(), "Tessaric").size(), qsizetype(0));
  QVERIFY(QTest::qWaitFor(
      [&] {
        const QByteArray written = readFile(home.filePath("config.yaml"));
        // as<bool>(false) returns false for a missing key instead of throwing, so an early
        // config.yaml without TUN just means polling again.
        return !written.isEmpty() && YAML::Load(written.toStdString())["tun"]["enable"].as<bool>(false);
      },
      30000));

  // At exit the helper is asked to stop its engine.
  terminateAndWait(process);
  // The helper process outlives the program, so its engine child must be gone within 10 s of the
  // program's exit.
  QVERIFY2(QTest::qWaitFor([&] { return childrenNamed(helper.processId(), "Tessaric").isEmpty(); }, 10000),
           "the helper's engine still runs after the program ended");
  // If SIGTERM does not end the helper within 10 s, it is killed, and the final wait collects it.
  helper.terminate();
  if (!helper.waitForFinished(10000)) helper.kill();
  helper.waitForFinished(5000);
}

QTEST_MAIN(TestStartupProcess)
#include "tst_startup_process.moc"
