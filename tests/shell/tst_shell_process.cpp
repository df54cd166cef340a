// The real `Velmora` binary on a real X server with a window manager (x11_session.sh), with
// and without a tray host (trayer): every way out ends with status 0, the window stays
// reachable without a tray, a second start brings the window to the front, and a stored
// placement is fitted to the screen. Seen from outside, through X11 (xdotool, xprop).

#include "../startup/startup_support.h"
// (QtTest first)

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>

#include <memory>

#include "../support/held_port.h"

using namespace starttest;

namespace {

constexpr const char* kProfileId = "1700000000001";
// How long the program, the engine and the window manager may take on a loaded machine.
constexpr int kWait = 60000;

QString program() {
  return binaryPath("bin/Velmora");
}

QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The engine's requests of one method, from its record.
int requests(const QString& record, const QByteArray& method) {
  return int(readFile(record).count("\"method\":\"" + method + "\""));
}

// The program's main window (titled "Velmora"), 0 while there is none.
qulonglong mainWindowOf(qint64 pid, bool onlyVisible) {
  QStringList args{"search"};
  if (onlyVisible) args << "--onlyvisible";
  args << "--pid" << QString::number(pid) << "--name"
       << "^Velmora$";
  const QStringList ids = run("xdotool", args).split('\n', Qt::SkipEmptyParts);
  for (const QString& id : ids) {
    // The window of at least the minimum size (not the tray's icon window).
    const QString shell = run("xdotool", {"getwindowgeometry", "--shell", id});
    if (shell.contains("WIDTH=") && shell.section("WIDTH=", 1).section('\n', 0, 0).toInt() >= 380)
      return id.toULongLong();
  }
  return 0;
}

QRect geometryOf(qulonglong id) {
  const QString shell = run("xdotool", {"getwindowgeometry", "--shell", QString::number(id)});
  auto value = [&shell](const char* key) {
    return shell.section(QString(key) + "=", 1).section('\n', 0, 0).toInt();
  };
  return {value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
}

// The program's viewable windows: the main window, the tray's icon, an open menu.
QStringList visibleWindowsOf(qint64 pid) {
  return run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
      .split('\n', Qt::SkipEmptyParts);
}

// The tray's icon embedded in the host along the top left of the screen.
bool trayIconShown(qint64 pid) {
  for (const QString& id : visibleWindowsOf(pid))
    if (QRect(0, 0, 120, 32).contains(geometryOf(id.toULongLong()).center())) return true;
  return false;
}

// Shown: mapped and not iconified by the window manager.
bool shown(qint64 pid) {
  const qulonglong id = mainWindowOf(pid, true);
  return id && !run("xprop", {"-id", QString::number(id), "_NET_WM_STATE"}).contains("_NET_WM_STATE_HIDDEN");
}

struct Setup {
  bool minimizeOnExit = true;
  bool silentLaunch = false;
  bool autoRun = false;
  WindowProps window;
};

// A data folder holding the sample profile as the current one, on a free mixed port.
void prepareHome(const QString& home, const Setup& setup) {
  QVERIFY(writeFile(home + QString("/profiles/") + kProfileId + ".yaml",
                    readFile(sourcePath("samples/sample-profile.yaml"))));
  Config config;
  config.profiles.push_back(profileWithId(kProfileId, "sample"));
  config.currentProfileId = kProfileId;
  config.patchClashConfig.mixedPort = heldPort();
  config.appSetting.minimizeOnExit = setup.minimizeOnExit;
  config.appSetting.silentLaunch = setup.silentLaunch;
  config.appSetting.autoRun = setup.autoRun;
  config.windowProps = setup.window;
  storeConfig(home, config);
}

// A running program on `home`; the test's scratch folder holds the engine's record.
class Running {
 public:
  Running(const QString& home, const QString& scratch) : record_(scratch + "/record.jsonl") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_DATA_DIR", home);
    env.insert("XDG_DATA_HOME", scratch + "/xdg-data");
    env.insert("XDG_CONFIG_HOME", scratch + "/xdg-config");
    env.insert("TESSARIC_RECORD", record_);
    env.insert("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
    env.insert("VELMORA_IP_URL", "http://127.0.0.1:9/");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("TESSARIC_SCENARIO");
    env.remove("VELMORA_SAMPLE_PROFILE");
    env_ = env;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
  }
  ~Running() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(10000);
    }
  }
  void start() {
    process.start(program(), {});
    QVERIFY(process.waitForStarted(10000));
  }
  // The profile applied through the engine.
  bool applied() const { return requests(record_, "setupConfig") > 0; }
  bool listening() const { return requests(record_, "startListener") > 0; }
  // Another start of the program, with `arguments`; its exit code.
  int startAgain(const QStringList& arguments) {
    QProcess second;
    second.setProcessEnvironment(env_);
    second.start(program(), arguments);
    if (!second.waitForFinished(20000)) return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }
  qint64 pid() const { return process.processId(); }

  QProcess process;

 private:
  QString record_;
  QProcessEnvironment env_;
};

// An XEmbed tray host along the top of the screen.
class TrayHost {
 public:
  void start() {
    if (QStandardPaths::findExecutable("trayer").isEmpty()) QSKIP("no tray host installed");
    process_.start("trayer", {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120",
                              "--heighttype", "pixel", "--height", "32"});
    QVERIFY(process_.waitForStarted());
    // Its window is up and owns the tray selection.
    QTRY_VERIFY_WITH_TIMEOUT(
        run("xdotool", {"search", "--pid", QString::number(process_.processId())}).size() > 0, kWait);
    QTest::qWait(500);
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    process_.waitForFinished(10000);
  }
  ~TrayHost() { stop(); }

 private:
  QProcess process_;
};

void expectCleanExit(QProcess& process) {
  QVERIFY2(process.waitForFinished(30000), "the program did not end");
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), 0);
}

}  // namespace

class TestShellProcess : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void exits_data();
  void exits();
  void reachable_data();
  void reachable();
  void placement_data();
  void placement();
};

void TestShellProcess::initTestCase() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs a real X server (run under x11_session.sh)");
}

void TestShellProcess::exits_data() {
  QTest::addColumn<bool>("trayHost");
  QTest::addColumn<QString>("how");  // sigterm, tray or close
  QTest::addColumn<bool>("engineRunning");
  for (bool host : {true, false}) {
    const QString prefix = host ? "tray host, " : "no tray host, ";
    QTest::newRow(qPrintable(prefix + "SIGTERM, stopped")) << host << "sigterm" << false;
    QTest::newRow(qPrintable(prefix + "SIGTERM, running")) << host << "sigterm" << true;
    QTest::newRow(qPrintable(prefix + "close button")) << host << "close" << true;
  }
  QTest::newRow("tray host, tray Exit") << true << "tray" << true;
}

void TestShellProcess::exits() {
  QFETCH(bool, trayHost);
  QFETCH(QString, how);
  QFETCH(bool, engineRunning);
  QTemporaryDir home;
  QTemporaryDir scratch;
  TrayHost host;
  if (trayHost) host.start();
  Setup setup;
  setup.autoRun = engineRunning;
  // With a tray the close button hides the window unless "Minimize on exit" is off; without
  // one it exits with the setting on (its default).
  setup.minimizeOnExit = !trayHost;
  prepareHome(home.path(), setup);
  Running app(home.path(), scratch.path());
  app.start();
  QTRY_VERIFY_WITH_TIMEOUT(app.applied(), kWait);
  if (engineRunning) QTRY_VERIFY_WITH_TIMEOUT(app.listening(), kWait);
  QTRY_VERIFY_WITH_TIMEOUT(shown(app.pid()), kWait);
  if (trayHost) QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(app.pid()), kWait);
  QTest::qWait(1000);  // the first frames drawn

  if (how == "sigterm") {
    app.process.terminate();
  } else if (how == "close") {
    const QRect g = geometryOf(mainWindowOf(app.pid(), true));
    run("xdotool",
        {"mousemove", QString::number(g.right() - 20), QString::number(g.top() + 20), "click", "1"});
  } else {
    // The tray's icon sits in the host's top-left corner; its menu (one more window of the
    // program once open) has "Exit" as its last row.
    const qsizetype windows = visibleWindowsOf(app.pid()).size();
    run("xdotool", {"mousemove", "16", "16", "click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsOf(app.pid()).size() > windows, kWait);
    run("xdotool", {"key", "Up", "Return"});
  }
  expectCleanExit(app.process);
}

void TestShellProcess::reachable_data() {
  QTest::addColumn<bool>("trayHost");
  QTest::addColumn<QString>("then");  // secondStart, secondStartWithLink or trayLeaves
  QTest::newRow("silent launch to the tray, second start") << true << "secondStart";
  QTest::newRow("silent launch to the tray, the tray goes") << true << "trayLeaves";
  QTest::newRow("silent launch without a tray, minimised, second start with a link")
      << false << "secondStartWithLink";
}

void TestShellProcess::reachable() {
  QFETCH(bool, trayHost);
  QFETCH(QString, then);
  QTemporaryDir home;
  QTemporaryDir scratch;
  TrayHost host;
  if (trayHost) host.start();
  Setup setup;
  setup.silentLaunch = true;
  prepareHome(home.path(), setup);
  Running app(home.path(), scratch.path());
  app.start();
  QTRY_VERIFY_WITH_TIMEOUT(app.applied(), kWait);
  QTest::qWait(1500);
  if (trayHost) {
    // Hidden to the tray.
    QVERIFY(!shown(app.pid()));
  } else {
    // Nothing could bring a hidden window back: it is shown.
    QTRY_VERIFY_WITH_TIMEOUT(shown(app.pid()), kWait);
    run("xdotool", {"windowminimize", QString::number(mainWindowOf(app.pid(), true))});
    QTRY_VERIFY_WITH_TIMEOUT(!shown(app.pid()), kWait);
  }
  if (then == "trayLeaves") {
    host.stop();
  } else {
    QStringList arguments;
    if (then == "secondStartWithLink")
      arguments << "clash://install-config?url=http%3A%2F%2F127.0.0.1%3A9%2Fs.yaml";
    QCOMPARE(app.startAgain(arguments), 0);
  }
  QTRY_VERIFY_WITH_TIMEOUT(shown(app.pid()), kWait);
  app.process.terminate();
  expectCleanExit(app.process);
}

void TestShellProcess::placement_data() {
  QTest::addColumn<double>("left");
  QTest::addColumn<double>("top");
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("height");
  // The screen is 1280 x 800.
  QTest::newRow("saved on a wider screen") << 100.0 << 50.0 << 1600.0 << 800.0;
  QTest::newRow("bottom-right corner off the screen") << 900.0 << 500.0 << 680.0 << 580.0;
  QTest::newRow("taller than the screen") << 40.0 << 0.0 << 700.0 << 1200.0;
}

void TestShellProcess::placement() {
  QFETCH(double, left);
  QFETCH(double, top);
  QFETCH(double, width);
  QFETCH(double, height);
  QTemporaryDir home;
  QTemporaryDir scratch;
  Setup setup;
  setup.window.left = left;
  setup.window.top = top;
  setup.window.width = width;
  setup.window.height = height;
  prepareHome(home.path(), setup);
  Running app(home.path(), scratch.path());
  app.start();
  QTRY_VERIFY_WITH_TIMEOUT(shown(app.pid()), kWait);
  QTest::qWait(1000);
  const QRect screen(0, 0, 1280, 800);
  const QRect g = geometryOf(mainWindowOf(app.pid(), true));
  QVERIFY2(screen.contains(g),
           qPrintable(QString("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
  // As large as fits, no larger.
  QCOMPARE(g.width(), qMin(int(width), screen.width()));
  QCOMPARE(g.height(), qMin(int(height), screen.height()));
  app.process.terminate();
  expectCleanExit(app.process);
}

QTEST_MAIN(TestShellProcess)
#include "tst_shell_process.moc"
