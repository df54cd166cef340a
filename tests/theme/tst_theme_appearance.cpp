// Desktop appearance on Linux against real parts: a private D-Bus daemon with a stand-in
// settings portal, and gsettings with its key-file back end in a temporary folder.

#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include <csignal>

#include "platform/appearance_linux.h"
#include "theme/theme.h"

using namespace velmora::platform;
using velmora::theme::Theme;
using velmora::theme::ThemeMode;
using velmora::theme::ThemeSettings;

// These let std::optional values serve as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// A stand-in portal process on the test's bus; gone with the object.
class Portal {
 public:
  // The program comes from VELMORA_PORTAL_STAND_IN if set. start() does not wait, so callers use
  // waitFor("ready") before reading.
  Portal(const QString& address, const QStringList& args) {
    m_process.setProgram(
        qEnvironmentVariable("VELMORA_PORTAL_STAND_IN", QStringLiteral("theme_portal_stand_in")));
    m_process.setArguments(QStringList{QStringLiteral("--address"), address} + args);
    m_process.start();
  }
  // Closing stdin makes the portal's fgets hit end of input and quit by itself. kill is the
  // fallback after 3 s, and the second wait reaps the process.
  ~Portal() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
      m_process.kill();
      m_process.waitForFinished(3000);
    }
  }
  // Polls up to 300 times with 100 ms waits, about 30 s, and skips lines that differ. Lines
  // already received are checked before the state, so a last line from an ended process still
  // counts. Otherwise it returns false as soon as the process has ended, for example when it
  // cannot register on the bus.
  bool waitFor(const QByteArray& word) {
    for (int i = 0; i < 300; ++i) {
      while (m_process.canReadLine())
        if (m_process.readLine().trimmed() == word) return true;
      if (m_process.state() == QProcess::NotRunning) return false;
      m_process.waitForReadyRead(100);
    }
    return false;
  }
  void send(const QByteArray& line) { m_process.write(line + '\n'); }

 private:
  QProcess m_process;
};

// gsettings points at a path that does not exist, so only a portal on the given bus can supply
// values.
LinuxAppearance::Options portalOnly(const QString& address) {
  LinuxAppearance::Options o;
  o.busAddress = address;
  o.gsettings = QStringLiteral("/nonexistent/gsettings");
  return o;
}

}  // namespace

class ThemeAppearanceTest : public QObject {
  Q_OBJECT

 private slots:
  // A private dbus-daemon prints its address as its first line, and the loop waits up to 300 × 100
  // ms for it. The tests never touch the user's session bus.
  void initTestCase() {
    m_bus.setProgram(QStringLiteral("dbus-daemon"));
    m_bus.setArguments(
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    m_bus.start();
    QVERIFY2(m_bus.waitForStarted(10000), "dbus-daemon does not start");
    for (int i = 0; i < 300 && !m_bus.canReadLine(); ++i) m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY2(m_address.startsWith(QLatin1String("unix:")), qPrintable(m_address));
    // A second bus that has no portal on it.
    m_emptyBus.setProgram(QStringLiteral("dbus-daemon"));
    // The same arguments start a separate session bus with its own address.
    m_emptyBus.setArguments(m_bus.arguments());
    m_emptyBus.start();
    QVERIFY(m_emptyBus.waitForStarted(10000));
    for (int i = 0; i < 300 && !m_emptyBus.canReadLine(); ++i) m_emptyBus.waitForReadyRead(100);
    m_emptyAddress = QString::fromUtf8(m_emptyBus.readLine()).trimmed();
    QVERIFY(m_emptyAddress.startsWith(QLatin1String("unix:")));
  }

  // Each daemon gets terminate, then kill after 5 s. The last wait reaps a killed daemon.
  void cleanupTestCase() {
    for (QProcess* p : {&m_bus, &m_emptyBus}) {
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
      p->waitForFinished(5000);
    }
  }

  // Scheme 1 is expected dark, 2 light and 0 no answer. Accents are full-alpha ARGB: 0.2,0.4,0.6
  // times 255 is 51,102,153, that is 0x33,0x66,0x99, giving 0xff336699. -1,-1,-1 is served but
  // must yield no accent.
  void portalValues_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::addColumn<std::optional<std::uint32_t>>("accent");
    using D = std::optional<bool>;
    using A = std::optional<std::uint32_t>;
    QTest::newRow("prefers dark") << QStringList{"--color-scheme", "1"} << D(true) << A();
    QTest::newRow("prefers light") << QStringList{"--color-scheme", "2"} << D(false) << A();
    QTest::newRow("no preference") << QStringList{"--color-scheme", "0"} << D() << A();
    QTest::newRow("older portal, Read only")
        << QStringList{"--color-scheme", "1", "--no-read-one"} << D(true) << A();
    QTest::newRow("accent") << QStringList{"--color-scheme", "2", "--accent", "0.2,0.4,0.6"} << D(false)
                            << A(0xff336699u);
    QTest::newRow("accent through Read")
        << QStringList{"--accent", "1,0,0", "--no-read-one"} << D() << A(0xffff0000u);
    QTest::newRow("accent unset") << QStringList{"--accent", "-1,-1,-1"} << D() << A();
  }

  // Each row starts its own portal and waits for "ready", so read() never races the registration.
  // The portal offers no text scale, so textScale must stay empty.
  void portalValues() {
    QFETCH(QStringList, args);
    QFETCH(std::optional<bool>, dark);
    QFETCH(std::optional<std::uint32_t>, accent);
    Portal portal(m_address, args);
    QVERIFY(portal.waitFor("ready"));
    LinuxAppearance source(portalOnly(m_address));
    const AppearanceState state = source.read();
    QCOMPARE(state.dark, dark);
    QCOMPARE(state.accent, accent);
    QCOMPARE(state.textScale, std::optional<double>());
  }

  // Without a portal, GNOME's keys decide.
  void gsettingsFallback_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::addColumn<QString>("textScale");
    QTest::addColumn<std::optional<double>>("scale");
    QTest::newRow("prefer-dark") << "prefer-dark" << std::optional<bool>(true) << "1.25"
                                 << std::optional<double>(1.25);
    QTest::newRow("prefer-light") << "prefer-light" << std::optional<bool>(false) << "1.0"
                                  << std::optional<double>(1.0);
    QTest::newRow("default says nothing")
        << "default" << std::optional<bool>() << "0.9" << std::optional<double>(0.9);
  }

  void gsettingsFallback() {
    QFETCH(QString, scheme);
    QFETCH(std::optional<bool>, dark);
    QFETCH(QString, textScale);
    QFETCH(std::optional<double>, scale);
    // The keyfile back end under a temporary XDG_CONFIG_HOME keeps these writes out of the user's
    // settings. Because env goes to both gsettings set and LinuxAppearance, the reader sees the
    // same file.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    for (const auto& [key, value] : {std::pair{QStringLiteral("color-scheme"), scheme},
                                     std::pair{QStringLiteral("text-scaling-factor"), textScale}}) {
      QProcess set;
      set.setProcessEnvironment(env);
      set.start(QStringLiteral("gsettings"),
                {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"), key, value});
      QVERIFY(set.waitForFinished(10000));
      QCOMPARE(set.exitCode(), 0);
    }
    // The empty bus has no portal, so only gsettings can answer here.
    LinuxAppearance::Options o;
    o.busAddress = m_emptyAddress;
    o.environment = env;
    o.timeoutMs = 10000;
    LinuxAppearance source(o);
    const AppearanceState state = source.read();
    QCOMPARE(state.dark, dark);
    // This desktop has no accent-color key.
    QCOMPARE(state.accent, std::optional<std::uint32_t>());
    QCOMPARE(state.textScale, scale);
  }

  // Without a portal on the bus and with a gsettings path that does not exist, read() must equal a
  // default-constructed AppearanceState.
  void nothingAnswers() {
    LinuxAppearance source(portalOnly(m_emptyAddress));
    QCOMPARE(source.read(), AppearanceState{});
  }

  // A portal change reaches the watcher and, through it, a theme that follows the system.
  void changesReachTheTheme() {
    Portal portal(m_address, {QStringLiteral("--color-scheme"), QStringLiteral("1")});
    QVERIFY(portal.waitFor("ready"));
    auto source = std::make_unique<LinuxAppearance>(portalOnly(m_address));
    Theme theme(std::move(source));
    ThemeSettings s;
    s.themeMode = ThemeMode::system;
    theme.setSettings(s);
    // The theme starts from the portal's scheme 1, so it must become dark before changes are
    // counted.
    QTRY_VERIFY_WITH_TIMEOUT(theme.isDark(), 10000);
    int changes = 0;
    // Connected only after the first dark state holds, so the later check expects exactly one
    // changed signal for the switch to light.
    connect(&theme, &Theme::changed, this, [&changes] { ++changes; });
    portal.send("color-scheme 2");
    // Waiting for "changed" confirms the signal went out before the theme is polled.
    QVERIFY(portal.waitFor("changed"));
    QTRY_VERIFY_WITH_TIMEOUT(!theme.isDark(), 10000);
    QCOMPARE(changes, 1);
    portal.send("color-scheme 1");
    QVERIFY(portal.waitFor("changed"));
    QTRY_VERIFY_WITH_TIMEOUT(theme.isDark(), 10000);
  }

  // A desktop that takes its time to answer does not hold up the window: the theme is made at
  // once with the system palette's choice, and the answer is applied when it comes. Changes
  // that arrive while a read runs are read once more afterwards.
  void slowDesktopDoesNotBlock() {
    // read blocks on the semaphore until the test releases a permit, so the test decides when each
    // read finishes and counts them. The gate is shared so the guard and the detached thread keep
    // it valid after source dies with the theme.
    struct GatedSource : velmora::platform::AppearanceSource {
      std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
      QAtomicInt reads;
      std::atomic<bool> dark{true};
      std::function<void()> onChange;
      AppearanceState read() override {
        gate->acquire();
        ++reads;
        AppearanceState s;
        s.dark = dark.load();
        return s;
      }
      void watch(std::function<void()> f) override { onChange = std::move(f); }
    };
    auto owned = std::make_unique<GatedSource>();
    GatedSource* source = owned.get();
    Theme theme(std::move(owned));  // returns while the read waits at the gate
    // Whatever happens below, no read stays at the gate when the theme waits for it.
    const auto open = qScopeGuard([gate = source->gate] { gate->release(100); });
    ThemeSettings s;
    s.themeMode = ThemeMode::system;
    theme.setSettings(s);
    // No permit is released yet, so no read has finished even though the theme already exists with
    // its settings.
    QCOMPARE(int(source->reads), 0);
    source->gate->release();
    QTRY_VERIFY(theme.isDark());
    QCOMPARE(int(source->reads), 1);
    // Two changes while the next read waits: one read now, one more after it.
    source->dark = false;
    source->onChange();
    // The pause lets the read for the first change start and block at the gate. The next two
    // changes then fall during it and merge into one more read: 1 + 1 + 1 = 3, not 4.
    QTest::qWait(20);
    source->onChange();
    source->onChange();
    source->gate->release(2);
    QTRY_COMPARE(int(source->reads), 3);
    QTRY_VERIFY(!theme.isDark());
    // A read still waiting when the theme goes: the theme waits for it, nothing dangles.
    source->onChange();
    QTest::qWait(20);
    // The thread copies the shared gate, so its release stays valid after source and the theme are
    // gone.
    std::thread([gate = source->gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gate->release();
    }).detach();
  }

  // The gsettings monitor is a child that never ends by itself: it must end with the program,
  // also when the program is killed and cannot clean up.
  void monitorEndsWithTheProgram() {
    // The script accepts only "monitor". It writes its pid to a temporary file and renames it, so
    // the test never reads a half-written pid. exec keeps that pid for the sleep 600 that follows.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("monitor.pid");
    const QString script = dir.filePath("gsettings");
    {
      QFile f(script);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("#!/bin/sh\n[ \"$1\" = monitor ] || exit 1\necho $$ > '" + pidFile.toUtf8() + ".tmp'\nmv '" +
              pidFile.toUtf8() + ".tmp' '" + pidFile.toUtf8() + "'\nexec sleep 600\n");
      f.close();
      QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    QProcess probe;
    probe.start(qEnvironmentVariable("VELMORA_APPEARANCE_PROBE"), {script});
    QVERIFY(probe.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(pidFile); }, 30000));
    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t monitor = pid_t(f.readAll().trimmed().toLongLong());
    QVERIFY(monitor > 0);
    // Running, not a zombie: its state in /proc/<pid>/stat is not Z.
    const auto alive = [monitor] {
      QFile stat(QStringLiteral("/proc/%1/stat").arg(monitor));
      if (!stat.open(QIODevice::ReadOnly)) return false;
      const QByteArray text = stat.readAll();
      const qsizetype close = text.lastIndexOf(')');
      return close > 0 && text.size() > close + 2 && text[close + 2] != 'Z';
    };
    QVERIFY(alive());
    QCOMPARE(::kill(pid_t(probe.processId()), SIGKILL), 0);
    QVERIFY(probe.waitForFinished(10000));
    const bool ended = QTest::qWaitFor([&] { return !alive(); }, 20000);
    // If the monitor survived, it is killed before failing so a 600 s sleep does not outlive the
    // test.
    if (!ended) ::kill(monitor, SIGKILL);
    QVERIFY2(ended, "the gsettings monitor outlived the program");
  }

  void parsing_data() {
    QTest::addColumn<QString>("gsettingsScheme");
    QTest::addColumn<std::optional<bool>>("dark");
    // Rows give values as gsettings get prints them: quoted, possibly with a trailing newline.
    QTest::newRow("quoted dark") << "'prefer-dark'\n" << std::optional<bool>(true);
    QTest::newRow("quoted light") << "'prefer-light'" << std::optional<bool>(false);
    QTest::newRow("default") << "'default'" << std::optional<bool>();
    QTest::newRow("garbage") << "Ω" << std::optional<bool>();
  }

  void parsing() {
    QFETCH(QString, gsettingsScheme);
    QFETCH(std::optional<bool>, dark);
    // Fixed checks run with every row: portal value 3 gives no preference, 'blue' gives 0xff3584e4
    // and an unknown name nothing, and a NaN component or one above 1 gives no accent.
    QCOMPARE(LinuxAppearance::darkFromGsettings(gsettingsScheme), dark);
    QCOMPARE(LinuxAppearance::darkFromPortal(3), std::optional<bool>());
    QCOMPARE(LinuxAppearance::accentFromName(QStringLiteral("'blue'")),
             std::optional<std::uint32_t>(0xff3584e4u));
    QCOMPARE(LinuxAppearance::accentFromName(QStringLiteral("'mauve'")), std::optional<std::uint32_t>());
    QCOMPARE(LinuxAppearance::accentFromPortal(std::nan(""), 0, 0), std::optional<std::uint32_t>());
    QCOMPARE(LinuxAppearance::accentFromPortal(1.0001, 0, 0), std::optional<std::uint32_t>());
  }

 private:
  // m_bus carries the portal processes. m_emptyBus never has one, for the fallback and
  // nothing-answers cases.
  QProcess m_bus;
  QProcess m_emptyBus;
  QString m_address;
  QString m_emptyAddress;
};

QTEST_MAIN(ThemeAppearanceTest)
#include "tst_theme_appearance.moc"
