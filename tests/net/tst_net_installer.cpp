// Installing the helper service: the Windows command texts, the systemd unit, and the Linux
// installer end to end through stand-ins of pkexec and systemctl placed in a temporary folder.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "http_stub.h"
#include "net/helper_system.h"
#include "net_test_support.h"
#include "platform/service_installer_common.h"
#include "platform/service_installer_linux.h"

using namespace velmora;
using namespace velmora::net;

namespace {

// Checks the service installer two ways. Pure builders for the Windows sc command text and the
// systemd unit are compared with expected strings, or must return an empty optional. The Linux
// installer runs end to end through HelperSystem, using shell scripts named systemctl and pkexec
// that are written into a temporary bin folder put first on PATH. The scripts share state through
// small files beside them (load, active, delay, decline, never) and append each call to a calls
// file, which the tests read back to check which commands ran and in what order. A loopback
// HttpStub answers /ping with a chosen digest.
const QString kDigest = QString(64, QLatin1Char('c'));

// A systemctl stand-in: "show" reads the unit state from files beside it; the other verbs are
// recorded. "restart" makes the unit loaded and, after `<dir>/delay` more "show" calls, active
// (or never, when `<dir>/never` exists).
constexpr const char* kSystemctl = R"(#!/bin/sh
dir=$(dirname "$0")
echo "systemctl $*" >> "$dir/calls"
case "$1" in
  show)
    load=$(cat "$dir/load" 2>/dev/null || echo not-found)
    active=$(cat "$dir/active" 2>/dev/null || echo inactive)
    if [ "$active" = activating ]; then
      left=$(cat "$dir/delay" 2>/dev/null || echo 0)
      if [ "$left" -le 0 ]; then active=active; echo active > "$dir/active"; else echo $((left - 1)) > "$dir/delay"; fi
    fi
    echo "LoadState=$load"
    echo "ActiveState=$active"
    ;;
  restart)
    echo loaded > "$dir/load"
    if [ -e "$dir/never" ]; then echo failed > "$dir/active"; else echo activating > "$dir/active"; fi
    ;;
esac
exit 0
)";

// A pkexec stand-in: records its arguments, then runs them as the same user (or declines).
constexpr const char* kPkexec = R"(#!/bin/sh
dir=$(dirname "$0")
echo "pkexec $1 $2" >> "$dir/calls"
if [ -e "$dir/decline" ]; then exit 126; fi
exec "$@"
)";

// Owns a temporary directory holding bin (the two scripts, their state files and the calls log)
// and units (where the installer writes the unit file); all of it is removed with the
// QTemporaryDir.
struct FakeSystem {
  QTemporaryDir dir;
  QString bin;
  QString units;

  // Creates both folders and the executable scripts. The state files are left absent, which the
  // systemctl script reads as not-found and inactive until a test writes them.
  FakeSystem() {
    bin = dir.filePath(QStringLiteral("bin"));
    units = dir.filePath(QStringLiteral("units"));
    QDir().mkpath(bin);
    QDir().mkpath(units);
    write(QStringLiteral("systemctl"), kSystemctl, true);
    write(QStringLiteral("pkexec"), kPkexec, true);
  }
  // Replaces the whole file in bin; used both for the scripts and for the one-word state files the
  // systemctl script reads with cat. A failed open records a test failure and returns from this
  // helper only.
  void write(const QString& name, const QByteArray& text, bool executable = false) const {
    QFile file(QDir(bin).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // Execute permission is added only for the scripts; state files stay plain data.
    if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
  }
  // An unreadable or missing file reads as an empty string, so a test can compare an absent unit
  // or calls log without a separate existence check.
  QString read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  // One entry per script invocation, in the order they were appended; SkipEmptyParts drops the
  // empty piece after the final newline.
  QStringList calls() const {
    return read(QDir(bin).filePath(QStringLiteral("calls"))).split('\n', Qt::SkipEmptyParts);
  }
  // The unit file the installer writes into the units folder; empty when no install happened.
  QString unit() const { return read(QDir(units).filePath(QStringLiteral("Brisolan.service"))); }

  // The installer as shipped (programs found on PATH), with the stand-ins first on PATH and
  // only the unit folder moved.
  std::shared_ptr<platform::ServiceInstaller> installer() {
    // PATH is prefixed only on the first call, so repeated calls do not stack the bin folder and
    // savedPath keeps the value from before any change, which the destructor puts back.
    if (savedPath.isEmpty()) {
      savedPath = qgetenv("PATH");
      qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    }
    // Only the unit folder is overridden; systemctl and pkexec are looked up by name, so the PATH
    // change above is what routes them to the scripts.
    platform::LinuxServiceInstallerOptions options;
    options.unitDir = units.toStdString();
    return std::make_shared<platform::LinuxServiceInstaller>(options);
  }
  // Restores PATH so later tests in the same process reach the real programs again.
  ~FakeSystem() {
    if (!savedPath.isEmpty()) qputenv("PATH", savedPath);
  }
  // Empty until installer() first runs; its being non-empty is what tells the destructor that PATH
  // was changed.
  QByteArray savedPath;
};

}  // namespace

// Each private slot is one test; a slot named X_data supplies the rows, and QTest runs X once per
// row.
class NetInstallerTest : public QObject {
  Q_OBJECT
 private slots:
  void windowsCommandText_data();
  void windowsCommandText();
  void runasLogLine();
  void systemdUnit_data();
  void systemdUnit();
  void linuxInstall_data();
  void linuxInstall();
  void serviceManagerMissing();
  void linuxRunas();
};

// Each row gives whether the service already exists, the executable path and the full command text
// expected. With present, taskkill and sc delete are joined by a single & so the create runs
// whatever they return, while && makes sc start depend on sc create. An empty expected value means
// the builder must refuse the path.
void NetInstallerTest::windowsCommandText_data() {
  QTest::addColumn<bool>("present");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("expected");  // empty: refused

  const QString path = QStringLiteral("C:\\Program Files\\Velmora\\Brisolan.exe");
  QTest::newRow("absent")
      << false << path
      << "/c sc create Brisolan binPath= \"C:\\Program Files\\Velmora\\Brisolan.exe\" start= auto "
         "&& sc start Brisolan";
  QTest::newRow("present")
      << true << path
      << "/c taskkill /F /IM Brisolan.exe & sc delete Brisolan & sc create Brisolan binPath= "
         "\"C:\\Program Files\\Velmora\\Brisolan.exe\" start= auto && sc start Brisolan";
  QTest::newRow("ampersand and brackets stay inside the quotes")
      << false << QStringLiteral("D:\\R&D (x86)\\Brisolan.exe")
      << "/c sc create Brisolan binPath= \"D:\\R&D (x86)\\Brisolan.exe\" start= auto && sc start Brisolan";
  QTest::newRow("non-ASCII") << false << QStringLiteral("C:\\Users\\Zoë\\Brisolan.exe")
                             << QStringLiteral(
                                    "/c sc create Brisolan binPath= \"C:\\Users\\Zoë\\Brisolan.exe\" start= "
                                    "auto && sc start Brisolan");
  // Percent, double quote, caret, exclamation mark, line breaks and an empty path each produce no
  // text at all rather than an escaped one.
  QTest::newRow("percent expands inside quotes")
      << false << QStringLiteral("C:\\%TEMP%\\Brisolan.exe") << QString();
  QTest::newRow("double quote") << true << QStringLiteral("C:\\a\" & calc & \"\\Brisolan.exe") << QString();
  QTest::newRow("caret") << false << QStringLiteral("C:\\a^b\\Brisolan.exe") << QString();
  QTest::newRow("exclamation") << false << QStringLiteral("C:\\a!b!\\Brisolan.exe") << QString();
  QTest::newRow("line break") << false << QStringLiteral("C:\\a\r\nb\\Brisolan.exe") << QString();
  QTest::newRow("empty") << false << QString() << QString();
}

// An empty expected column means buildRegisterServiceParameters must return an empty optional;
// otherwise the text must match exactly, quoting included.
void NetInstallerTest::windowsCommandText() {
  QFETCH(bool, present);
  QFETCH(QString, path);
  QFETCH(QString, expected);
  const auto text = platform::buildRegisterServiceParameters(present, path.toStdString());
  if (expected.isEmpty()) {
    QVERIFY(!text.has_value());
  } else {
    QVERIFY(text.has_value());
    QCOMPARE(QString::fromStdString(*text), expected);
  }
}

// The log line is the platform name, "runas:", the program and the same parameter text the command
// builder produced, followed by resultCode and the given number, here 5.
void NetInstallerTest::runasLogLine() {
  const std::string parameters = *platform::buildRegisterServiceParameters(false, "C:\\V\\Brisolan.exe");
  QCOMPARE(QString::fromStdString(platform::runasLogLine("windows", "cmd.exe", parameters, 5)),
           QStringLiteral(
               "windows runas: cmd.exe /c sc create Brisolan binPath= \"C:\\V\\Brisolan.exe\" start= auto && "
               "sc start Brisolan resultCode:5"));
}

// Accepted paths are quoted in ExecStart with % and $ doubled so systemd takes them literally:
// /opt/100%$HOME/Brisolan becomes /opt/100%%$$HOME/Brisolan. Relative paths and paths holding a
// quote, a backslash or a line break are refused; the line-break row carries text that would
// otherwise form a line of its own.
void NetInstallerTest::systemdUnit_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("execStart");  // empty: refused

  QTest::newRow("plain") << "/opt/velmora/Brisolan"
                         << "ExecStart=\"/opt/velmora/Brisolan\"";
  QTest::newRow("blank") << "/opt/my apps/Brisolan"
                         << "ExecStart=\"/opt/my apps/Brisolan\"";
  QTest::newRow("specifier and variable") << "/opt/100%$HOME/Brisolan"
                                          << "ExecStart=\"/opt/100%%$$HOME/Brisolan\"";
  QTest::newRow("relative") << "velmora/Brisolan" << QString();
  QTest::newRow("quote") << "/opt/a\"b/Brisolan" << QString();
  QTest::newRow("backslash") << "/opt/a\\nb/Brisolan" << QString();
  QTest::newRow("line break") << "/opt/a\nExecStartPre=/bin/sh/Brisolan" << QString();
}

// The unit is split into lines and checked by whole-line membership, so ExecStart, [Service] and
// WantedBy must each stand alone on a line.
void NetInstallerTest::systemdUnit() {
  QFETCH(QString, path);
  QFETCH(QString, execStart);
  const auto unit = platform::buildSystemdUnit(path.toStdString());
  if (execStart.isEmpty()) {
    QVERIFY(!unit.has_value());
    return;
  }
  QVERIFY(unit.has_value());
  const QStringList lines = QString::fromStdString(*unit).split('\n');
  QVERIFY(lines.contains(execStart));
  QVERIFY(lines.contains(QStringLiteral("[Service]")));
  QVERIFY(lines.contains(QStringLiteral("WantedBy=multi-user.target")));
}

// Each row sets the unit's initial LoadState and ActiveState, the digest /ping returns and a
// behaviour that drops a marker file for one of the scripts. It then gives the status checkService
// must report first, the AuthorizeCode of authorizeCore, and whether the elevated install really
// ran.
void NetInstallerTest::linuxInstall_data() {
  QTest::addColumn<QString>("load");        // initial LoadState
  QTest::addColumn<QString>("active");      // initial ActiveState
  QTest::addColumn<QString>("pingDigest");  // what the helper answers on /ping
  QTest::addColumn<QString>("behaviour");   // "", "decline", "never", "slow"
  QTest::addColumn<int>("statusBefore");    // WindowsHelperServiceStatus
  QTest::addColumn<int>("code");            // AuthorizeCode
  QTest::addColumn<bool>("installs");       // the elevated step ran

  const int none = int(WindowsHelperServiceStatus::none);
  const int presence = int(WindowsHelperServiceStatus::presence);
  const int running = int(WindowsHelperServiceStatus::running);
  QTest::newRow("absent, installs and runs")
      << "not-found"
      << "inactive" << kDigest << "" << none << int(AuthorizeCode::success) << true;
  // With delay 3 the systemctl script answers activating to three show calls after restart and
  // active on the fourth, inside the six polls linuxInstall allows.
  QTest::newRow("absent, takes a while to come up")
      << "not-found"
      << "inactive" << kDigest << "slow" << none << int(AuthorizeCode::success) << true;
  // A loaded, active unit that answers with the expected digest counts as running; authorizeCore
  // returns none and no pkexec call is made.
  QTest::newRow("already running") << "loaded"
                                   << "active" << kDigest << "" << running << int(AuthorizeCode::none)
                                   << false;
  QTest::newRow("installed but stopped")
      << "loaded"
      << "inactive" << kDigest << "" << presence << int(AuthorizeCode::success) << true;
  // A running unit with a different digest reports presence and is reinstalled, yet the code is
  // error because /ping still answers with the same digest afterwards.
  QTest::newRow("running with another digest")
      << "loaded"
      << "active" << QString(64, 'd') << "" << presence << int(AuthorizeCode::error) << true;
  // pkexec logs its call and exits 126 before running anything, so no unit is written.
  QTest::newRow("elevation declined")
      << "not-found"
      << "inactive" << kDigest << "decline" << none << int(AuthorizeCode::error) << false;
  // restart leaves ActiveState at failed, so polling never sees active and the code is error
  // although the install commands ran.
  QTest::newRow("never comes up") << "not-found"
                                  << "inactive" << kDigest << "never" << none << int(AuthorizeCode::error)
                                  << true;
}

void NetInstallerTest::linuxInstall() {
  QFETCH(QString, load);
  QFETCH(QString, active);
  QFETCH(QString, pingDigest);
  QFETCH(QString, behaviour);
  QFETCH(int, statusBefore);
  QFETCH(int, code);
  QFETCH(bool, installs);

  FakeSystem fake;
  fake.write(QStringLiteral("load"), load.toUtf8());
  fake.write(QStringLiteral("active"), active.toUtf8());
  if (behaviour == QLatin1String("decline")) fake.write(QStringLiteral("decline"), "");
  if (behaviour == QLatin1String("never")) fake.write(QStringLiteral("never"), "");
  // delay is written in every row; 0 makes the first show after restart report active.
  fake.write(QStringLiteral("delay"), behaviour == QLatin1String("slow") ? "3" : "0");

  HttpStub helper;
  // The reply is fixed, so /ping returns the same digest before and after any install.
  helper.route(QStringLiteral("/ping"), StubReply{200, {}, pingDigest.toUtf8()});
  NetSettings settings;
  settings.helperBase = helper.url(QString());
  settings.expectedCoreDigest = kDigest;
  Request request(settings);
  HelperSystem::Options options;
  options.helperPath = QStringLiteral("/opt/velmora apps/Brisolan");
  // Six polls 50 ms apart bound the wait for the service to become active: the slow row needs four
  // show calls, the never row exhausts all six.
  options.pollAttempts = 6;
  options.pollPause = std::chrono::milliseconds(50);
  HelperSystem system(request, fake.installer(), options);

  // checkService runs before authorizeCore, so statusBefore is the state seen before any install
  // step.
  QCOMPARE(int(valueOf(runTask(system.checkService()))), statusBefore);
  QCOMPARE(int(valueOf(runTask(system.authorizeCore()))), code);

  const QStringList calls = fake.calls();
  // pkexec logs only its first two arguments, so an install through the shell shows as "pkexec
  // /bin/sh -c" whatever script follows.
  const bool elevated = calls.contains(QStringLiteral("pkexec /bin/sh -c"));
  QVERIFY(calls.contains(
      QStringLiteral("systemctl show --property=LoadState --property=ActiveState Brisolan.service")));
  // In the decline row pkexec is logged before it exits, so elevated alone is true there;
  // excluding that row makes the comparison mean that the elevated commands actually ran.
  QCOMPARE(elevated && behaviour != QLatin1String("decline"), installs);
  if (installs) {
    QVERIFY(fake.unit().contains(QStringLiteral("ExecStart=\"/opt/velmora apps/Brisolan\"")));
    // The three systemctl calls must come back to back: daemon-reload after the unit is written,
    // then enable, then restart, which is what turns the script's state to loaded and activating.
    const qsizetype reload = calls.indexOf(QStringLiteral("systemctl daemon-reload"));
    QVERIFY(reload >= 0);
    QCOMPARE(calls.value(reload + 1), QStringLiteral("systemctl enable Brisolan.service"));
    QCOMPARE(calls.value(reload + 2), QStringLiteral("systemctl restart Brisolan.service"));
  } else {
    // Rows that do not install must leave the units folder without a unit file.
    QVERIFY(fake.unit().isEmpty());
  }
}

void NetInstallerTest::serviceManagerMissing() {
  // No systemctl to ask: the check raises, and the engine link's use of it falls back.
  platform::LinuxServiceInstallerOptions options;
  // A path that cannot exist makes starting systemctl fail, so checkService cannot report a status
  // at all.
  options.systemctl = "/nonexistent/systemctl";
  NetSettings settings;
  settings.helperBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
  Request request(settings);
  HelperSystem system(request, std::make_shared<platform::LinuxServiceInstaller>(options));
  const auto outcome = runTask(system.checkService());
  QVERIFY(errorOf(outcome));
  // Only the start of the message is fixed; any detail appended after the prefix is allowed.
  QVERIFY(errorOf(outcome)->startsWith(QLatin1String("systemctl could not be started")));
}

// runas goes through the pkexec script, which execs the given program as the same user, so the
// touch of the marker file shows the command really ran.
void NetInstallerTest::linuxRunas() {
  FakeSystem fake;
  const QString marker = fake.dir.filePath(QStringLiteral("ran"));
  NetSettings settings;
  Request request(settings);
  HelperSystem system(request, fake.installer());
  // The argument is passed wrapped in double quotes, yet pkexec's log line below shows the bare
  // path, so runas splits the argument text into separate arguments and drops the quotes.
  QVERIFY(
      valueOf(runTask(system.runas(QStringLiteral("/usr/bin/touch"), QStringLiteral("\"%1\"").arg(marker)))));
  // The marker is polled for up to 10 s instead of being checked once, so the file may appear
  // after runas has returned.
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
  QVERIFY(fake.calls().contains(QStringLiteral("pkexec /usr/bin/touch ") + marker));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, giving the event loop that the coroutines and the
// local HTTP server need, without a GUI.
QTEST_GUILESS_MAIN(NetInstallerTest)
#include "tst_net_installer.moc"
