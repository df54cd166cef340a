// The desktop shell: placement, the drawing pause, deep links, the XDG files, the window
// events against the real controller, the title bar, and the real program started twice.

#include "../controller/controller_fixture.h"
// (the fixture brings QtTest first)

#include <QAbstractButton>
#include <QDateTime>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWindow>
#include <csignal>
#include <limits>

#include "../common/log_capture.h"
#include "../widgets/widget_test_support.h"
#include "common/render.h"
#include "manager/auto_launch.h"
#include "manager/link_channel.h"
#include "manager/link_manager.h"
#include "manager/main_window.h"
#include "manager/window.h"
#include "manager/window_ext_manager.h"
#include "manager/window_manager.h"
#include "manager/window_placement.h"
#include "platform/instance_lock.h"
#include "platform/url_scheme.h"
#include "theme/theme.h"
#include "widgets/window_header.h"

using namespace velmora;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(velmora::WindowPlacement)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString binaryPath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_BINARY_DIR") + "/" + rel;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Puts a file's modification time in the past, so any rewrite shows.
const QDateTime kPast = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
void age(const QString& path) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadWrite));
  QVERIFY(f.setFileTime(kPast, QFileDevice::FileModificationTime));
}
QDateTime modified(const QString& path) {
  return QFileInfo(path).lastModified();
}

// Lines of the application log with this exact text.
int logged(const LogCapture& log, const QString& text) {
  return int(log.lines().count(QStringLiteral("[APP] ") + text));
}

// XDG folders of a test, restored afterwards.
struct XdgHomes {
  QTemporaryDir dir;
  QByteArray oldData = qgetenv("XDG_DATA_HOME");
  QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  XdgHomes() {
    qputenv("XDG_DATA_HOME", dir.filePath("data home").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config home").toUtf8());
  }
  ~XdgHomes() {
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
  }
  QString data(const QString& rel) const { return dir.filePath("data home/" + rel); }
  QString config(const QString& rel) const { return dir.filePath("config home/" + rel); }
};

// The drawing pause on virtual time.
struct VirtualRender {
  VirtualScheduler scheduler;
  Throttler throttler{&scheduler};
  Debouncer debouncer{&scheduler};
  Render render{&throttler};
};

// A main window with a label as content, shown at its default size.
std::unique_ptr<MainWindow> makeMainWindow() {
  auto w = std::make_unique<MainWindow>();
  auto* label = new QLabel(QStringLiteral("Content"));
  label->setAlignment(Qt::AlignCenter);
  w->setContent(label);
  return w;
}

}  // namespace

class TestShell : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void placement_data();
  void placement();
  void windowSetUp();
  void storedGeometryOutOfRange_data();
  void storedGeometryOutOfRange();
  void drawingPause();
  void endlessAnimationsFollowThePause();
  void links_data();
  void links();
  void linksWaitForTheListener();
  void linkChannel_data();
  void linkChannel();
  void urlSchemeFiles();
  void autostart();
  void windowEvents();
  void closeControl_data();
  void closeControl();
  void sessionEnd();
  void titleBar_data();
  void titleBar();
  void secondStart();
  void lockFailure();
  void x11Window();
};

void TestShell::initTestCase() {
  testing::startWidgetTests();
}

void TestShell::placement_data() {
  QTest::addColumn<std::optional<double>>("left");
  QTest::addColumn<std::optional<double>>("top");
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("height");
  QTest::addColumn<WindowPlacement>("expected");
  using K = WindowPlacement::Kind;
  const auto none = std::optional<double>();
  const auto at = [](double v) { return std::optional<double>(v); };
  QTest::newRow("never saved") << none << none << 0.0 << 0.0 << WindowPlacement{K::centre, {}};
  QTest::newRow("saved size at 0/0") << at(0) << at(0) << 800.0 << 600.0 << WindowPlacement{K::centre, {}};
  QTest::newRow("left 0 only") << at(0) << at(100) << 800.0 << 600.0 << WindowPlacement{K::moveTo, {0, 100}};
  QTest::newRow("second display") << at(2000) << at(100) << 800.0 << 600.0
                                  << WindowPlacement{K::moveTo, {2000, 100}};
  QTest::newRow("only the bottom-right corner shown")
      << at(-500) << at(-300) << 800.0 << 600.0 << WindowPlacement{K::moveTo, {-500, -300}};
  QTest::newRow("neither corner shown")
      << at(5000) << at(5000) << 800.0 << 600.0 << WindowPlacement{K::keep, {}};
  // The second display covers x 1920..3199 from its visible top 30 on.
  QTest::newRow("left and top edges belong")
      << at(1920) << at(30) << 0.0 << 0.0 << WindowPlacement{K::moveTo, {1920, 30}};
  QTest::newRow("right edge does not") << at(3200) << at(40) << 0.0 << 0.0 << WindowPlacement{K::keep, {}};
  QTest::newRow("above the visible area, corner below it")
      << at(1930) << at(10) << 0.0 << 0.0 << WindowPlacement{K::keep, {}};
  QTest::newRow("the stored size finds the corner")
      << at(1930) << at(10) << 100.0 << 100.0 << WindowPlacement{K::moveTo, {1930, 10}};
}

void TestShell::placement() {
  QFETCH(std::optional<double>, left);
  QFETCH(std::optional<double>, top);
  QFETCH(double, width);
  QFETCH(double, height);
  QFETCH(WindowPlacement, expected);
  const std::vector<DisplayArea> displays = {{{0, 0}, {1920, 1080}}, {{1920, 30}, {1280, 1024}}};
  WindowProps props;
  props.left = left;
  props.top = top;
  props.width = width;
  props.height = height;
  const WindowPlacement got = placeWindow(props, displays);
  QCOMPARE(int(got.kind), int(expected.kind));
  QCOMPARE(got.topLeft, expected.topLeft);
}

void TestShell::windowSetUp() {
  VirtualRender r;
  LogCapture log;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  window.init(WindowProps{});
  QCOMPARE(w->size(), QSize(680, 580));
  QCOMPARE(w->minimumSize(), QSize(380, 400));
  QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
  // Never saved: centred on the display (the pointer's, else the primary one).
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QCOMPARE(w->geometry().center(), area.center());
  WindowProps saved;
  saved.width = 500;
  saved.height = 450;
  saved.left = 30;
  saved.top = 40;
  window.init(saved);
  QCOMPARE(w->geometry(), QRect(30, 40, 500, 450));
  w->resize(100, 100);
  QCOMPARE(w->size(), QSize(380, 400));
  QVERIFY(!w->isVisible());  // set up, not shown: the controller decides
  QCOMPARE(window.isVisible(), false);
  QCOMPARE(logged(log, "window visible check: false"), 1);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QCOMPARE(window.isVisible(), true);
  QCOMPARE(logged(log, "window visible check: true"), 1);
  // The system's close control does not close: it asks the application.
  QSignalSpy asked(w.get(), &MainWindow::closeRequested);
  QVERIFY(!w->close());
  QCOMPARE(asked.count(), 1);
  QVERIFY(w->isVisible());
}

// A stored file is outside data: sizes and places no window can take end as the nearest sane
// geometry on the screen (what the window then saves back), never as wrapped integers.
void TestShell::storedGeometryOutOfRange_data() {
  QTest::addColumn<std::optional<double>>("left");
  QTest::addColumn<std::optional<double>>("top");
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("height");
  QTest::addColumn<QSize>("size");  // (-1, -1): the whole available area
  const auto none = std::optional<double>();
  const auto at = [](double v) { return std::optional<double>(v); };
  const double inf = std::numeric_limits<double>::infinity();
  QTest::newRow("huge size") << none << none << 1e12 << 1e12 << QSize(-1, -1);
  QTest::newRow("huge size at a place") << at(30) << at(40) << 1e12 << 500.0 << QSize(-1, 500);
  QTest::newRow("far left, wide enough to reach the screen")
      << at(-1e12) << at(40) << 1e12 + 600 << 450.0 << QSize(-1, 450);
  QTest::newRow("far away") << at(1e15) << at(-1e15) << 500.0 << 450.0 << QSize(500, 450);
  QTest::newRow("infinite") << at(-inf) << at(inf) << inf << 450.0 << QSize(680, 580);
  QTest::newRow("negative size") << at(30) << at(40) << -1e12 << -5.0 << QSize(680, 580);
}

void TestShell::storedGeometryOutOfRange() {
  QFETCH(std::optional<double>, left);
  QFETCH(std::optional<double>, top);
  QFETCH(double, width);
  QFETCH(double, height);
  QFETCH(QSize, size);
  VirtualRender r;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  WindowProps stored;
  stored.left = left;
  stored.top = top;
  stored.width = width;
  stored.height = height;
  window.init(stored);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize expected(size.width() < 0 ? area.width() : size.width(),
                       size.height() < 0 ? area.height() : size.height());
  QCOMPARE(w->size(), expected);
  QVERIFY2(
      area.contains(w->geometry()),
      qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
}

void TestShell::drawingPause() {
  VirtualRender r;
  LogCapture log;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  window.init(WindowProps{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));

  // Hidden: "pause" 5 s later, not before; the window stops updating.
  window.hide();
  r.scheduler.advance(4999ms);
  QCOMPARE(logged(log, "pause"), 0);
  r.scheduler.advance(1ms);
  QCOMPARE(logged(log, "pause"), 1);
  QVERIFY(r.render.isPaused());
  QVERIFY(!w->updatesEnabled());
  // Shown: drawing again at once.
  window.show();
  QCOMPARE(logged(log, "resume"), 1);
  QVERIFY(w->updatesEnabled());

  // Shown again within the 5 s: neither line.
  log.clear();
  window.hide();
  r.scheduler.advance(3000ms);
  window.show();
  r.scheduler.advance(10000ms);
  QCOMPARE(logged(log, "pause") + logged(log, "resume"), 0);

  // Requests within the interval do not add up: one pending pause, one line.
  for (int i = 0; i < 3; ++i) {
    r.render.pause();
    r.scheduler.advance(1000ms);
  }
  QCOMPARE(r.scheduler.pending(), std::size_t(1));
  r.scheduler.advance(10000ms);
  QCOMPARE(logged(log, "pause"), 1);

  // active(): drawn now, paused again 5 s later.
  log.clear();
  r.render.active();
  QCOMPARE(logged(log, "resume"), 1);
  r.scheduler.advance(5000ms);
  QCOMPARE(logged(log, "pause"), 1);
  r.render.resume();
}

void TestShell::endlessAnimationsFollowThePause() {
  VirtualRender r;
  QVariantAnimation spinning;
  spinning.setStartValue(0.0);
  spinning.setEndValue(1.0);
  spinning.setDuration(1000);
  spinning.setLoopCount(-1);
  QVariantAnimation stopped;  // paused by its owner: a resume must not restart it
  stopped.setDuration(1000);
  stopped.setLoopCount(-1);
  spinning.start();
  stopped.start();
  stopped.pause();
  r.render.follow(&spinning);
  r.render.follow(&stopped);
  r.render.pause();
  r.scheduler.advance(5000ms);
  QCOMPARE(spinning.state(), QAbstractAnimation::Paused);
  r.render.resume();
  QCOMPARE(spinning.state(), QAbstractAnimation::Running);
  QCOMPARE(stopped.state(), QAbstractAnimation::Paused);
  // One started while paused waits for the resume.
  QVariantAnimation later;
  later.setDuration(1000);
  later.setLoopCount(-1);
  r.render.follow(&later);
  r.render.pause();
  r.scheduler.advance(5000ms);
  later.start();
  QCOMPARE(later.state(), QAbstractAnimation::Paused);
  r.render.resume();
  QCOMPARE(later.state(), QAbstractAnimation::Running);
}

void TestShell::links_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<std::optional<QString>>("url");
  const QString sub = QStringLiteral("http://127.0.0.1:8080/sub?token=a&b=c d");
  QTest::newRow("clash, encoded address")
      << "clash://install-config?url=http%3A%2F%2F127.0.0.1%3A8080%2Fsub%3Ftoken%3Da%26b%3Dc%20d"
      << std::optional<QString>(sub);
  QTest::newRow("clashmeta, encoded address")
      << "clashmeta://install-config?url=http%3A%2F%2F127.0.0.1%3A8080%2Fsub%3Ftoken%3Da%26b%3Dc%20d"
      << std::optional<QString>(sub);
  QTest::newRow("no query") << "clashmeta://install-config" << std::optional<QString>();
  QTest::newRow("another host") << "clash://other?url=http%3A%2F%2F127.0.0.1" << std::optional<QString>();
  QTest::newRow("other parameter") << "clash://install-config?name=x" << std::optional<QString>();
  QTest::newRow("empty address") << "clash://install-config?url=" << std::optional<QString>(QString());
}

void TestShell::links() {
  QFETCH(QString, link);
  QFETCH(std::optional<QString>, url);
  LogCapture log;
  LinkManager links;
  QStringList got;
  links.initAppLinksListen([&](const QString& u) { got << u; });
  links.deliver(link);
  // Logged without the address it carries (a token often rides in its query).
  QCOMPARE(logged(log, "onAppLink: " + link.section('?', 0, 0)), 1);
  QVERIFY(log.lines().filter("token").isEmpty());
  QVERIFY(log.lines().filter("127.0.0.1").isEmpty());
  QCOMPARE(got, url ? QStringList{*url} : QStringList{});
}

void TestShell::linksWaitForTheListener() {
  LogCapture log;
  LinkManager links;
  const QString a = "clash://install-config?url=http%3A%2F%2F127.0.0.1%2Fa";
  const QString b = "clashmeta://install-config?url=http%3A%2F%2F127.0.0.1%2Fb";
  // A cold start by a link: it waits for the application core.
  links.deliver(a);
  links.deliver(b);
  QCOMPARE(links.waiting(), 2);
  QVERIFY(log.lines().filter("onAppLink").isEmpty());
  QStringList first;
  links.initAppLinksListen([&](const QString& u) { first << u; });
  QCOMPARE(logged(log, "initAppLinksListen"), 1);
  QCOMPARE(first, (QStringList{"http://127.0.0.1/a", "http://127.0.0.1/b"}));
  QCOMPARE(links.waiting(), 0);
  // Listening again replaces the listener: one call per link, not two.
  QStringList second;
  links.initAppLinksListen([&](const QString& u) { second << u; });
  links.deliver(a);
  QCOMPARE(first.size(), 2);
  QCOMPARE(second, QStringList{"http://127.0.0.1/a"});
  // Stopped: links wait again.
  links.destroy();
  links.deliver(b);
  QCOMPARE(second.size(), 1);
  QCOMPARE(links.waiting(), 1);
}

void TestShell::linkChannel_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<QStringList>("expected");
  const QByteArray a = "clash://install-config?url=http%3A%2F%2F127.0.0.1%2Fa";
  const QByteArray b = "clashmeta://install-config?url=http%3A%2F%2F127.0.0.1%2Fb";
  QTest::newRow("two links") << a + "\n" + b + "\n" << QStringList{a, b};
  QTest::newRow("other schemes dropped") << "file:///etc/passwd\nhttp://127.0.0.1/\n" + a + "\n"
                                         << QStringList{a};
  QTest::newRow("a cut-off line is dropped") << a + "\n" + b << QStringList{a};
  QTest::newRow("too large: all dropped") << a + "\n" + QByteArray(kMaxLinkMessage, 'x') + "\n"
                                          << QStringList{};
}

void TestShell::linkChannel() {
  QFETCH(QByteArray, message);
  QFETCH(QStringList, expected);
  QTemporaryDir dir;
  const QString name = linkChannelName(dir.filePath("Velmora.lock"));
  LinkChannelServer server;
  QCOMPARE(server.listen(name), QString());
  QStringList got;
  connect(&server, &LinkChannelServer::linkReceived, this, [&](const QString& l) { got << l; });
  QLocalSocket client;
  client.connectToServer(name);
  QVERIFY(client.waitForConnected(30000));
  client.write(message);
  QVERIFY(QTest::qWaitFor([&] { return client.bytesToWrite() == 0; }, 30000));
  client.disconnectFromServer();
  QTest::qWait(200);  // what is not expected has had its chance to arrive
  QTRY_COMPARE(got, expected);

  // The second start's side: only the two schemes are sent.
  if (expected.isEmpty()) return;
  got.clear();
  QVERIFY(forwardLinks(name, {"--flag", "https://127.0.0.1/x", expected.first()}));
  QTRY_COMPARE(got, QStringList{expected.first()});
  QVERIFY(!forwardLinks(dir.filePath("nobody-listens"), {expected.first()}, 300ms));
}

void TestShell::urlSchemeFiles() {
  XdgHomes xdg;
  const QString entry = xdg.data("applications/velmora-url-handler.desktop");
  const QString list = xdg.config("mimeapps.list");
  const QByteArray before =
      "[Default Applications]\n"
      "text/html=browser.desktop\n"
      "x-scheme-handler/clashmeta=other.desktop;\n"
      "\n"
      "[Added Associations]\n"
      "image/png=viewer.desktop;\n";
  writeAll(list, before);
  const std::string exe = "/opt/My Apps/Velmora \"beta\" $HOME/Velmora";
  QCOMPARE(platform::registerUrlScheme("clash", exe), std::string());
  QCOMPARE(platform::registerUrlScheme("clashmeta", exe), std::string());
  QCOMPARE(readAll(entry), QByteArray("[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Velmora\n"
                                      "Exec=\"/opt/My Apps/Velmora \\\\\"beta\\\\\" \\\\$HOME/Velmora\" %u\n"
                                      "Terminal=false\n"
                                      "NoDisplay=true\n"
                                      "MimeType=x-scheme-handler/clash;x-scheme-handler/clashmeta;\n"));
  // Only the two scheme lines of the shared file changed.
  QCOMPARE(readAll(list), QByteArray("[Default Applications]\n"
                                     "text/html=browser.desktop\n"
                                     "x-scheme-handler/clashmeta=velmora-url-handler.desktop;\n"
                                     "x-scheme-handler/clash=velmora-url-handler.desktop;\n"
                                     "\n"
                                     "[Added Associations]\n"
                                     "image/png=viewer.desktop;\n"));
  // The next start writes nothing that would not change.
  age(entry);
  age(list);
  QCOMPARE(platform::registerUrlScheme("clash", exe), std::string());
  QCOMPARE(platform::registerUrlScheme("clashmeta", exe), std::string());
  QCOMPARE(modified(entry), kPast);
  QCOMPARE(modified(list), kPast);
  // A moved program: the entry follows it; the shared file stays.
  QCOMPARE(platform::registerUrlScheme("clash", "/usr/local/bin/Velmora"), std::string());
  QVERIFY(readAll(entry).contains("Exec=\"/usr/local/bin/Velmora\" %u\n"));
  QVERIFY(readAll(entry).contains("MimeType=x-scheme-handler/clash;x-scheme-handler/clashmeta;\n"));
  QCOMPARE(modified(list), kPast);
  // No mimeapps.list yet: created with the group.
  QFile::remove(list);
  QCOMPARE(platform::registerUrlScheme("clash", exe), std::string());
  QCOMPARE(readAll(list),
           QByteArray("[Default Applications]\nx-scheme-handler/clash=velmora-url-handler.desktop;\n"));
}

void TestShell::autostart() {
  XdgHomes xdg;
  const QString file = xdg.config("autostart/Velmora.desktop");
  AutoLaunch launch(QStringLiteral("Velmora"), QStringLiteral("/opt/My Apps/Velmora \"beta\""));
  // Off and nothing registered: nothing is written at all.
  QVERIFY(!launch.isEnable());
  launch.updateStatus(false);
  QVERIFY(!QFileInfo::exists(xdg.config("autostart")));
  // On: the entry.
  launch.updateStatus(true);
  QCOMPARE(readAll(file), QByteArray("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Velmora\n"
                                     "Exec=\"/opt/My Apps/Velmora \\\\\"beta\\\\\"\"\n"
                                     "Terminal=false\n"
                                     "X-GNOME-Autostart-enabled=true\n"));
  QVERIFY(launch.isEnable());
  // On again with the same entry: not rewritten.
  age(file);
  launch.updateStatus(true);
  QCOMPARE(modified(file), kPast);
  // Switched off by the user in the desktop's settings: not enabled, so it is written again.
  for (const QByteArray& off : {QByteArray("X-GNOME-Autostart-enabled=false"), QByteArray("Hidden=true")}) {
    writeAll(file, readAll(file).replace("X-GNOME-Autostart-enabled=true", off));
    QVERIFY(!launch.isEnable());
    launch.updateStatus(true);
    QVERIFY(launch.isEnable());
    QVERIFY(readAll(file).contains("X-GNOME-Autostart-enabled=true"));
  }
  // The program moved: the old entry does not count and is replaced.
  AutoLaunch moved(QStringLiteral("Velmora"), QStringLiteral("/usr/local/bin/Velmora"));
  QVERIFY(!moved.isEnable());
  moved.updateStatus(true);
  QVERIFY(moved.isEnable());
  QVERIFY(!launch.isEnable());
  // Off: removed.
  moved.updateStatus(false);
  QVERIFY(!QFileInfo::exists(file));
}

void TestShell::windowEvents() {
  VirtualRender r;
  LogCapture log;
  ctltest::Fixture f;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  window.init(WindowProps{});
  QList<bool> autoLaunch;
  WindowExtManager ext;
  WindowManager manager(
      w.get(), {f.store(), *f.controller, r.render, [&](bool on) { autoLaunch << on; }, &r.debouncer, &ext});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));

  w->move(120, 90);
  QTRY_COMPARE(f.store().config().windowProps.left, std::optional<double>(120));
  QCOMPARE(f.store().config().windowProps.top, std::optional<double>(90));
  w->resize(700, 520);
  QTRY_COMPARE(f.store().config().windowProps.width, 700.0);
  QCOMPARE(f.store().config().windowProps.height, 520.0);
  QCOMPARE(f.store().config().windowProps.left, std::optional<double>(120));

  // Minimised: a save is scheduled, "minimize" logged, drawing pauses 5 s later.
  w->showMinimized();
  QTRY_COMPARE(logged(log, "minimize"), 1);
  QVERIFY(f.debouncer.isPending(FunctionTag::savePreferences));
  QVERIFY(r.throttler.isBlocking(FunctionTag::renderPause));
  r.scheduler.advance(5000ms);
  QVERIFY(r.render.isPaused());
  // Restored: drawing again at once.
  w->showNormal();
  QTRY_COMPARE(logged(log, "restore"), 1);
  QVERIFY(!r.render.isPaused());
  // Focus resumes too; so does any input while paused.
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  const int focused = logged(log, "focus");
  r.render.pause();
  r.scheduler.advance(5000ms);
  w->activateWindow();
  QTRY_COMPARE(logged(log, "focus"), focused + 1);
  QVERIFY(!r.render.isPaused());
  r.render.pause();
  r.scheduler.advance(5000ms);
  QVERIFY(r.render.isPaused());
  QTest::keyClick(w->content(), Qt::Key_A);
  QVERIFY(!r.render.isPaused());

  // Launch at login follows the setting's last change, 600 ms after it.
  const auto setAutoLaunch = [&](bool on) {
    f.store().update<Slice::AppSetting>([on](AppSettingProps s) {
      s.autoLaunch = on;
      return s;
    });
  };
  setAutoLaunch(true);
  r.scheduler.advance(100ms);
  setAutoLaunch(false);
  r.scheduler.advance(100ms);
  setAutoLaunch(true);
  r.scheduler.advance(599ms);
  QVERIFY(autoLaunch.isEmpty());
  r.scheduler.advance(1ms);
  QCOMPARE(autoLaunch, QList<bool>{true});
  f.debouncer.cancel(FunctionTag::savePreferences);
}

void TestShell::closeControl_data() {
  QTest::addColumn<bool>("minimizeOnExit");
  QTest::addColumn<bool>("backBlock");
  QTest::addColumn<bool>("hidden");
  QTest::addColumn<bool>("exited");
  QTest::newRow("minimise on exit: hidden") << true << false << true << false;
  QTest::newRow("plain: the exit sequence") << false << false << false << true;
  QTest::newRow("a dialog blocks: nothing") << false << true << false << false;
}

void TestShell::closeControl() {
  QFETCH(bool, minimizeOnExit);
  QFETCH(bool, backBlock);
  QFETCH(bool, hidden);
  QFETCH(bool, exited);
  VirtualRender r;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  int exits = 0;
  ctltest::Options o;
  o.config.appSetting.minimizeOnExit = minimizeOnExit;
  o.adjust = [&](controller::ControllerDeps& d) {
    d.desktop.hideWindow = [&] { window.hide(); };
    d.desktop.exitProcess = [&] { ++exits; };
    d.desktop.armForcedExit = [] {};
  };
  ctltest::Fixture f(o);
  f.store().set<Slice::BackBlock>(backBlock);
  WindowExtManager ext;
  WindowManager manager(w.get(), {f.store(), *f.controller, r.render, nullptr, &r.debouncer, &ext});
  connect(w.get(), &MainWindow::closeRequested, &manager, &WindowManager::onWindowClose);
  window.init(WindowProps{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  // The title bar's close button and the system's close control take the same way.
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      w->header()->closeButton()->click();
    } else {
      window.show();
      w->close();
    }
    QTest::qWait(300);
    QTRY_COMPARE(!w->isVisible(), hidden);
    QTRY_COMPARE(exits > 0, exited);
  }
}

void TestShell::sessionEnd() {
  VirtualRender r;
  auto w = makeMainWindow();
  int exits = 0;
  ctltest::Options o;
  o.config.appSetting.minimizeOnExit = true;  // the session's end exits all the same
  o.adjust = [&](controller::ControllerDeps& d) {
    d.desktop.exitProcess = [&] { ++exits; };
    d.desktop.armForcedExit = [] {};
  };
  ctltest::Fixture f(o);
  WindowExtManager ext;
  WindowManager manager(w.get(), {f.store(), *f.controller, r.render, nullptr, &r.debouncer, &ext});
  // Other names do nothing; a listener removed during a round is not called.
  struct Recorder : WindowExtListener {
    int calls = 0;
    WindowExtManager* ext = nullptr;
    WindowExtListener* removes = nullptr;
    void onShouldTerminate() override {
      ++calls;
      if (removes) ext->removeListener(removes);
    }
  } first, second;
  first.ext = &ext;
  first.removes = &second;
  ext.addListener(&first);
  ext.addListener(&second);
  ext.dispatch("somethingElse");
  ext.dispatch("taskbarCreated");
  QCOMPARE(first.calls + second.calls, 0);
  ext.removeListener(&first);
  ext.removeListener(&second);
  ext.addListener(&first);
  ext.addListener(&second);
  // A real SIGTERM reaches the listeners through the event loop.
  ext.watchSystem();
  std::raise(SIGTERM);
  QTRY_COMPARE(first.calls, 1);
  QCOMPARE(second.calls, 0);
  QTRY_COMPARE(exits, 1);
  ext.removeListener(&first);
}

void TestShell::titleBar_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("light") << false;
  QTest::newRow("dark") << true;
}

void TestShell::titleBar() {
  QFETCH(bool, dark);
  testing::useTheme(dark);
  const QString suffix = dark ? "_dark" : "_light";
  VirtualRender r;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  window.init(WindowProps{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  ui::WindowHeader* header = w->header();
  QCOMPARE(header->height(), 40);
  QCOMPARE(header->width(), w->width());
  // Buttons at the right end in this order, each named, focusable by keyboard.
  QList<QAbstractButton*> buttons = {header->pinButton(), header->minimizeButton(), header->maximizeButton(),
                                     header->closeButton()};
  QStringList names;
  int lastX = -1;
  for (QAbstractButton* b : buttons) {
    names << b->accessibleName();
    QVERIFY(b->x() > lastX);
    lastX = b->x();
    QVERIFY(b->focusPolicy() & Qt::TabFocus);
  }
  QCOMPARE(names, (QStringList{"Pin", "Minimize", "Maximize", "Close"}));
  QCOMPARE(header->closeButton()->geometry().right(), w->width() - 1);
  // The bar's tint: the secondary colour at alpha 38 over the window's surface.
  const theme::ColorScheme s = theme::colorScheme(header);
  const QColor tint = testing::pixelAt(w.get(), QPoint(10, 20));
  const auto mix = [&](int over, int under) { return (over * 38 + under * (255 - 38)) / 255; };
  QVERIFY(std::abs(tint.red() - mix(s.secondary.red(), s.surface.red())) <= 2);
  QVERIFY(std::abs(tint.blue() - mix(s.secondary.blue(), s.surface.blue())) <= 2);
  QCOMPARE(header->pinIcon(), QString("push_pin_outlined"));
  QCOMPARE(header->maximizeIcon(), QString("crop_square"));
  testing::saveScreenshot(w.get(), "shell_window_normal" + suffix);

  // Pinned: on top, the filled pin; twice: back to normal stacking.
  header->pinButton()->click();
  QVERIFY(header->isPinned());
  QVERIFY(w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(w->isVisible());
  QCOMPARE(header->pinIcon(), QString("push_pin"));
  header->pinButton()->clearFocus();
  header->pinButton()->setFocus(Qt::TabFocusReason);
  testing::settle();
  testing::saveScreenshot(w.get(), "shell_window_pinned" + suffix);
  header->pinButton()->click();
  QVERIFY(!header->isPinned());
  QVERIFY(!w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  QCOMPARE(header->pinIcon(), QString("push_pin_outlined"));

  // A double click on the free area maximises: the window fills the screen's work area, the
  // icon turns to filter_none; again: the geometry it had.
  const QRect normal = w->geometry();
  QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, 20));
  QTRY_COMPARE(w->geometry(), w->screen()->availableGeometry());
  QVERIFY(header->isMaximized());
  QCOMPARE(header->maximizeIcon(), QString("filter_none"));
  QCOMPARE(header->maximizeButton()->accessibleName(), QString("Restore"));
  testing::settle();
  testing::saveScreenshot(w.get(), "shell_window_maximised" + suffix);
  QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, 20));
  QTRY_COMPARE(w->geometry(), normal);
  QVERIFY(!header->isMaximized());
  QCOMPARE(header->maximizeIcon(), QString("crop_square"));
  testing::useTheme(false);
}

namespace {

// The files of a folder tree with their sizes and modification times.
QStringList snapshot(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo i = it.fileInfo();
    out << i.filePath() + " " + QString::number(i.size()) + " " +
               QString::number(i.lastModified().toMSecsSinceEpoch());
  }
  out.sort();
  return out;
}

QProcessEnvironment programEnvironment(const QString& home, const QString& xdg) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORA_DATA_DIR", home);
  env.insert("XDG_DATA_HOME", xdg + "/data");
  env.insert("XDG_CONFIG_HOME", xdg + "/config");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("VELMORA_SAMPLE_PROFILE");
  return env;
}

}  // namespace

void TestShell::secondStart() {
  QTemporaryDir home;
  QTemporaryDir xdg;
  QProcess first;
  first.setProcessEnvironment(programEnvironment(home.path(), xdg.path()));
  first.setProcessChannelMode(QProcess::SeparateChannels);
  first.start(binaryPath("bin/Velmora"), {});
  QVERIFY(first.waitForStarted());
  QByteArray firstOut;
  const auto readFirst = [&] {
    firstOut += first.readAllStandardError();
    return firstOut;
  };
  QVERIFY2(QTest::qWaitFor([&] { return readFirst().contains("[APP] initAppLinksListen"); }, 60000),
           firstOut);
  // The first start registered the schemes.
  QVERIFY(readAll(xdg.filePath("data/applications/velmora-url-handler.desktop"))
              .contains(QFileInfo(binaryPath("bin/Velmora")).absoluteFilePath().toUtf8()));
  QTest::qWait(4000);  // past the first start's own debounced save
  const QStringList before = snapshot(home.path()) + snapshot(xdg.path());

  const QString link = "clash://install-config?url=http%3A%2F%2F127.0.0.1%3A9%2Fsub.yaml";
  QProcess second;
  second.setProcessEnvironment(programEnvironment(home.path(), xdg.path()));
  second.start(binaryPath("bin/Velmora"), {link});
  QVERIFY(second.waitForFinished(20000));
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);
  // The second start wrote nothing, registered nothing, said nothing.
  QCOMPARE(snapshot(home.path()) + snapshot(xdg.path()), before);
  QCOMPARE(second.readAllStandardError(), QByteArray());
  // Its link reached the first, which asks whether to add the profile.
  QVERIFY2(QTest::qWaitFor(
               [&] { return readFirst().contains(("[APP] onAppLink: " + link.section('?', 0, 0)).toUtf8()); },
               10000),
           firstOut);

  // Killed outright, the first leaves no lock behind.
  first.kill();
  QVERIFY(first.waitForFinished(10000));
  const auto lock =
      platform::acquireInstanceLock(QFile::encodeName(home.filePath("Velmora.lock")).toStdString());
  QCOMPARE(int(lock.state), int(platform::InstanceLockState::acquired));
}

void TestShell::lockFailure() {
  // A lock file that cannot be opened (here a folder in its place) is a failure, not a second
  // instance: the program says why and ends with 1.
  QTemporaryDir home;
  QTemporaryDir xdg;
  QVERIFY(QDir(home.path()).mkdir("Velmora.lock"));
  QProcess run;
  run.setProcessEnvironment(programEnvironment(home.path(), xdg.path()));
  run.start(binaryPath("bin/Velmora"), {"clash://install-config?url=x"});
  QVERIFY(run.waitForFinished(20000));
  QCOMPARE(run.exitCode(), 1);
  QVERIFY(run.readAllStandardError().contains("cannot take the single-instance lock"));
  QCOMPARE(QDir(xdg.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

namespace {

// How long the window manager may take on a loaded machine.
constexpr int kWmWait = 20000;

// A property of a window as xprop prints it.
QString windowProperty(WId id, const QString& name) {
  QProcess xprop;
  xprop.start("xprop", {"-id", QString::number(id), name});
  xprop.waitForFinished(30000);
  return QString::fromUtf8(xprop.readAllStandardOutput());
}

// The window manager's state flags of a window, e.g. "_NET_WM_STATE_ABOVE".
QString netWmState(WId id) {
  return windowProperty(id, "_NET_WM_STATE");
}

void xdotool(const QStringList& args) {
  QProcess p;
  p.start("xdotool", args);
  QVERIFY(p.waitForFinished(30000));
  QCOMPARE(p.exitCode(), 0);
}

}  // namespace

void TestShell::x11Window() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs a real X server (tst_shell_x11)");
  VirtualRender r;
  LogCapture log;
  auto w = makeMainWindow();
  Window window(w.get(), r.render);
  int exits = 0;
  ctltest::Options o;
  o.adjust = [&](controller::ControllerDeps& d) {
    d.desktop.hideWindow = [&] { window.hide(); };
    d.desktop.exitProcess = [&] { ++exits; };
    d.desktop.armForcedExit = [] {};
  };
  ctltest::Fixture f(o);
  WindowExtManager ext;
  WindowManager manager(w.get(), {f.store(), *f.controller, r.render, nullptr, &r.debouncer, &ext});
  connect(w.get(), &MainWindow::closeRequested, &manager, &WindowManager::onWindowClose);
  window.init(WindowProps{});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  QVERIFY(QTest::qWaitForWindowActive(w.get()));
  // Managed by the window manager before anything is asked of it.
  QTRY_VERIFY_WITH_TIMEOUT(windowProperty(w->winId(), "WM_STATE").contains("Normal"), kWmWait);
  ui::WindowHeader* header = w->header();

  // Pin: the window manager keeps it above; twice: normal again.
  header->pinButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(netWmState(w->winId()).contains("_NET_WM_STATE_ABOVE"), kWmWait);
  QVERIFY(w->isVisible());
  header->pinButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(!netWmState(w->winId()).contains("_NET_WM_STATE_ABOVE"), kWmWait);
  QCOMPARE(header->pinIcon(), QString("push_pin_outlined"));

  // Maximise by a double click on the bar: the window fills the screen's work area without
  // asking the window manager (no maximised state there); the stored size stays the normal one.
  const QRect area = w->screen()->availableGeometry();
  const WindowProps stored = f.store().config().windowProps;
  QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, 20));
  QTRY_VERIFY_WITH_TIMEOUT(w->geometry() == area, kWmWait);
  QVERIFY(header->isMaximized());
  QCOMPARE(header->maximizeIcon(), QString("filter_none"));
  testing::settle();
  QCOMPARE(f.store().config().windowProps, stored);
  QVERIFY(!netWmState(w->winId()).contains("MAXIMIZED"));
  testing::saveScreenshot(w.get(), "shell_x11_maximised");
  // Dragged by its bar with the real pointer: back to its normal size under the pointer (half
  // across the bar, 20 px down), and moved on with the drag.
  const QPoint grab(area.left() + area.width() / 2, area.top() + 20);
  xdotool({"mousemove", QString::number(grab.x()), QString::number(grab.y())});
  QTest::qWait(200);
  xdotool({"mousedown", "1"});
  QTest::qWait(300);
  for (int step = 1; step <= 4; ++step) {
    xdotool({"mousemove", QString::number(grab.x() + 20 * step), QString::number(grab.y() + 20 * step)});
    QTest::qWait(150);
  }
  xdotool({"mouseup", "1"});
  const QPoint dropped = grab + QPoint(80, 80);
  QTRY_VERIFY_WITH_TIMEOUT(!header->isMaximized() && w->width() == 680, kWmWait);
  QTRY_COMPARE_WITH_TIMEOUT(w->pos(), dropped - QPoint(340, 20), kWmWait);
  QCOMPARE(header->maximizeIcon(), QString("crop_square"));

  // Minimise: iconified by the window manager; "minimize" logged; shown again: "restore".
  header->minimizeButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(netWmState(w->winId()).contains("_NET_WM_STATE_HIDDEN"), kWmWait);
  QTRY_COMPARE_WITH_TIMEOUT(logged(log, "minimize"), 1, kWmWait);
  window.show();
  QTRY_COMPARE_WITH_TIMEOUT(logged(log, "restore"), 1, kWmWait);
  QTRY_VERIFY_WITH_TIMEOUT(!netWmState(w->winId()).contains("_NET_WM_STATE_HIDDEN"), kWmWait);
  QVERIFY(QTest::qWaitForWindowActive(w.get()));

  // Resize by the bottom-right grip with the real pointer: the window manager follows it, and
  // the new size is stored.
  QTest::qWait(300);
  const QRect g = w->geometry();
  const QPoint corner = g.bottomRight() - QPoint(2, 2);
  xdotool({"mousemove", QString::number(corner.x()), QString::number(corner.y())});
  QTest::qWait(200);
  xdotool({"mousedown", "1"});
  QTest::qWait(600);  // the press reaches the grip, which hands the drag to the window manager
  for (int step = 1; step <= 5; ++step) {
    xdotool({"mousemove", QString::number(corner.x() + 20 * step), QString::number(corner.y() + 16 * step)});
    QTest::qWait(150);
  }
  xdotool({"mouseup", "1"});
  QTRY_VERIFY2_WITH_TIMEOUT(w->width() >= g.width() + 80 && w->height() >= g.height() + 60,
                            qPrintable(QString("%1x%2").arg(w->width()).arg(w->height())), kWmWait);
  QTRY_COMPARE(f.store().config().windowProps.width, double(w->width()));
  testing::saveScreenshot(w.get(), "shell_x11_resized");

  // Close with minimise-on-exit on: hidden to the tray; off: the exit sequence.
  f.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.minimizeOnExit = true;
    return s;
  });
  header->closeButton()->click();
  QTRY_VERIFY(!w->isVisible());
  QCOMPARE(exits, 0);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  f.store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.minimizeOnExit = false;
    return s;
  });
  header->closeButton()->click();
  QTRY_COMPARE(exits, 1);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
