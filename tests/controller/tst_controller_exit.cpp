// The exit sequence in a child process (it ends the process): the configuration is saved,
// the system proxy cleared, the engine link taken down and the process ends with code 0,
// also when the user-interface thread is blocked in the middle of the sequence.

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "common/credential_store.h"
#include "common/preferences.h"

namespace {

struct Run {
  int code = -1;
  bool crashed = true;
  QByteArray out;
  qint64 afterExitMs = 0;  // from the exit request to the process end
};

Run runProbe(const QString& mode, const QString& home) {
  QProcess probe;
  probe.setProcessChannelMode(QProcess::MergedChannels);
  probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/controller_exit_probe"),
              {mode, home});
  Run run;
  if (!probe.waitForStarted(10000)) return run;
  QElapsedTimer sinceStop;
  // Generous: a blocked probe must still end on its own, by the forced exit.
  const bool finished = QTest::qWaitFor(
      [&] {
        run.out += probe.readAll();
        if (!sinceStop.isValid() && run.out.contains("proxy stopped")) sinceStop.start();
        return probe.state() == QProcess::NotRunning;
      },
      60000);
  run.out += probe.readAll();
  if (!finished) {
    probe.kill();
    probe.waitForFinished(5000);
    return run;
  }
  run.code = probe.exitCode();
  run.crashed = probe.exitStatus() != QProcess::NormalExit;
  run.afterExitMs = sinceStop.isValid() ? sinceStop.elapsed() : -1;
  return run;
}

Config storedConfig(const QString& home) {
  Preferences reader(home + QStringLiteral("/shared_preferences.json"),
                     std::make_shared<MemoryCredentialStore>());
  std::optional<Config> config;
  bool done = false;
  auto read = [](Preferences& p, std::optional<Config>& out, bool& flag) -> QCoro::Task<void> {
    out = co_await p.getConfig();
    flag = true;
  }(reader, config, done);
  (void)QTest::qWaitFor([&] { return done; }, 5000);
  return config.value_or(Config{});
}

}  // namespace

class TestControllerExit : public QObject {
  Q_OBJECT
 private slots:
  void exitEndsTheProcess_data();
  void exitEndsTheProcess();
};

void TestControllerExit::exitEndsTheProcess_data() {
  QTest::addColumn<QString>("mode");
  QTest::newRow("every step runs") << "clean";
  QTest::newRow("user-interface thread blocked") << "blocked";
}

void TestControllerExit::exitEndsTheProcess() {
  QFETCH(QString, mode);
  QTemporaryDir home;
  const Run run = runProbe(mode, home.path());
  qInfo().noquote() << "probe output:\n" << run.out;
  qInfo() << "ended" << run.afterExitMs << "ms after the proxy step";

  QVERIFY(!run.crashed);
  QCOMPARE(run.code, 0);
  QVERIFY(run.out.contains("engine started"));
  QVERIFY(run.out.contains("proxy stopped"));
  QVERIFY(QFile::exists(home.filePath("proxy-stopped")));
  // Saved before the proxy step, so complete in both runs.
  QCOMPARE(storedConfig(home.path()).appSetting.testUrl, std::string("http://127.0.0.1:9/at-exit"));
  if (mode == "clean") {
    QVERIFY(run.out.contains("[APP] exit"));
    QVERIFY(run.out.contains("event loop ended with 0"));
  } else {
    // Only the forced exit could end it: the event loop never returned.
    QVERIFY(!run.out.contains("event loop ended"));
    QVERIFY(!run.out.contains("[APP] exit"));
  }
}

QTEST_GUILESS_MAIN(TestControllerExit)
#include "tst_controller_exit.moc"
