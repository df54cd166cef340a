// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include <QTest>

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <mutex>

#include "base/scheduler.h"
#include "l10n/l10n.h"
#include "manager/connectivity_manager.h"
#include "manager/hot_key_manager.h"
#include "manager/notice_card.h"
#include "manager/proxy.h"
#include "manager/proxy_manager.h"
#include "manager/status_manager.h"
#include "manager/status_manager_state.h"
#include "manager/tray.h"
#include "manager/tray_icon.h"
#include "manager/tray_manager.h"
#include "platform/keyboard_key.h"
#include "platform/network_links.h"
#include "platform/system_proxy_linux.h"
#include "providers/global_state.h"
#include "providers/store.h"

using namespace velmora;
using namespace velmora::manager;
using namespace std::chrono_literals;

using InterfaceList = QList<velmora::manager::InterfaceInfo>;
using Bindings = std::vector<HotKeyAction>;
// Registers both list types with Qt's meta-type system, so that QTest::addColumn and QFETCH can
// carry them as columns in the data-driven tests below.
Q_DECLARE_METATYPE(InterfaceList)
Q_DECLARE_METATYPE(Bindings)

namespace {

// One compact line per menu: "Show|[ ]Stop|---|[x]Rule|...".
QString describe(const std::vector<TrayItem>& items) {
  // Builds the same compact form as the QMenu overload below, so a menu model and the widget built
  // from it can be compared as equal strings: a separator becomes "---", a checkbox gets "[x]" or
  // "[ ]", and a disabled row gets "(disabled)" after its label.
  QStringList rows;
  for (const TrayItem& item : items) {
    if (item.kind == TrayItemKind::separator) {
      rows << QStringLiteral("---");
      continue;
    }
    // Only checkbox items get a tick prefix; plain rows such as "Show" or "Exit" start directly
    // with their label.
    QString row = item.kind == TrayItemKind::checkbox ? (item.checked ? "[x]" : "[ ]") : "";
    rows << row + item.label + (item.disabled ? "(disabled)" : "");
  }
  return rows.join('|');
}

QString describe(const QMenu& menu) {
  QStringList rows;
  // Walks the actions in menu order, so the string keeps the menu's order and can match the
  // model's item order.
  for (QAction* a : menu.actions()) {
    if (a->isSeparator()) {
      rows << QStringLiteral("---");
      continue;
    }
    QString row = a->isCheckable() ? (a->isChecked() ? "[x]" : "[ ]") : "";
    rows << row + a->text() + (a->isEnabled() ? "" : "(disabled)");
  }
  return rows.join('|');
}

// Records what the shell asked the application to do.
struct Recorder {
  // Each entry is appended at the moment the shell calls the action, so a test checks both which
  // operations ran and in what order.
  QStringList calls;
  ShellActions actions() {
    ShellActions a;
    // rec returns a closure that logs the given name; the name points to a string literal, which
    // lives for the whole program, so the closure can run later.
    auto rec = [this](const char* name) { return [this, name] { calls << QString::fromLatin1(name); }; };
    a.showWindow = rec("showWindow");
    a.updateStart = rec("updateStart");
    // changeMode logs the mode's enum name, e.g. "changeMode:global", so a test can tell which
    // mode the tray or a hot key asked for.
    a.changeMode = [this](Mode m) { calls << "changeMode:" + QString::fromLatin1(enumName(m).data()); };
    a.updateMode = rec("updateMode");
    a.updateTun = rec("updateTun");
    a.updateSystemProxy = rec("updateSystemProxy");
    a.updateAutoLaunch = rec("updateAutoLaunch");
    a.updateVisible = rec("updateVisible");
    a.updateTray = rec("updateTray");
    a.handleBackOrExit = rec("handleBackOrExit");
    a.handleExit = rec("handleExit");
    a.resumeDrawing = rec("resumeDrawing");
    return a;
  }
};

// A global hot-key service that holds its grants in memory and can refuse one key.
class FakeHotKeys final : public platform::GlobalHotKeys {
 public:
  // One granted registration, kept so a test can read the usage and modifier bits and call fn as
  // if the key combination had been pressed.
  struct Grab {
    std::uint32_t usage;
    unsigned modifiers;
    std::function<void()> fn;
  };
  std::vector<Grab> grabs;
  // Counts unregisterAll calls, which lets a test see that each re-registration starts from an
  // empty set of grabs.
  int unregisterCalls = 0;
  // The one usage that registerHotKey turns down, standing for a key that another program already
  // holds.
  std::uint32_t refuse = 0;
  void unregisterAll() override {
    ++unregisterCalls;
    grabs.clear();
  }
  bool registerHotKey(std::uint32_t usage, unsigned modifiers, std::function<void()> fn) override {
    // A binding is also refused whenever the Fn modifier bit is set, so an Fn binding never
    // reaches grabs.
    if (usage == refuse || (modifiers & platform::kHotKeyFn)) return false;
    grabs.push_back({usage, modifiers, std::move(fn)});
    return true;
  }
};

// Keeps the commands it receives under their wire names; the first start can be held back
// to show that a later stop waits for it. `desktop` is the desktop's setting (the loopback port
// it points at, none while off), which several instances may share.
class RecordingSetting final : public platform::SystemProxySetting {
 public:
  // All three values are shared pointers, so the test can still read them after Proxy has taken
  // ownership of this instance; each instance gets its own empty desktop value unless one is
  // passed in.
  explicit RecordingSetting(
      std::shared_ptr<QStringList> log, std::shared_ptr<std::atomic<bool>> hold = {},
      std::shared_ptr<std::optional<int>> desktop = std::make_shared<std::optional<int>>())
      : log_(std::move(log)), hold_(std::move(hold)), desktop_(std::move(desktop)) {}
  bool apply(int port, const std::vector<std::string>& bypass) override {
    while (hold_ && hold_->load()) QThread::msleep(5);
    QStringList entries;
    for (const auto& b : bypass) entries << QString::fromStdString(b);
    std::lock_guard lock(mutex_);
    *log_ << QStringLiteral("StartProxy{port:%1,bypassDomain:[%2]}").arg(port).arg(entries.join(','));
    *desktop_ = port;
    return true;
  }
  bool clear() override {
    std::lock_guard lock(mutex_);
    *log_ << QStringLiteral("StopProxy");
    desktop_->reset();
    return true;
  }
  std::optional<int> localPort() override {
    std::lock_guard lock(mutex_);
    return *desktop_;
  }

 private:
  std::shared_ptr<QStringList> log_;
  std::shared_ptr<std::atomic<bool>> hold_;
  std::shared_ptr<std::optional<int>> desktop_;
  // Static, so one lock serves every instance: it guards the log and the desktop value, which may
  // be written from another thread and shared between instances.
  static inline std::mutex mutex_;
};

// Full usage values for S and A as stored in bindings; storedCodes shows that a bare 0x16 is
// normalized to kKeyS.
constexpr std::uint32_t kKeyS = 0x00070016;
constexpr std::uint32_t kKeyA = 0x00070004;

// Modifiers are inserted in the order given; hotKeyUpdates relies on this, because listing the
// same modifiers in another order makes a different list.
HotKeyAction binding(HotAction action, std::optional<std::int64_t> key, std::vector<KeyboardModifier> mods) {
  HotKeyAction b;
  b.action = action;
  b.key = key;
  for (KeyboardModifier m : mods) b.modifiers.insert(m);
  return b;
}

// Screenshots go under VELMORA_BINARY_DIR when it is set and under the current directory
// otherwise; mkpath also succeeds when the folder already exists.
QString screenshotPath(const QString& name) {
  const QString dir =
      qEnvironmentVariable("VELMORA_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name;
}

// On sets CoreStatus to connected and then RunTime to 1. Off only clears RunTime and leaves
// CoreStatus as it was, so here "stopped" means that there is no run time.
void startEngine(Store& store, bool on) {
  if (on) store.set<Slice::CoreStatus>(CoreStatus::connected);
  store.set<Slice::RunTime>(on ? std::optional<std::int64_t>(1) : std::nullopt);
}

}  // namespace

// QtTest runs each private slot as a test; a slot named X_data supplies rows for X, and X then
// runs once per row with QFETCH reading that row.
class TestShell2 : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();

  // ---- tray ----
  void trayMenu_data();
  void trayMenu();
  void trayManager();
  void trayCommands_data();
  void trayCommands();

  // ---- hot keys ----
  void keyLabels_data();
  void keyLabels();
  void storedCodes_data();
  void storedCodes();
  void registration_data();
  void registration();
  void hotKeyUpdates();
  void hotActions_data();
  void hotActions();
  void suspendAndCloseShortcut();

  // ---- operating-system proxy ----
  void proxySequence();
  void proxyStartClearsOnlyOwnSetting_data();
  void proxyStartClearsOnlyOwnSetting();
  void proxyOrder();
  void gsettingsBackend();
  void kioslaverc();

  // ---- connectivity ----
  void connectionKinds_data();
  void connectionKinds();
  void connectivityManager();
  void connectivityFollowsLinkNews();

  // ---- notices ----
  void noticeIsAnAlert();
};

// Loads English before any test runs, so that expected labels such as "Show" and "Auto launch"
// match.
void TestShell2::initTestCase() {
  AppLocalizations::load(QStringLiteral("en"));
}

// ---- tray ----

void TestShell2::trayMenu_data() {
  QTest::addColumn<bool>("isStart");
  QTest::addColumn<bool>("tun");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("systemProxy");
  QTest::addColumn<bool>("autoLaunch");
  QTest::addColumn<QString>("icon");
  QTest::addColumn<QString>("rows");
  const QString tail = "[ ]Auto launch|Copying environment variables|---|Exit";
  // Stopped: the TUN and System proxy rows are absent even though both flags are set, and the icon
  // is status_1 whatever tun is.
  QTest::newRow("stopped") << false << true << int(Mode::rule) << true << false
                           << "assets/images/icon/status_1.ico"
                           << "Show|[ ]Start|---|[x]Rule|[ ]Global|[ ]Direct|---|" + tail;
  // Running without TUN: the TUN and System proxy rows appear unticked, and the icon is status_2;
  // with TUN the next row expects status_3.
  QTest::newRow("running") << true << false << int(Mode::global) << false << true
                           << "assets/images/icon/status_2.ico"
                           << "Show|[ ]Stop|---|[ ]Rule|[x]Global|[ ]Direct|---|[ ]TUN|[ ]System proxy|---|"
                              "[x]Auto launch|Copying environment variables|---|Exit";
  QTest::newRow("running, TUN")
      << true << true << int(Mode::direct) << true << false << "assets/images/icon/status_3.ico"
      << "Show|[ ]Stop|---|[ ]Rule|[ ]Global|[x]Direct|---|[x]TUN|[x]System proxy|---|" + tail;
}

void TestShell2::trayMenu() {
  QFETCH(bool, isStart);
  QFETCH(bool, tun);
  QFETCH(int, mode);
  QFETCH(bool, systemProxy);
  QFETCH(bool, autoLaunch);
  QFETCH(QString, icon);
  QFETCH(QString, rows);
  TrayState state;
  state.isStart = isStart;
  state.tunEnable = tun;
  state.mode = Mode(mode);
  state.systemProxy = systemProxy;
  state.autoLaunch = autoLaunch;
  // The port is set but appears in no row's text.
  state.port = 7890;
  // Across the three rows, the icon path follows only isStart and tun.
  QCOMPARE(trayIconPath(isStart, tun), icon);
  const auto items = buildTrayMenu(state, appLocalizations());
  QCOMPARE(describe(items), rows);
  // Only separators are disabled; every other item, checkbox or not, stays enabled.
  for (const TrayItem& item : items) QCOMPARE(item.disabled, item.kind == TrayItemKind::separator);

  // The tray shows exactly these rows, and its icon and tooltip.
  Tray tray;
  // The real tray, built from the same state, must show the model's rows one for one.
  tray.update(state);
  QCOMPARE(tray.iconPath(), icon);
  QCOMPARE(describe(*tray.menu()), rows);
  QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("Velmora"));
  QVERIFY(!tray.trayIcon()->icon().isNull());

  // Only one data row writes screenshots, so each file is written once per run.
  if (QByteArray(QTest::currentDataTag()) == "running, TUN") {
    tray.menu()->popup(QPoint(40, 40));
    // Waits until the popup is exposed so that grab captures drawn content rather than an empty
    // surface.
    QVERIFY(QTest::qWaitForWindowExposed(tray.menu()));
    QVERIFY(tray.menu()->grab().save(screenshotPath("shell2_tray_menu_running_tun.png")));
    tray.menu()->hide();
    // The three status icons side by side.
    QPixmap icons(3 * 72, 72);
    icons.fill(Qt::white);
    QPainter p(&icons);
    int x = 4;
    for (const char* path : {"assets/images/icon/status_1.ico", "assets/images/icon/status_2.ico",
                             "assets/images/icon/status_3.ico"}) {
      p.drawPixmap(x, 4, trayIcon(QString::fromLatin1(path)).pixmap(64, 64));
      x += 72;
    }
    // Painting must end before the pixmap is saved.
    p.end();
    QVERIFY(icons.save(screenshotPath("shell2_tray_icons.png")));
  }
}

void TestShell2::trayManager() {
  GlobalState global;
  Store& store = global.store();
  Recorder rec;
  Tray tray;
  ShellActions actions = rec.actions();
  // As in the application: the controller reads the current state and sends it to the tray.
  actions.updateTray = [&] {
    rec.calls << "updateTray";
    tray.update(sel::trayState(store));
  };
  // The manager watches the trayState selector and calls updateTray when the selected state
  // changes.
  TrayManager manager(tray, global.selectors().trayState, actions);
  QCOMPARE(tray.updates(), 0);  // the first tray comes from the start-up

  // An equal state sends nothing; any change sends the whole tray again.
  store.set<Slice::PatchClashConfig>(store.config().patchClashConfig);
  // Storing an equal patch config produced no call.
  QCOMPARE(rec.calls, QStringList());
  auto patch = store.config().patchClashConfig;
  patch.mode = Mode::global;
  store.set<Slice::PatchClashConfig>(patch);
  QCOMPARE(rec.calls, QStringList{"updateTray"});
  QVERIFY(describe(*tray.menu()).contains("[ ]Rule|[x]Global|[ ]Direct"));
  // startEngine stores two slices; the update count of 2 covers the mode change above and the
  // engine start.
  startEngine(store, true);
  QCOMPARE(tray.updates(), 2);
  QCOMPARE(tray.iconPath(), QStringLiteral("assets/images/icon/status_2.ico"));
  QVERIFY(describe(*tray.menu()).contains("[ ]Stop"));

  // A language change sends the rows in the new language.
  auto setting = store.config().appSetting;
  // Russian texts are loaded only while the setting is stored, so the update it triggers builds
  // Russian rows; English is restored afterwards for the checks that follow.
  setting.locale = "ru";
  AppLocalizations::load(QStringLiteral("ru"));
  store.set<Slice::AppSetting>(setting);
  AppLocalizations::load(QStringLiteral("en"));
  QCOMPARE(tray.updates(), 3);
  // QVERIFY2 prints the current menu if an English label is still there.
  QVERIFY2(!describe(*tray.menu()).contains("Show"), qPrintable(describe(*tray.menu())));

  // A checkable row keeps the tick of the state; its operation runs once the menu closed.
  store.set<Slice::AppSetting>(store.config().appSetting);
  // From here the rows are in Russian, because re-storing the same setting triggers no new tray.
  rec.calls.clear();
  // The labels are no longer English, so rows are found by tick state: the first ticked checkbox
  // is the current mode, and the first unticked one is start/stop, which comes before the modes.
  QAction* global_ = nullptr;
  QAction* start = nullptr;
  for (QAction* a : tray.menu()->actions()) {
    if (a->isCheckable() && a->isChecked() && !global_) global_ = a;  // the ticked mode
    if (a->isCheckable() && !a->isChecked() && !start) start = a;     // start/stop, never ticked
  }
  QVERIFY(global_ && start);
  // Triggering a checkable QAction toggles it; the checks below show that the tray puts back the
  // ticks from the state.
  global_->trigger();
  start->trigger();
  QVERIFY(global_->isChecked());
  QVERIFY(!start->isChecked());
  // Nothing runs at once. QTRY_COMPARE keeps the event loop running until the deferred operations
  // arrive, each followed by resumeDrawing.
  QCOMPARE(rec.calls, QStringList());
  QTRY_COMPARE(rec.calls,
               (QStringList{"changeMode:global", "resumeDrawing", "updateStart", "resumeDrawing"}));

  // A left click on the icon shows the window.
  rec.calls.clear();
  // A Trigger activation (left click) shows the window; a Context activation (right click) calls
  // nothing.
  emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
  emit tray.trayIcon()->activated(QSystemTrayIcon::Context);
  QCOMPARE(rec.calls, QStringList{"showWindow"});

  // The environment command for port 7890, exactly, in the shell's form.
  auto port = store.config().patchClashConfig;
  // With mixedPort 7890, the copied command names the same loopback address and port for all three
  // variables.
  port.mixedPort = 7890;
  store.set<Slice::PatchClashConfig>(port);
  // runCommand is called directly, without the menu; the clipboard text is checked right after it
  // returns.
  manager.runCommand(TrayCommand::copyEnvVar);
  QCOMPARE(QGuiApplication::clipboard()->text(),
           QStringLiteral("export http_proxy=http://127.0.0.1:7890 https_proxy=http://127.0.0.1:7890 "
                          "all_proxy=http://127.0.0.1:7890"));
}

void TestShell2::trayCommands_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("call");
  QTest::newRow("show") << int(TrayCommand::show) << "showWindow";
  QTest::newRow("start/stop") << int(TrayCommand::startStop) << "updateStart";
  QTest::newRow("rule") << int(TrayCommand::rule) << "changeMode:rule";
  QTest::newRow("global") << int(TrayCommand::global) << "changeMode:global";
  QTest::newRow("direct") << int(TrayCommand::direct) << "changeMode:direct";
  QTest::newRow("tun") << int(TrayCommand::tun) << "updateTun";
  QTest::newRow("system proxy") << int(TrayCommand::systemProxy) << "updateSystemProxy";
  QTest::newRow("auto launch") << int(TrayCommand::autoLaunch) << "updateAutoLaunch";
  QTest::newRow("exit") << int(TrayCommand::exit) << "handleExit";
}

// Each row builds fresh state; runCommand gives exactly the row's one call followed by
// resumeDrawing, with no waiting needed.
void TestShell2::trayCommands() {
  QFETCH(int, command);
  QFETCH(QString, call);
  GlobalState global;
  Recorder rec;
  Tray tray;
  TrayManager manager(tray, global.selectors().trayState, rec.actions());
  manager.runCommand(TrayCommand(command));
  QCOMPARE(rec.calls, (QStringList{call, "resumeDrawing"}));
}

// ---- hot keys ----

void TestShell2::keyLabels_data() {
  QTest::addColumn<uint>("usage");
  QTest::addColumn<QString>("label");
  // Letters and digits are labelled plainly, named keys in upper case, arrows as glyphs, and
  // right-side modifiers with the left-side names; any usage without a label yields "Unknown".
  QTest::newRow("A") << uint(kKeyA) << "A";
  QTest::newRow("Z") << uint(0x0007001D) << "Z";
  QTest::newRow("digit 0") << uint(0x00070027) << "0";
  QTest::newRow("F12") << uint(0x00070045) << "F12";
  QTest::newRow("Enter") << uint(0x00070028) << "ENTER";
  QTest::newRow("Backslash") << uint(0x00070031) << "\\";
  QTest::newRow("Quote") << uint(0x00070034) << "\"";
  QTest::newRow("Backquote") << uint(0x00070035) << "`";
  QTest::newRow("Page Down") << uint(0x0007004E) << "PAGEDOWN";
  QTest::newRow("Arrow right") << uint(0x0007004F) << "→";
  QTest::newRow("Arrow up") << uint(0x00070052) << "↑";
  QTest::newRow("Control right") << uint(0x000700E4) << "CTRL";
  QTest::newRow("Meta right") << uint(0x000700E7) << "WIN";
  QTest::newRow("Fn") << uint(0x00000012) << "FN";
  QTest::newRow("Numpad 1") << uint(0x00070059) << "Unknown";
  QTest::newRow("Insert") << uint(0x00070049) << "Unknown";
  QTest::newRow("not a key") << uint(0x12345678) << "Unknown";
}

void TestShell2::keyLabels() {
  QFETCH(uint, usage);
  QFETCH(QString, label);
  const auto text = platform::keyLabel(usage);
  QCOMPARE(QString::fromUtf8(text.data(), qsizetype(text.size())), label);
  // The size of the label table is checked on every row.
  QCOMPARE(platform::labelledKeyCount(), 83);
}

void TestShell2::storedCodes_data() {
  QTest::addColumn<qint64>("stored");
  // -1 stands for normalizeKeyUsage returning nothing.
  QTest::addColumn<qint64>("usage");  // -1: none
  // X11 keycode is the evdev code plus 8, and 0 when there is no evdev code; e.g. 39 for S means
  // evdev code 31.
  QTest::addColumn<int>("x11Keycode");
  QTest::addColumn<int>("windowsKey");
  QTest::newRow("full S") << qint64(kKeyS) << qint64(kKeyS) << 39 << 0x53;
  // A bare 0x16 without its page is normalized to the full kKeyS.
  QTest::newRow("bare S") << qint64(0x16) << qint64(kKeyS) << 39 << 0x53;
  // 0x12 is kept unchanged rather than being given the keyboard page that the bare S row gets.
  QTest::newRow("Fn keeps its page") << qint64(0x12) << qint64(0x12) << 0 << 0;
  QTest::newRow("F1") << qint64(0x0007003A) << qint64(0x0007003A) << 67 << 0x70;
  QTest::newRow("unknown kept") << qint64(0x000C00E9) << qint64(0x000C00E9) << 0 << 0;
  QTest::newRow("negative") << qint64(-4) << qint64(-1) << 0 << 0;
  // This row's stored value is not used; the test body instead checks that 0x1FFFFFFFF, which
  // needs more than 32 bits, is rejected.
  QTest::newRow("too large") << qint64(1) << qint64(1) << 0 << 0;
}

void TestShell2::storedCodes() {
  QFETCH(qint64, stored);
  QFETCH(qint64, usage);
  QFETCH(int, x11Keycode);
  QFETCH(int, windowsKey);
  if (QByteArray(QTest::currentDataTag()) == "too large") {
    QVERIFY(!platform::normalizeKeyUsage(0x1FFFFFFFFll));
    return;
  }
  const auto got = platform::normalizeKeyUsage(stored);
  // An empty result is mapped to -1 so both cases compare as one number.
  QCOMPARE(got ? qint64(*got) : qint64(-1), usage);
  if (!got) return;
  const int evdev = platform::evdevCode(*got);
  // Adds the X11 offset only when an evdev code exists, matching the column's 0 for none.
  QCOMPARE(evdev ? evdev + 8 : 0, x11Keycode);
  QCOMPARE(platform::windowsVirtualKey(*got), windowsKey);
  // Round trips are checked only where a code exists: both reverse lookups must give back the same
  // usage.
  if (evdev) QCOMPARE(platform::usageFromEvdev(evdev).value_or(0), *got);
  if (windowsKey) QCOMPARE(platform::usageFromWindowsVirtualKey(windowsKey).value_or(0), *got);
}

void TestShell2::registration_data() {
  QTest::addColumn<Bindings>("bindings");
  // Each grab is written as the usage in hex and the modifier bits in decimal, e.g. "70016/5".
  QTest::addColumn<QStringList>("grabs");  // "usage/modifier bits"
  using KM = KeyboardModifier;
  const auto cs = std::vector<KM>{KM::control, KM::shift};
  QTest::newRow("nothing stored") << std::vector<HotKeyAction>{} << QStringList{};
  // A binding without a key, or a key without any modifier, is never registered.
  QTest::newRow("no key") << std::vector{binding(HotAction::start, std::nullopt, cs)} << QStringList{};
  QTest::newRow("no modifier") << std::vector{binding(HotAction::start, kKeyA, {})} << QStringList{};
  // Control+Alt gives bits 5; with Control+Shift giving 3 and Shift alone 2 below, these
  // expectations make Control 1, Shift 2 and Alt 4.
  QTest::newRow("control alt S") << std::vector{binding(HotAction::start, kKeyS, {KM::control, KM::alt})}
                                 << QStringList{"70016/5"};
  // Stored by an older recorder: a modifier as the key would take every press of the modifiers.
  QTest::newRow("control + alt: modifiers only")
      << std::vector{binding(HotAction::tun, 0x000700E2, {KM::control}), binding(HotAction::view, kKeyA, cs)}
      << QStringList{"70004/3"};
  // Grabs follow list order. The meta binding uses the usage the fake refuses, and the Fn binding
  // fails on its Fn bit, so only A and S remain.
  QTest::newRow("in list order, refused one skipped")
      << std::vector{binding(HotAction::view, kKeyA, cs), binding(HotAction::mode, 0x00070009, {KM::meta}),
                     binding(HotAction::proxy, kKeyS, {KM::shift}),
                     binding(HotAction::tun, 0x0007000A, {KM::fn})}
      << QStringList{"70004/3", "70016/2"};
}

void TestShell2::registration() {
  QFETCH(Bindings, bindings);
  QFETCH(QStringList, grabs);
  Config config;
  config.hotKeyActions = bindings;
  GlobalState global(config);
  auto service = std::make_unique<FakeHotKeys>();
  FakeHotKeys& fake = *service;
  fake.refuse = 0x00070009;  // "taken by another program"
  Recorder rec;
  HotKeyManager manager(global.selectors().hotKeyActions, std::move(service), rec.actions());
  QStringList got;
  // Formats each granted grab the same way as the expected column.
  for (const auto& g : fake.grabs) got << QStringLiteral("%1/%2").arg(g.usage, 0, 16).arg(g.modifiers);
  QCOMPARE(got, grabs);
  // Construction calls unregisterAll exactly once, before registering the list.
  QCOMPARE(fake.unregisterCalls, 1);
  // registered() counts only the grabs the service accepted.
  QCOMPARE(manager.registered(), int(grabs.size()));
}

void TestShell2::hotKeyUpdates() {
  using KM = KeyboardModifier;
  Config config;
  config.hotKeyActions = {binding(HotAction::start, kKeyS, {KM::control, KM::alt}),
                          binding(HotAction::view, kKeyA, {KM::control})};
  GlobalState global(config);
  Store& store = global.store();
  auto service = std::make_unique<FakeHotKeys>();
  FakeHotKeys& fake = *service;
  Recorder rec;
  HotKeyManager manager(global.selectors().hotKeyActions, std::move(service), rec.actions());
  // Construction itself counts as the first update.
  QCOMPARE(manager.updates(), 1);
  // An equal list changes nothing; another order, or another modifier order, is a new list.
  store.set<Slice::HotKeyActions>(config.hotKeyActions);
  // An equal list causes no new update.
  QCOMPARE(manager.updates(), 1);
  // The swapped order is a new list: a second unregisterAll, then both bindings registered again,
  // with view's A now first.
  store.set<Slice::HotKeyActions>({config.hotKeyActions[1], config.hotKeyActions[0]});
  QCOMPARE(manager.updates(), 2);
  QCOMPARE(fake.unregisterCalls, 2);
  QCOMPARE(fake.grabs.size(), std::size_t(2));
  QCOMPARE(fake.grabs[0].usage, kKeyA);
  // The same keys, but with the modifiers listed alt first, count as a new list; the granted bits
  // are still Alt plus Control.
  store.set<Slice::HotKeyActions>({binding(HotAction::start, kKeyS, {KM::alt, KM::control})});
  QCOMPARE(manager.updates(), 3);
  QCOMPARE(fake.grabs.size(), std::size_t(1));
  QCOMPARE(fake.grabs[0].modifiers, unsigned(platform::kHotKeyAlt | platform::kHotKeyControl));
}

void TestShell2::hotActions_data() {
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("call");
  QTest::newRow("start") << int(HotAction::start) << "updateStart";
  QTest::newRow("view") << int(HotAction::view) << "updateVisible";
  QTest::newRow("mode") << int(HotAction::mode) << "updateMode";
  QTest::newRow("proxy") << int(HotAction::proxy) << "updateSystemProxy";
  QTest::newRow("tun") << int(HotAction::tun) << "updateTun";
}

void TestShell2::hotActions() {
  QFETCH(int, action);
  QFETCH(QString, call);
  Config config;
  // Each action is bound to Control+S; calling the grab's fn stands in for the key press.
  config.hotKeyActions = {binding(HotAction(action), kKeyS, {KeyboardModifier::control})};
  GlobalState global(config);
  auto service = std::make_unique<FakeHotKeys>();
  FakeHotKeys& fake = *service;
  Recorder rec;
  HotKeyManager manager(global.selectors().hotKeyActions, std::move(service), rec.actions());
  QCOMPARE(fake.grabs.size(), std::size_t(1));
  // fn runs the action synchronously, so the single call is there at once, without the
  // resumeDrawing that tray commands add.
  fake.grabs[0].fn();
  QCOMPARE(rec.calls, QStringList{call});
}

void TestShell2::suspendAndCloseShortcut() {
  Config config;
  config.hotKeyActions = {binding(HotAction::start, kKeyS, {KeyboardModifier::control})};
  GlobalState global(config);
  auto service = std::make_unique<FakeHotKeys>();
  FakeHotKeys& fake = *service;
  Recorder rec;
  HotKeyManager manager(global.selectors().hotKeyActions, std::move(service), rec.actions());
  // current() returns the manager that is alive now.
  QCOMPARE(HotKeyManager::current(), &manager);
  QWidget window;
  window.resize(200, 100);
  // Control+W in the attached window goes to the manager; the window must be active for keyClick
  // to reach it.
  manager.attachWindow(&window);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  QCOMPARE(rec.calls, QStringList{"handleBackOrExit"});

  // While the recorder listens, the combination is free and Control+W does nothing.
  manager.suspend();
  // suspend released every grab.
  QVERIFY(fake.grabs.empty());
  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  // Still one call: Control+W is ignored while suspended.
  QCOMPARE(rec.calls.size(), 1);
  // A list stored meanwhile is the one registered on resume.
  global.store().set<Slice::HotKeyActions>({binding(HotAction::tun, kKeyA, {KeyboardModifier::alt})});
  // A list stored during suspension registers nothing yet.
  QVERIFY(fake.grabs.empty());
  // resume registers the latest stored list, A rather than S.
  manager.resume();
  QCOMPARE(fake.grabs.size(), std::size_t(1));
  QCOMPARE(fake.grabs[0].usage, kKeyA);
  QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
  // Control+W works again after resume.
  QCOMPARE(rec.calls.size(), 2);
}

// ---- operating-system proxy ----

void TestShell2::proxySequence() {
  Config config;
  config.networkProps.systemProxy = true;
  config.networkProps.bypassDomain = {"localhost", "*.lan"};
  config.patchClashConfig.mixedPort = 7890;
  GlobalState global(config);
  Store& store = global.store();
  auto log = std::make_shared<QStringList>();
  QTemporaryDir data;
  const QString mark = data.filePath("system_proxy");
  // The mark file is where the Proxy records the setting this program applied; its presence is
  // checked after each start and stop.
  manager::Proxy proxy(std::make_unique<RecordingSetting>(log), nullptr, mark);
  ProxyManager manager(global.selectors().proxyState, proxy);
  // Waits for the proxy's pending work, then processes events so that results delivered back are
  // handled before the log is read.
  auto settle = [&] {
    proxy.waitForDone();
    QCoreApplication::processEvents();
  };
  settle();
  // Start-up with the switch on and the engine stopped: nothing of this program's to clear.
  QCOMPARE(*log, QStringList());
  // The engine starting is what makes the manager apply the proxy, using mixedPort and the bypass
  // list.
  startEngine(store, true);
  settle();
  QCOMPARE(log->last(), QStringLiteral("StartProxy{port:7890,bypassDomain:[localhost,*.lan]}"));
  QVERIFY(QFile::exists(mark));  // what this program set is recorded until it is cleared

  // Edits a copy of the network props, stores it and settles.
  auto network = [&](auto change) {
    auto props = store.config().networkProps;
    change(props);
    store.set<Slice::NetworkSetting>(props);
    settle();
  };
  log->clear();
  // Turning the switch off and then on again gives a stop followed by a fresh start.
  network([](NetworkProps& p) { p.systemProxy = false; });
  network([](NetworkProps& p) { p.systemProxy = true; });
  QCOMPARE(*log, (QStringList{"StopProxy", "StartProxy{port:7890,bypassDomain:[localhost,*.lan]}"}));
  // While no engine answers on the port (its link went down), the desktop proxy is cleared.
  log->clear();
  // Disconnected clears the proxy, connecting adds nothing, and connected starts it again.
  store.set<Slice::CoreStatus>(CoreStatus::disconnected);
  settle();
  store.set<Slice::CoreStatus>(CoreStatus::connecting);
  settle();
  store.set<Slice::CoreStatus>(CoreStatus::connected);
  settle();
  QCOMPARE(*log, (QStringList{"StopProxy", "StartProxy{port:7890,bypassDomain:[localhost,*.lan]}"}));
  // Order matters; an identical list sends nothing; an empty list is sent as empty.
  log->clear();
  // A reversed list starts again with the new order, the same list again sends nothing, and an
  // empty list starts with [].
  network([](NetworkProps& p) { p.bypassDomain = {"*.lan", "localhost"}; });
  network([](NetworkProps& p) { p.bypassDomain = {"*.lan", "localhost"}; });
  network([](NetworkProps& p) { p.bypassDomain = {}; });
  auto patch = store.config().patchClashConfig;
  // A port change while running restarts on 7891; the engine stopping then clears the setting and
  // removes the mark.
  patch.mixedPort = 7891;
  store.set<Slice::PatchClashConfig>(patch);
  settle();
  startEngine(store, false);
  settle();
  QCOMPARE(*log, (QStringList{"StartProxy{port:7890,bypassDomain:[*.lan,localhost]}",
                              "StartProxy{port:7890,bypassDomain:[]}",
                              "StartProxy{port:7891,bypassDomain:[]}", "StopProxy"}));
  QVERIFY(!QFile::exists(mark));
}

// At start-up the desktop's proxy is cleared only when this program set it (a crash left it
// behind) and it still points where this program set it: another instance with a data folder
// of its own, running on, keeps its setting, and so does whoever changed it since.
void TestShell2::proxyStartClearsOnlyOwnSetting_data() {
  QTest::addColumn<int>("recorded");  // the port this program's data folder says it set; 0: none
  QTest::addColumn<int>("desktop");   // the loopback port the desktop's proxy points at; 0: off
  QTest::addColumn<bool>("cleared");
  QTest::newRow("left by this program") << 7890 << 7890 << true;
  QTest::newRow("another instance's, running on") << 0 << 7890 << false;
  QTest::newRow("changed since by someone else") << 7890 << 7891 << false;
  QTest::newRow("off already") << 7890 << 0 << false;
}

void TestShell2::proxyStartClearsOnlyOwnSetting() {
  QFETCH(int, recorded);
  QFETCH(int, desktop);
  QFETCH(bool, cleared);
  Config config;
  config.networkProps.systemProxy = true;
  config.patchClashConfig.mixedPort = 7890;
  auto shared = std::make_shared<std::optional<int>>();
  // A desktop value of 0 leaves the shared value empty, meaning the desktop proxy is off.
  if (desktop) *shared = desktop;
  QTemporaryDir data;
  const QString mark = data.filePath("system_proxy");
  // The mark holds the port and a newline, in the form this program writes it.
  if (recorded) {
    QFile f(mark);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(recorded) + "\n");
  }
  auto log = std::make_shared<QStringList>();
  GlobalState global(config);
  // The shared desktop value lets this setting's localPort report the seeded port, and lets clear
  // reset it.
  manager::Proxy proxy(std::make_unique<RecordingSetting>(log, nullptr, shared), nullptr, mark);
  ProxyManager manager(global.selectors().proxyState, proxy);
  // No engine is started, so only a start-up clear can reach the log.
  proxy.waitForDone();
  QCoreApplication::processEvents();
  QCOMPARE(*log, cleared ? QStringList{"StopProxy"} : QStringList());
  // After a clear the desktop is off; otherwise it keeps the seeded port or stays off.
  QCOMPARE(*shared, cleared ? std::optional<int>() : (desktop ? std::optional<int>(desktop) : std::nullopt));
  // The record goes with the setting it described; a setting of another's is never recorded.
  QVERIFY(!QFile::exists(mark));
}

void TestShell2::proxyOrder() {
  // A clear given while a set is still running reaches the system after it.
  auto log = std::make_shared<QStringList>();
  // Starts true, so the first apply blocks inside the setting.
  auto hold = std::make_shared<std::atomic<bool>>(true);
  manager::Proxy proxy(std::make_unique<RecordingSetting>(log, hold));
  std::optional<bool> started;
  std::optional<bool> stopped;
  // One coroutine per operation; each stores its awaited result in its optional.
  auto run = [](manager::Proxy& p, std::optional<bool>& out, bool start) -> QCoro::Task<void> {
    if (start) {
      auto running = p.startProxy(7890, {});
      out = co_await std::move(running);
    } else {
      auto running = p.stopProxy();
      out = co_await std::move(running);
    }
  };
  // detach runs both without awaiting them; the start is issued first, then the stop.
  detach(run(proxy, started, true), "start");
  detach(run(proxy, stopped, false), "stop");
  // After 50 ms the start is still blocked in apply, and the stop has not overtaken it, so the log
  // is empty.
  QTest::qWait(50);
  QVERIFY(log->isEmpty());
  hold->store(false);
  // Once released, both finish; the log shows the start first, then the stop.
  QTRY_VERIFY(started && stopped);
  QCOMPARE(*log, (QStringList{"StartProxy{port:7890,bypassDomain:[]}", "StopProxy"}));
  QCOMPARE(*started, true);
}

void TestShell2::gsettingsBackend() {
  // Skips the test when no gsettings tool is found.
  if (QStandardPaths::findExecutable("gsettings").isEmpty()) QSKIP("gsettings is not installed");
  QTemporaryDir config;
  QVERIFY(config.isValid());
  // Saves both variables so the guard can put them back.
  const QByteArray backend = qgetenv("GSETTINGS_BACKEND");
  const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
  // The keyfile backend and a temporary XDG_CONFIG_HOME keep every write inside the temporary
  // folder and away from the desktop's real settings; the file is checked below.
  qputenv("GSETTINGS_BACKEND", "keyfile");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  // The guard restores the environment on every exit, including a failed check that returns early.
  auto restore = qScopeGuard([&] {
    qputenv("GSETTINGS_BACKEND", backend);
    if (configHome.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", configHome);
  });
  // Runs "gsettings get", waits up to 5 s, and returns the trimmed output.
  auto get = [](const QString& schema, const QString& key) {
    QProcess p;
    p.start("gsettings", {"get", schema, key});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  platform::GsettingsProxySetting setting;
  // The bypass entries include an apostrophe and a backslash to check how values are quoted.
  QVERIFY(setting.apply(7890, {"localhost", "it's.lan", "back\\slash", "*.corp"}));
  QCOMPARE(get("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
  for (const char* scheme : {"http", "https", "socks"}) {
    const QString schema = QStringLiteral("org.gnome.system.proxy.") + scheme;
    QCOMPARE(get(schema, "host"), QStringLiteral("'127.0.0.1'"));
    QCOMPARE(get(schema, "port"), QStringLiteral("7890"));
  }
  // In GVariant text form, the entry with an apostrophe is double-quoted and the backslash is
  // doubled.
  QCOMPARE(get("org.gnome.system.proxy", "ignore-hosts"),
           QStringLiteral("['localhost', \"it's.lan\", 'back\\\\slash', '*.corp']"));
  QVERIFY(QFile::exists(config.filePath("glib-2.0/settings/keyfile")));
  QCOMPARE(setting.localPort(), std::optional<int>(7890));
  QVERIFY(setting.clear());
  QCOMPARE(get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
  // clear only sets the mode to none; host and port are left as they were.
  QCOMPARE(get("org.gnome.system.proxy.http", "port"), QStringLiteral("7890"));  // only the mode changes
  QCOMPARE(setting.localPort(), std::optional<int>());

  // A tool that is missing, or a refused value, is a failure, not a crash.
  platform::GsettingsProxySetting missing(config.filePath("no-such-gsettings"));
  QVERIFY(!missing.apply(7890, {}));
  QVERIFY(!missing.clear());
  QCOMPARE(missing.localPort(), std::optional<int>());
  // A negative port is refused even by a working tool.
  QVERIFY(!setting.apply(-1, {}));
}

void TestShell2::kioslaverc() {
  QTemporaryDir dir;
  const QString file = dir.filePath("kioslaverc");
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The starting file has unrelated groups before and after the proxy group.
    f.write("[Other]\nKeep=1\n\n[Proxy Settings]\nProxyType=0\nAuthMode=0\n\n[Tail]\nX=y\n");
  }
  platform::KioslavercProxySetting setting(file);
  QVERIFY(setting.apply(7890, {"localhost", "*.lan"}));
  auto read = [&] {
    QFile f(file);
    (void)f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
  };
  // Only the Proxy Settings group changes: ProxyType becomes 1, AuthMode is kept, and proxy keys
  // are added with host and port separated by a space; the other groups and blank lines are
  // unchanged.
  QCOMPARE(read(), QStringLiteral("[Other]\nKeep=1\n\n[Proxy Settings]\nProxyType=1\nAuthMode=0\n"
                                  "httpProxy=http://127.0.0.1 7890\nhttpsProxy=http://127.0.0.1 7890\n"
                                  "socksProxy=socks://127.0.0.1 7890\nNoProxyFor=localhost,*.lan\n"
                                  "ReversedException=false\n\n[Tail]\nX=y\n"));
  QCOMPARE(setting.localPort(), std::optional<int>(7890));
  QVERIFY(setting.clear());
  // clear sets ProxyType back to 0.
  QVERIFY(read().contains("[Proxy Settings]\nProxyType=0\n"));
  QCOMPARE(setting.localPort(), std::optional<int>());
  // A missing file gets the group.
  platform::KioslavercProxySetting fresh(dir.filePath("sub/kioslaverc"));
  QVERIFY(fresh.clear());
  QFile f(dir.filePath("sub/kioslaverc"));
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("[Proxy Settings]\nProxyType=0\n"));
}

// ---- connectivity ----

void TestShell2::connectionKinds_data() {
  QTest::addColumn<InterfaceList>("interfaces");
  QTest::addColumn<QString>("kinds");
  using T = QNetworkInterface;
  // Each entry gives a name, a Qt interface type and three flags; a list with only the loopback
  // entry reports none.
  const InterfaceInfo lo{"lo", T::Loopback, true, true, true};
  const InterfaceInfo eth{"enp3s0", T::Ethernet, true, true, false};
  const InterfaceInfo ethDown{"enp4s0", T::Ethernet, true, false, false};
  const InterfaceInfo wifi{"wlp2s0", T::Wifi, true, true, false};
  const InterfaceInfo wifiUntyped{"wlan0", T::Unknown, true, true, false};
  const InterfaceInfo tun{"tun0", T::Unknown, true, true, false};
  const InterfaceInfo wg{"wg0", T::Unknown, true, true, false};
  const InterfaceInfo ppp{"modem", T::Ppp, true, true, false};
  const InterfaceInfo docker{"docker0", T::Ethernet, false, false, false};
  const InterfaceInfo virt{"virbr0", T::Virtual, true, true, false};
  // An empty result is named "none"; each kind appears once, with ethernet before vpn.
  QTest::newRow("nothing") << QList<InterfaceInfo>{} << "none";
  QTest::newRow("loopback only") << QList{lo} << "none";
  QTest::newRow("ethernet") << QList{lo, eth, ethDown, docker} << "ethernet";
  // wlan0 has type Unknown but counts as wifi by its name; two wifi interfaces still give a single
  // "wifi".
  QTest::newRow("wifi by type or name") << QList{wifi, wifiUntyped} << "wifi";
  QTest::newRow("vpn over ethernet") << QList{eth, tun} << "ethernet,vpn";
  // WireGuard-named and Ppp interfaces both count as vpn only.
  QTest::newRow("wireguard and ppp") << QList{wg, ppp} << "vpn";
  // A Virtual interface is reported as other.
  QTest::newRow("other") << QList{virt} << "other";
}

void TestShell2::connectionKinds() {
  QFETCH(InterfaceList, interfaces);
  QFETCH(QString, kinds);
  QStringList names;
  // The kind names are joined with commas to compare with the column.
  for (ConnectionKind k : velmora::manager::connectionKinds(interfaces)) names << connectionKindName(k);
  QCOMPARE(names.join(','), kinds);
}

void TestShell2::connectivityManager() {
  // Where the system tells of no link changes, the interfaces are read every 5 s.
  VirtualScheduler clock;
  QList<InterfaceInfo> now{{"enp3s0", QNetworkInterface::Ethernet, true, true, false}};
  QList<QList<ConnectionKind>> reports;
  // The third argument is the link-watch factory; returning nullptr means no system news, so the
  // manager polls on the clock.
  ConnectivityManager manager([&](const QList<ConnectionKind>& k) { reports << k; }, [&] { return now; },
                              [](auto) { return nullptr; }, &clock);
  // Two intervals without any change report nothing.
  clock.advance(ConnectivityManager::kPollInterval * 2);
  QVERIFY(reports.isEmpty());  // the starting state is not a change
  now << InterfaceInfo{"tun0", QNetworkInterface::Unknown, true, true, false};
  // One interval after tun0 appears, the new kinds are reported.
  clock.advance(ConnectivityManager::kPollInterval);
  QCOMPARE(reports, (QList<QList<ConnectionKind>>{{ConnectionKind::ethernet, ConnectionKind::vpn}}));
  now.removeLast();
  clock.advance(ConnectivityManager::kPollInterval * 3);
  QCOMPARE(reports.size(), 2);
  // Dropping tun0 is reported once, after a later poll.
  QCOMPARE(reports.last(), QList<ConnectionKind>{ConnectionKind::ethernet});
  // A change the system reports is passed on even when the kinds stay the same.
  manager.check(true);
  // check(true) reported although the kinds did not change.
  QCOMPARE(reports.size(), 3);
}

void TestShell2::connectivityFollowsLinkNews() {
  // Where it does, nothing runs on a timer: the interfaces are read on its news alone.
  VirtualScheduler clock;
  QList<InterfaceInfo> now{{"enp3s0", QNetworkInterface::Ethernet, true, true, false}};
  // Counts interface reads, showing when the manager looks.
  int reads = 0;
  std::function<void()> news;
  QList<QList<ConnectionKind>> reports;
  ConnectivityManager manager([&](const QList<ConnectionKind>& k) { reports << k; },
                              [&] {
                                ++reads;
                                return now;
                              },
                              [&](std::function<void()> onChange) {
                                // Keeps the callback so the test can fire link news by hand;
                                // returning a watch makes the manager rely on news instead of
                                // polling.
                                news = std::move(onChange);
                                return std::make_unique<platform::NetworkLinkWatch>();
                              },
                              &clock);
  QVERIFY(news);
  // No timer is scheduled.
  QCOMPARE(clock.pending(), std::size_t(0));
  // One read happens at construction.
  QCOMPARE(reads, 1);
  now << InterfaceInfo{"wlp2s0", QNetworkInterface::Wifi, true, true, false};
  // Four poll intervals pass without a read, so the new wifi interface is not seen yet.
  clock.advance(ConnectivityManager::kPollInterval * 4);
  QCOMPARE(reads, 1);
  QVERIFY(reports.isEmpty());
  // News triggers a read, and ethernet plus wifi is reported.
  news();
  QCOMPARE(reports, (QList<QList<ConnectionKind>>{{ConnectionKind::ethernet, ConnectionKind::wifi}}));
  // News that changes no kind (an address renewed) is not passed on.
  news();
  // The second news reads again (3 reads) but reports nothing, unlike check(true).
  QCOMPARE(reads, 3);
  QCOMPARE(reports.size(), 1);
}

// ---- notices ----

namespace {
// What the program tells assistive technology: (event, object) in order.
std::vector<std::pair<QAccessible::Event, QObject*>> g_accessibleEvents;
void recordAccessibleEvent(QAccessibleEvent* event) {
  // Stores the type and object of every accessibility update in arrival order.
  g_accessibleEvents.emplace_back(event->type(), event->object());
}

// The nodes under iface that a screen reader reaches: shown ones only.
void shownNodes(QAccessibleInterface* iface, QList<QAccessibleInterface*>& out) {
  // Stops at an invalid or invisible node and skips its whole subtree.
  if (!iface || !iface->isValid() || iface->state().invisible) return;
  out << iface;
  for (int i = 0; i < iface->childCount(); ++i) shownNodes(iface->child(i), out);
}
}  // namespace

// A notice is an alert for a screen reader: in the tree while shown, named by its whole text,
// and announced (alert and name) once as each card shows.
void TestShell2::noticeIsAnAlert() {
  g_accessibleEvents.clear();
  // The handler captures every accessibility update; the previous handler and active flag are
  // restored on exit.
  const auto previous = QAccessible::installUpdateHandler(recordAccessibleEvent);
  const bool wasActive = QAccessible::isActive();
  QAccessible::setActive(true);  // as with a screen reader listening
  const auto restore = qScopeGuard([previous, wasActive] {
    QAccessible::installUpdateHandler(previous);
    QAccessible::setActive(wasActive);
  });
  VirtualScheduler clock;
  // The notice state runs on the virtual clock; the window owns the status manager as its child.
  StatusManagerState state(&clock);
  Store store;
  QWidget window;
  window.resize(900, 500);
  auto* status = new StatusManager(state, store, &window);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Counts the recorded events of one type for one card.
  const auto alerts = [](QObject* card, QAccessible::Event type) {
    return std::count(g_accessibleEvents.begin(), g_accessibleEvents.end(), std::pair(type, card));
  };
  const QStringList texts{QStringLiteral("Export Success"), QStringLiteral("Copy Success")};
  for (const QString& text : texts) {
    state.message(text);
    // The first message shows at once; the next shows only after the first one's display time has
    // passed.
    if (text != texts.first()) clock.advance(StatusManagerState::kDuration);
    // Polls until the card has the text and is visible.
    QTRY_VERIFY(status->card() && status->card()->text() == text && status->card()->isVisible());
    NoticeCard* card = status->card();
    QList<QAccessibleInterface*> nodes;
    // Walks the tree from the window, so a hidden card would not be found.
    shownNodes(QAccessible::queryAccessibleInterface(&window), nodes);
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [card](QAccessibleInterface* n) { return n->object() == card; });
    QVERIFY2(found != nodes.end(), qPrintable(text));
    QCOMPARE((*found)->role(), QAccessible::AlertMessage);
    QCOMPARE((*found)->text(QAccessible::Name), text);
    // Qt passes events on only while a platform bridge listens (not on the offscreen platform).
    if (!QAccessible::isActive()) continue;
    QCOMPARE(alerts(card, QAccessible::Alert), 1);
    QCOMPARE(alerts(card, QAccessible::NameChanged), 1);
    // Hidden and shown again with the window, it is not told twice.
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(alerts(card, QAccessible::Alert), 1);
  }
}

// QTEST_MAIN creates the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestShell2)
#include "tst_shell2_managers.moc"
