// Global hot keys on a real X server: the test starts its own Xvfb, grabs through the real
// X11 layer and presses the keys with xdotool, as another program's focus would see them.

#include <QTest>

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <xcb/xcb.h>

#include "base/scheduler.h"
#include "l10n/l10n.h"
#include "manager/hot_key_manager.h"
#include "manager/tray.h"
#include "manager/tray_presence.h"
#include "platform/global_hot_keys.h"
#include "providers/global_state.h"

using namespace velmora;

namespace {

constexpr std::uint32_t kKeyS = 0x00070016;
constexpr std::uint32_t kKeyT = 0x00070017;

QString display;

void xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  QVERIFY(p.waitForFinished(10000));
  QCOMPARE(p.exitCode(), 0);
}

// Whether Num Lock is lit, from the core pointer query's modifier state (Mod2).
bool numLockOn() {
  xcb_connection_t* c = xcb_connect(qPrintable(display), nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
  const bool on = reply && (reply->mask & XCB_MOD_MASK_2);
  std::free(reply);
  xcb_disconnect(c);
  return on;
}

}  // namespace

class TestShell2X11 : public QObject {
  Q_OBJECT

 private slots:
  void pressOnce();
  void takenCombination();
  void trayPresenceFollowsHosts();
  void trayUnderHost();
};

void TestShell2X11::pressOnce() {
  Config config;
  HotKeyAction start;
  start.action = HotAction::start;
  start.key = kKeyS;
  start.modifiers.insert(KeyboardModifier::control);
  start.modifiers.insert(KeyboardModifier::alt);
  config.hotKeyActions = {start};
  GlobalState global(config);
  auto service = platform::makeGlobalHotKeys();
  QVERIFY(service);
  int starts = 0;
  manager::ShellActions actions;
  actions.updateStart = [&] { ++starts; };
  manager::HotKeyManager manager(global.selectors().hotKeyActions, std::move(service), actions);
  QCOMPARE(manager.registered(), 1);

  xdotool({"key", "ctrl+alt+s"});
  QTRY_COMPARE(starts, 1);
  QTest::qWait(200);
  QCOMPARE(starts, 1);
  // Without Alt it is another combination.
  xdotool({"key", "ctrl+s"});
  QTest::qWait(200);
  QCOMPARE(starts, 1);

  // Num Lock lit: still once per press.
  xdotool({"key", "Num_Lock"});
  QTRY_VERIFY(numLockOn());
  xdotool({"key", "ctrl+alt+s"});
  QTRY_COMPARE(starts, 2);
  xdotool({"key", "Num_Lock"});
  QTRY_VERIFY(!numLockOn());

  // Held down for a while (the server repeats the key): it fires once.
  xdotool({"keydown", "ctrl+alt+s", "sleep", "1.2", "keyup", "ctrl+alt+s"});
  QTRY_COMPARE(starts, 3);
  QTest::qWait(300);
  QCOMPARE(starts, 3);

  // Suspended for the recorder: the keys are free, nothing runs.
  manager.suspend();
  xdotool({"key", "ctrl+alt+s"});
  QTest::qWait(300);
  QCOMPARE(starts, 3);
  manager.resume();
  xdotool({"key", "ctrl+alt+s"});
  QTRY_COMPARE(starts, 4);
}

void TestShell2X11::takenCombination() {
  // Another program holds Control+Alt+T.
  xcb_connection_t* other = xcb_connect(qPrintable(display), nullptr);
  QVERIFY(!xcb_connection_has_error(other));
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
  xcb_grab_key(other, 0, screen->root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, 28, XCB_GRAB_MODE_ASYNC,
               XCB_GRAB_MODE_ASYNC);
  // A round trip: the grab is in place before ours is tried.
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

  auto service = platform::makeGlobalHotKeys();
  QVERIFY(service);
  int t = 0;
  int s = 0;
  using namespace platform;
  QVERIFY(!service->registerHotKey(kKeyT, kHotKeyControl | kHotKeyAlt, [&] { ++t; }));
  QVERIFY(service->registerHotKey(kKeyS, kHotKeyControl | kHotKeyAlt, [&] { ++s; }));
  // Keys X11 cannot grab are refused up front.
  QVERIFY(!service->registerHotKey(0x00000012, kHotKeyControl, [] {}));
  QVERIFY(!service->registerHotKey(kKeyS, kHotKeyControl | kHotKeyFn, [] {}));
  xdotool({"key", "ctrl+alt+s"});
  QTRY_COMPARE(s, 1);
  QCOMPARE(t, 0);
  service->unregisterAll();
  xdotool({"key", "ctrl+alt+s"});
  QTest::qWait(200);
  QCOMPARE(s, 1);
  xcb_disconnect(other);
}

// A tray host coming and going is seen when it happens, with no timer asking.
void TestShell2X11::trayPresenceFollowsHosts() {
  if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) QSKIP("no tray host installed");
  VirtualScheduler clock;
  manager::TrayPresence presence({}, {}, &clock);
  QCOMPARE(clock.pending(), std::size_t(0));
  QVERIFY(!presence.available());
  QSignalSpy changes(&presence, &manager::TrayPresence::changed);
  QProcess host;
  host.start(QStringLiteral("trayer"), {"--edge", "top", "--widthtype", "pixel", "--width", "60"});
  QVERIFY(host.waitForStarted());
  QTRY_COMPARE(changes.count(), 1);
  QCOMPARE(changes.at(0).at(0).toBool(), true);
  host.terminate();
  QVERIFY(host.waitForFinished(10000));
  QTRY_COMPARE(changes.count(), 2);
  QCOMPARE(changes.at(1).at(0).toBool(), false);
  QVERIFY(!presence.available());

  // A status-notifier watcher taking its name on the session bus makes the presence ask again.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) QSKIP("no session bus");
  int asked = 0;
  manager::TrayPresence notifiers(
      [&] {
        ++asked;
        return false;
      },
      {}, &clock);
  QCOMPARE(asked, 1);
  QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
  auto release =
      qScopeGuard([&bus] { bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")); });
  QTRY_VERIFY(asked > 1);
  QCOMPARE(clock.pending(), std::size_t(0));
}

void TestShell2X11::trayUnderHost() {
  if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) QSKIP("no tray host installed");
  // An XEmbed tray host along the top of the screen.
  QProcess host;
  host.start(QStringLiteral("trayer"),
             {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "120", "--heighttype",
              "pixel", "--height", "32", "--tint", "0xdddddd", "--transparent", "true", "--alpha", "0"});
  QVERIFY(host.waitForStarted());
  auto stop = qScopeGuard([&host] {
    host.terminate();
    host.waitForFinished(3000);
  });
  QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);

  AppLocalizations::load(QStringLiteral("en"));
  manager::Tray tray;
  TrayState state;
  state.isStart = true;
  state.tunEnable = true;
  tray.update(state);
  QTRY_VERIFY_WITH_TIMEOUT(tray.trayIcon()->geometry().isValid() && !tray.trayIcon()->geometry().isEmpty(),
                           5000);
  const QRect icon = tray.trayIcon()->geometry();
  QTest::qWait(300);
  const QString dir =
      qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 160, 40).save(dir + "/shell2_tray_host.png"));

  // A left click on the icon asks for the window; a right click opens the menu.
  QSignalSpy left(&tray, &manager::Tray::leftClicked);
  const QString x = QString::number(icon.center().x());
  const QString y = QString::number(icon.center().y());
  xdotool({"mousemove", x, y, "click", "1"});
  QTRY_COMPARE(left.count(), 1);
  xdotool({"mousemove", x, y, "click", "3"});
  QTRY_VERIFY(tray.menu()->isVisible());
  QCOMPARE(tray.menu()->actions().size(), 14);
  QCOMPARE(tray.menu()->actions().at(3)->text(), QStringLiteral("Rule"));
  QTest::qWait(200);
  QVERIFY(QGuiApplication::primaryScreen()
              ->grabWindow(0, 0, 0, 360, 400)
              .save(dir + "/shell2_tray_host_menu.png"));
  tray.menu()->hide();
  QCOMPARE(left.count(), 1);
}

int main(int argc, char** argv) {
  // A display of our own in 150-199, so the synthetic keys reach nobody else.
  int number = 0;
  for (int n = 150; n < 200 && !number; ++n) {
    if (access(qPrintable(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)), F_OK) != 0 &&
        access(qPrintable(QStringLiteral("/tmp/.X%1-lock").arg(n)), F_OK) != 0)
      number = n;
  }
  if (!number) return 1;
  display = QStringLiteral(":%1").arg(number);
  const pid_t xvfb = fork();
  if (xvfb == 0) {
    execlp("Xvfb", "Xvfb", qPrintable(display), "-screen", "0", "800x600x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
  for (int i = 0; i < 100 && access(qPrintable(socket), F_OK) != 0; ++i) usleep(100000);
  qputenv("DISPLAY", display.toUtf8());
  qputenv("QT_QPA_PLATFORM", "xcb");
  int rc = 1;
  {
    QApplication app(argc, argv);
    TestShell2X11 test;
    rc = QTest::qExec(&test, argc, argv);
  }
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  return rc;
}

#include "tst_shell2_x11.moc"
