// The engine start through the real helper service (Brisolan) with the stand-in engine beside
// it, and the fall-back to a child process when the helper cannot be used.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../support/held_port.h"
#include "core/service.h"
#include "net/helper_core_link.h"
#include "net/helper_system.h"
#include "net_test_support.h"
#include "platform/service_installer_linux.h"

using namespace velmora;
using namespace velmora::net;

namespace {

// A systemctl stand-in that reports the helper unit in the state written beside it.
constexpr const char* kSystemctl = R"SH(#!/bin/sh
dir=$(dirname "$0")
echo "LoadState=loaded"
echo "ActiveState=$(cat "$dir/active")"
)SH";

}  // namespace

// The helper process is started once for all rows. m_port stays 0 unless the helper answered a
// ping, and m_dir holds the systemctl script and its "active" file.
class NetHelperTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void engineStart_data();
  void engineStart();

 private:
  QProcess m_helper;
  quint16 m_port = 0;
  QTemporaryDir m_dir;
};

void NetHelperTest::initTestCase() {
  const QString helper = qEnvironmentVariable("VELMORA_HELPER");
  QVERIFY2(QFile::exists(helper), qPrintable(helper));
  const quint16 port = heldPort();
  QVERIFY(port != 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The helper is told the port to listen on through its environment.
  env.insert(QStringLiteral("BRISOLAN_PORT"), QString::number(port));
  m_helper.setProcessEnvironment(env);
  m_helper.setProgram(helper);
  m_helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_helper.setStandardOutputFile(QProcess::nullDevice());
  m_helper.start();
  QVERIFY(m_helper.waitForStarted(10000));
  NetSettings settings;
  settings.helperBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
  Request request(settings);
  // Polls up to 100 times, 100 ms apart (about 10 s), and stops early if the helper process exits.
  for (int i = 0; i < 100 && m_helper.state() == QProcess::Running; ++i) {
    if (valueOf(runTask(request.pingHelper()))) {
      m_port = port;
      break;
    }
    QTest::qWait(100);
  }
  QVERIFY2(m_port != 0, "the helper service did not answer with the build's engine digest");

  QVERIFY(m_dir.isValid());
  QFile script(m_dir.filePath(QStringLiteral("systemctl")));
  QVERIFY(script.open(QIODevice::WriteOnly));
  script.write(kSystemctl);
  script.close();
  // Made executable for the owner so the service installer can run it as systemctl.
  script.setPermissions(script.permissions() | QFile::ExeOwner);
}

void NetHelperTest::cleanupTestCase() {
  if (m_helper.state() == QProcess::Running) {
    m_helper.terminate();
    // Kills the helper if it has not ended 10 s after terminate.
    if (!m_helper.waitForFinished(10000)) m_helper.kill();
    m_helper.waitForFinished(5000);
  }
}

void NetHelperTest::engineStart_data() {
  QTest::addColumn<QString>("unitState");   // what the service manager reports
  QTest::addColumn<QString>("digest");      // the expected digest; empty: the build's
  QTest::addColumn<bool>("foreignEngine");  // ask for an engine file that is not beside the helper
  QTest::addColumn<bool>("throughHelper");

  QTest::newRow("running helper with the expected digest") << "active" << QString() << false << true;
  // A 64-character digest that differs from the build's, so the helper's answer must not be
  // accepted.
  QTest::newRow("helper answers another digest") << "active" << QString(64, 'f') << false << false;
  QTest::newRow("helper installed but not running") << "inactive" << QString() << false << false;
  QTest::newRow("helper refuses an engine not beside it") << "active" << QString() << true << false;
}

void NetHelperTest::engineStart() {
  QFETCH(QString, unitState);
  QFETCH(QString, digest);
  QFETCH(bool, foreignEngine);
  QFETCH(bool, throughHelper);

  QFile state(m_dir.filePath(QStringLiteral("active")));
  // Truncate replaces the previous row's state, which the script reads on every call.
  QVERIFY(state.open(QIODevice::WriteOnly | QIODevice::Truncate));
  state.write(unitState.toUtf8());
  state.close();

  QString engine = qEnvironmentVariable("VELMORA_ENGINE");
  QTemporaryDir elsewhere;
  if (foreignEngine) {
    // A copy in another temporary directory with the same permissions, so it still runs but is not
    // beside the helper.
    const QString copy = elsewhere.filePath(QStringLiteral("Tessaric"));
    QVERIFY(QFile::copy(engine, copy));
    QFile(copy).setPermissions(QFile(engine).permissions());
    engine = copy;
  }

  NetSettings settings;
  settings.helperBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
  settings.expectedCoreDigest = digest;
  settings.corePath = engine;
  Request request(settings);
  platform::LinuxServiceInstallerOptions installerOptions;
  // The installer queries the unit state through the script in m_dir.
  installerOptions.systemctl = m_dir.filePath(QStringLiteral("systemctl")).toStdString();
  HelperSystem system(request, std::make_shared<platform::LinuxServiceInstaller>(installerOptions));
  HelperCoreLink link(system, request);

  core::CoreServiceOptions options;
  options.corePath = engine;
  core::CoreService service(options, &link);
  QVERIFY(service.isListening());

  // start reports an empty string on success, otherwise the error text.
  const QString error = valueOf(runTask(service.start()));
  QVERIFY2(error.isEmpty(), qPrintable(error));
  QTRY_VERIFY_WITH_TIMEOUT(service.isCompleted(), 30000);
  // A child process exists exactly when the engine was not started through the helper.
  QCOMPARE(service.hasChildProcess(), !throughHelper);

  // Shutting down asks the helper to stop its engine (and ends a child engine).
  QVERIFY(valueOf(runTask(service.destroy())));
  // After destroy, a direct stop request to the helper must still succeed, and no child engine may
  // remain.
  if (throughHelper) {
    QVERIFY(valueOf(runTask(request.stopCoreByHelper())));
    QVERIFY(!service.hasChildProcess());
  }
}

QTEST_GUILESS_MAIN(NetHelperTest)
#include "tst_net_helper.moc"
