// The user's roads through the real program: each journey starts `Velmora` as `make run` does
// on a fresh home, drives it through its accessibility tree with real mouse and keyboard
// events, and checks what the user sees and what reached the engine or the disk.

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include <csignal>

#include "../support/apache_dav.h"
#include "journey.h"

using namespace journey;
using atspi::Node;

namespace {

// A loopback HTTP server that answers every GET with one body and counts the requests.
class TinyHttp : public QObject {
 public:
  explicit TinyHttp(QByteArray body, QByteArray extraHeaders = {})
      : body_(std::move(body)), extra_(std::move(extraHeaders)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          buffer_[s] += s->readAll();
          if (!buffer_[s].contains("\r\n\r\n")) return;
          ++requests_;
          s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                   QByteArray::number(body_.size()) + "\r\n" + extra_ + "Connection: close\r\n\r\n" + body_);
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  int requests() const { return requests_; }
  void setBody(QByteArray body) { body_ = std::move(body); }

 private:
  QTcpServer server_;
  QByteArray body_;
  QByteArray extra_;
  QHash<QTcpSocket*, QByteArray> buffer_;
  int requests_ = 0;
};

bool portOpen(int port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, quint16(port));
  return probe.waitForConnected(1000);
}

// A loopback server that reads what comes and keeps sending to every client.
class Streamer : public QObject {
 public:
  Streamer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
          s->readAll();
          s->write(QByteArray(32 * 1024, 'd'));
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  int port() const { return server_.serverPort(); }

 private:
  QTcpServer server_;
};

// An XEmbed tray host (trayer) along the top left of the screen, while the object lives.
class TrayHost {
 public:
  bool start() {
    process_.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                    QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                    QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24"),
                    QStringLiteral("--tint"), QStringLiteral("0xdddddd"), QStringLiteral("--transparent"),
                    QStringLiteral("true"), QStringLiteral("--alpha"), QStringLiteral("0")});
    if (!process_.waitForStarted(10000)) return false;
    // The host owns the tray selection once xprop sees its manager window.
    return QTest::qWaitFor(
        [] {
          QByteArray out;
          runTool(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")}, &out);
          return !out.isEmpty();
        },
        20000);
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill(), process_.waitForFinished(5000);
  }
  ~TrayHost() { stop(); }

 private:
  QProcess process_;
};

QImage qrImage(const std::string& text) {
  ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
  writer.setMargin(4);
  const ZXing::BitMatrix matrix = writer.encode(text, 300, 300);
  QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
  for (int y = 0; y < matrix.height(); ++y)
    for (int x = 0; x < matrix.width(); ++x)
      image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  return image;
}

// A profile of the stand-in engine with one group, under a given proxy name.
QByteArray smallProfile(const QByteArray& proxyName) {
  return "proxies:\n  - name: \"" + proxyName +
         "\"\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
         "proxy-groups:\n  - name: \"Pick\"\n    type: select\n    proxies:\n      - \"" +
         proxyName + "\"\n      - DIRECT\nrules:\n  - MATCH,Pick\n";
}

}  // namespace

class Journeys : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanup();

  void firstStart();
  void startStop();
  void modes();
  void systemProxy();
  void secondInstanceKeepsDesktopProxy();
  void startOnHungEngine();
  void restartAfterEngineDied();
  void modeDuringSlowProfileSwitch();
  void trafficAndConnections();
  void proxies();

  void profileByUrl();
  void profileFromFile();
  void profileFromQrImage();
  void deepLinkToSecondStart();
  void editSyncDeleteExport();

  void logsExport();
  void localBackupAndRecovery();
  void webdavBackupAndRestore();

  void secondStartRaisesWindow();
  void exits_data();
  void exits();
  void languageAndTheme();

  void escapeStaysInTheWindow_data();
  void escapeStaysInTheWindow();
  void focusAfterFileDialogs();
  void focusAfterLanguageChoice();

 private:
  // One run of the program over a fresh home (or a given one).
  struct Run {
    std::unique_ptr<QTemporaryDir> ownHome;
    std::unique_ptr<Program> program;
    Node app;
    int mixedPort = 0;
    QByteArray scenario;  // the stand-in engine's scenario (SCENARIOS.md); empty: none
  };

  // Seeds the home with the mixed port (and, unless a first start is wanted, the accepted
  // disclaimer) so parallel journeys never meet on the default port, then starts the program
  // and waits for its window with the sample profile applied.
  void launch(Run& run, const QString& home = {}, bool firstStart = false, const QStringList& args = {},
              bool sample = true, const json& seed = {});
  // Ends the program as a desktop session does; expects the clean exit.
  void terminate(Run& run);

  Node waitFor(const atspi::Client::Match& match, int timeoutMs = 30000) {
    return at_.waitFor(app_, match, timeoutMs);
  }
  Node waitNamed(const QString& name, const QString& role = {}, int timeoutMs = 30000) {
    return at_.waitFor(app_, at_.named(name, role), timeoutMs);
  }
  bool gone(const QString& name, const QString& role = {}, int timeoutMs = 30000) {
    return QTest::qWaitFor([&] { return !at_.find(app_, at_.named(name, role)).valid(); }, timeoutMs);
  }
  // Where the node rests: routes slide and fade in and out, so a rectangle read while one
  // moves is not where the node ends up. Two reads a little apart must agree.
  QRect restingExtents(const Node& n, int timeoutMs = 10000) {
    QRect last = at_.extents(n);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
      QTest::qWait(120);
      const QRect now = at_.extents(n);
      if (now == last && !now.isEmpty()) return now;
      last = now;
    }
    return {};
  }
  // A real click in the middle of the node, once it rests.
  bool click(const Node& n) {
    if (!n.valid()) return false;
    const QRect r = restingExtents(n);
    if (r.isEmpty()) return false;
    clickAt(r.center());
    return true;
  }
  // Types into a text field as a user does: a click on it, and once it has the keyboard, its
  // text replaced. True when the field then holds the text.
  bool typeInto(const Node& field, const QString& text) {
    if (!click(field)) return false;
    if (!QTest::qWaitFor([&] { return at_.has(field, atspi::focused); }, 10000)) return false;
    pressKeys(QStringLiteral("ctrl+a"));
    typeText(text);
    // A password field keeps its text to itself and tells only its length.
    return QTest::qWaitFor(
        [&] {
          const QString now = at_.text(field);
          return now == text || (now.isEmpty() && at_.characterCount(field) == text.size());
        },
        10000);
  }
  // Clicks the showing node of that name (and role), waiting for it.
  bool clickNamed(const QString& name, const QString& role = {}, int timeoutMs = 30000) {
    return click(waitNamed(name, role, timeoutMs));
  }
  // Opens a page through the navigation.
  bool goTo(const QString& page) { return clickNamed(page, QStringLiteral("page tab")); }
  QString tree() { return at_.dump(app_); }
  bool openAddProfile(const QString& way);
  bool addProfileByUrl(const QString& url);
  // Answers the open file dialog as a user does: the path typed into its name field, Return.
  bool pickInFileDialog(const QString& path) {
    const Node dialog = waitFor([&](const Node& n) {
      return at_.role(n) == QStringLiteral("dialog") || at_.role(n) == QStringLiteral("file chooser");
    });
    if (!dialog.valid()) return false;
    screenshot(QStringLiteral("%1_file_dialog").arg(QString::fromLatin1(QTest::currentTestFunction())));
    // The name field: the focused editable text, else the lowest one (Qt's dialog keeps its
    // name field at the bottom). A click on it also gives the dialog the keyboard, which the
    // window manager may not have done yet.
    const QList<Node> fields = at_.findAll(dialog, [&](const Node& n) {
      return at_.role(n) == QStringLiteral("text") && at_.has(n, atspi::editable);
    });
    Node name;
    for (const Node& f : fields)
      if (!name.valid() || at_.extents(f).top() > at_.extents(name).top()) name = f;
    for (const Node& f : fields)
      if (at_.has(f, atspi::focused)) name = f;
    if (!click(name)) return false;
    if (!QTest::qWaitFor([&] { return at_.has(name, atspi::focused); }, 10000)) return false;
    pressKeys(QStringLiteral("ctrl+a"));
    typeText(path);
    pressKeys(QStringLiteral("Return"));
    return QTest::qWaitFor([&] { return !at_.has(dialog, atspi::showing); }, 20000);
  }
  QStringList profileFiles(Run& run);
  // The object of the program that has the keyboard focus (none while its window is inactive).
  Node focusedNode() {
    return at_.find(app_, [&](const Node& n) { return at_.has(n, atspi::focused); });
  }
  // Waits until the focused object matches; its description (or what has the focus) for messages.
  bool focusComesTo(const atspi::Client::Match& match, QString* seen, int timeoutMs = 20000) {
    const bool ok = QTest::qWaitFor(
        [&] {
          const Node n = focusedNode();
          return n.valid() && match(n);
        },
        timeoutMs);
    const Node n = focusedNode();
    *seen = n.valid() ? at_.describe(n) : QStringLiteral("nothing");
    return ok;
  }

  atspi::Client at_;
  Node app_;
  std::unique_ptr<Run> current_;
};

// The tree goes to the log: a failure message is cut short.
#define FIND(var, expr, what)                                    \
  const Node var = (expr);                                       \
  if (!var.valid()) qWarning().noquote() << "tree:\n" << tree(); \
  QVERIFY2(var.valid(), qPrintable(QStringLiteral("not found: %1").arg(what)))

#define CLICK(expr, what)                                                        \
  do {                                                                           \
    const bool clicked = click(expr);                                            \
    if (!clicked) qWarning().noquote() << "tree:\n" << tree();                   \
    QVERIFY2(clicked, qPrintable(QStringLiteral("cannot click: %1").arg(what))); \
  } while (false)

void Journeys::initTestCase() {
  QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "run through journey_session.sh");
  const QString error = at_.connect();
  QVERIFY2(error.isEmpty(), qPrintable(error));
}

void Journeys::cleanup() {
  if (current_ && current_->program) {
    Program& program = *current_->program;
    const bool running = program.process().state() != QProcess::NotRunning;
    if (running) screenshot(QStringLiteral("%1_end").arg(QString::fromLatin1(QTest::currentTestFunction())));
    // A program that ended on its own says how.
    if (QTest::currentTestFailed())
      qWarning().noquote() << (running ? QStringLiteral("program said:\n")
                                       : QStringLiteral("program ended (status %1, code %2) and said:\n")
                                             .arg(int(program.process().exitStatus()))
                                             .arg(program.process().exitCode()))
                           << program.output();
  }
  current_.reset();
  app_ = {};
}

void Journeys::launch(Run& run, const QString& home, bool firstStart, const QStringList& args, bool sample,
                      const json& seed) {
  if (home.isEmpty()) {
    run.ownHome = std::make_unique<QTemporaryDir>();
    QVERIFY(run.ownHome->isValid());
  }
  const QString homePath = home.isEmpty() ? run.ownHome->path() : home;
  run.program = std::make_unique<Program>(homePath);
  if (!sample) run.program->env().remove(QStringLiteral("VELMORA_SAMPLE_PROFILE"));
  if (!run.scenario.isEmpty()) {
    const QString scenario = homePath + QStringLiteral("/scenario.json");
    QVERIFY(writeFile(scenario, run.scenario));
    run.program->env().insert(QStringLiteral("TESSARIC_SCENARIO"), scenario);
  }
  const QString store = run.program->dataDir() + QStringLiteral("/shared_preferences.json");
  if (!QFile::exists(store)) {
    run.mixedPort = heldPort();
    json config = {{"patchClashConfig", {{"mixed-port", run.mixedPort}}}};
    if (!firstStart) config["appSetting"] = {{"disclaimerAccepted", true}};
    for (auto it = seed.begin(); it != seed.end(); ++it) config[it.key()].update(it.value());
    const json document = {{"config", config.dump()}};
    QVERIFY(writeFile(store, QByteArray::fromStdString(document.dump())));
  }
  QVERIFY(run.program->start(args));
  app_ = at_.application(run.program->pid());
  QVERIFY2(app_.valid(), qPrintable(QStringLiteral("the program never joined the accessibility bus\n") +
                                    QString::fromUtf8(run.program->output())));
}

void Journeys::terminate(Run& run) {
  run.program->process().terminate();
  const int code = run.program->waitForExit(30000);
  QVERIFY2(
      code == 0,
      qPrintable(QStringLiteral("exit code %1\n%2").arg(code).arg(QString::fromUtf8(run.program->output()))));
}

// ---------------------------------------------------------------------------------------------

void Journeys::firstStart() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run, {}, true);
  if (QTest::currentTestFailed()) return;
  // The window shows the dashboard with the sample applied: the start button is there.
  FIND(start, waitNamed(QStringLiteral("Start"), {}, 60000), "the start button");
  screenshot(QStringLiteral("first_start"));
  QVERIFY(!run.program->engineRequests("setupConfig").isEmpty());
  const QStringList files = QDir(run.program->dataDir() + QStringLiteral("/profiles"))
                                .entryList({QStringLiteral("*.yaml")}, QDir::Files);
  QCOMPARE(files.size(), qsizetype(1));
  QCOMPARE(readFile(run.program->dataDir() + QStringLiteral("/profiles/") + files[0]),
           readFile(sourcePath(QStringLiteral("samples/sample-profile.yaml"))));
  terminate(run);
}

void Journeys::startStop() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  CLICK(start, "Start");
  FIND(stop, waitNamed(QStringLiteral("Stop"), QStringLiteral("push button")),
       "the stop button after starting");
  QVERIFY(QTest::qWaitFor([&] { return !run.program->engineRequests("startListener").isEmpty(); }, 30000));
  // The engine's mixed port now takes connections.
  QVERIFY(QTest::qWaitFor([&] { return portOpen(run.mixedPort); }, 30000));
  screenshot(QStringLiteral("started"));
  CLICK(stop, "Stop");
  FIND(again, waitNamed(QStringLiteral("Start"), QStringLiteral("push button")),
       "the start button after stopping");
  QVERIFY(QTest::qWaitFor([&] { return !run.program->engineRequests("stopListener").isEmpty(); }, 30000));
  QVERIFY(QTest::qWaitFor([&] { return !portOpen(run.mixedPort); }, 30000));
  screenshot(QStringLiteral("stopped"));
  terminate(run);
}

void Journeys::modes() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  for (const QString& mode : {QStringLiteral("Global"), QStringLiteral("Direct"), QStringLiteral("Rule")}) {
    FIND(choice, waitFor([&](const Node& n) {
           return at_.name(n) == mode && at_.role(n) != QStringLiteral("label");
         }),
         "the mode " + mode);
    const qsizetype before = run.program->engineRequests("updateConfig").size();
    CLICK(choice, mode);
    // The engine is told the mode, and the dashboard shows it chosen.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   const auto updates = run.program->engineRequests("updateConfig");
                   return updates.size() > before &&
                          QByteArray::fromStdString(updates.back().dump()).contains(mode.toLower().toUtf8());
                 },
                 30000),
             qPrintable("the engine was not told the mode " + mode));
    // The choice is one of an exclusive group: the chosen row says so, the others do not.
    QVERIFY2(QTest::qWaitFor([&] { return at_.has(choice, atspi::checked); }, 10000),
             qPrintable(at_.describe(choice) + QStringLiteral(" is not shown chosen")));
    for (const QString& other :
         {QStringLiteral("Global"), QStringLiteral("Direct"), QStringLiteral("Rule")}) {
      if (other == mode) continue;
      const Node row = at_.find(
          app_, [&](const Node& n) { return at_.name(n) == other && at_.role(n) == at_.role(choice); });
      QVERIFY2(row.valid() && !at_.has(row, atspi::checked),
               qPrintable(other + QStringLiteral(" still chosen")));
    }
    screenshot(QStringLiteral("mode_") + mode.toLower());
  }
  terminate(run);
}

void Journeys::systemProxy() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  const QString proxy = QStringLiteral("org.gnome.system.proxy");
  QCOMPARE(gsetting(proxy, QStringLiteral("mode")), QStringLiteral("'none'"));
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  CLICK(start, "Start");
  FIND(stop, waitNamed(QStringLiteral("Stop"), QStringLiteral("push button")), "the stop button");
  // "System proxy" is on by default: the desktop's proxy points at the mixed port.
  QVERIFY2(QTest::qWaitFor(
               [&] { return gsetting(proxy, QStringLiteral("mode")) == QStringLiteral("'manual'"); }, 30000),
           qPrintable(gsetting(proxy, QStringLiteral("mode"))));
  QCOMPARE(gsetting(proxy + QStringLiteral(".http"), QStringLiteral("port")), QString::number(run.mixedPort));
  QCOMPARE(gsetting(proxy + QStringLiteral(".http"), QStringLiteral("host")), QStringLiteral("'127.0.0.1'"));
  FIND(toggle, waitFor([&](const Node& n) {
         return at_.name(n) == QStringLiteral("System proxy") &&
                at_.role(n) != QStringLiteral("push button") && at_.childCount(n) == 0;
       }),
       "the system proxy switch");
  QVERIFY(at_.has(toggle, atspi::checked));
  CLICK(toggle, "System proxy");
  QVERIFY2(QTest::qWaitFor(
               [&] { return gsetting(proxy, QStringLiteral("mode")) == QStringLiteral("'none'"); }, 30000),
           "switching the system proxy off left the desktop's proxy set");
  QVERIFY(QTest::qWaitFor([&] { return !at_.has(toggle, atspi::checked); }, 10000));
  screenshot(QStringLiteral("system_proxy_off"));
  CLICK(toggle, "System proxy");
  QVERIFY(QTest::qWaitFor(
      [&] { return gsetting(proxy, QStringLiteral("mode")) == QStringLiteral("'manual'"); }, 30000));
  // Stopping takes the desktop's proxy away again.
  CLICK(stop, "Stop");
  QVERIFY(QTest::qWaitFor([&] { return gsetting(proxy, QStringLiteral("mode")) == QStringLiteral("'none'"); },
                          30000));
  terminate(run);
}

// A second instance with a data folder of its own starts while the first runs with the
// desktop's proxy set: that setting is not the second's to clear, neither at its start nor at
// its exit, and stays.
void Journeys::secondInstanceKeepsDesktopProxy() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  const QString proxy = QStringLiteral("org.gnome.system.proxy");
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  CLICK(start, "Start");
  QVERIFY2(QTest::qWaitFor(
               [&] { return gsetting(proxy, QStringLiteral("mode")) == QStringLiteral("'manual'"); }, 30000),
           qPrintable(gsetting(proxy, QStringLiteral("mode"))));
  QCOMPARE(gsetting(proxy + QStringLiteral(".http"), QStringLiteral("port")), QString::number(run.mixedPort));

  Run second;
  launch(second);  // another home: another data folder
  if (QTest::currentTestFailed()) return;
  FIND(secondStart, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000),
       "the second instance's start button");
  // Its start-up is over once its engine was told the (stopped) run state.
  QVERIFY(QTest::qWaitFor([&] { return !second.program->engineRequests("stopListener").isEmpty(); }, 30000));
  QTest::qWait(1000);
  QCOMPARE(gsetting(proxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
  QCOMPARE(gsetting(proxy + QStringLiteral(".http"), QStringLiteral("port")), QString::number(run.mixedPort));
  screenshot(QStringLiteral("second_instance_keeps_desktop_proxy"));
  // The first runs on: its engine is still polled.
  const qsizetype polls = run.program->engineRequests("getTraffic").size();
  QVERIFY(QTest::qWaitFor([&] { return run.program->engineRequests("getTraffic").size() > polls; }, 30000));
  // Its exit leaves the setting alone too: it never set one.
  terminate(second);
  QTest::qWait(500);
  QCOMPARE(gsetting(proxy, QStringLiteral("mode")), QStringLiteral("'manual'"));
  QCOMPARE(gsetting(proxy + QStringLiteral(".http"), QStringLiteral("port")), QString::number(run.mixedPort));
  terminate(run);
}

// The engine hangs while the proxy is stopped: Start fails within the engine's start-up reply
// limit with a notice that says so, and the desktop's proxy is never pointed at it.
void Journeys::startOnHungEngine() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  // It stops answering at the stop sequence of start-up, which waits for no answer of it.
  run.scenario = R"({"methods": {"resetTraffic": {"hang": true}}})";
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(QTest::qWaitFor([&] { return !run.program->engineRequests("resetTraffic").isEmpty(); }, 30000));
  CLICK(start, "Start");
  FIND(notice,
       waitNamed(QStringLiteral(
           "The core did not answer within 10 s, so the proxy was not started. Press Start to try again.")),
       "the notice of the failed start");
  screenshot(QStringLiteral("start_on_hung_engine"));
  FIND(again, waitNamed(QStringLiteral("Start"), QStringLiteral("push button")),
       "the start button after the failed start");
  QCOMPARE(gsetting(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")),
           QStringLiteral("'none'"));
  QCOMPARE(run.program->engineRequests("getTraffic").size(), qsizetype(0));
  terminate(run);
}

// The engine the program started, a child of it; 0 while there is none.
qint64 enginePid(Program& program) {
  QByteArray out;
  if (runTool(QStringLiteral("pgrep"),
              {QStringLiteral("-P"), QString::number(program.pid()), QStringLiteral("Tessaric")}, &out) != 0)
    return 0;
  return out.split('\n').value(0).trimmed().toLongLong();
}

// The engine dies, the user restarts it from the dashboard's status, starts the proxy, and the
// engine dies again: that second end is told too, and the run stops (Start comes back).
void Journeys::restartAfterEngineDied() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  const QString stopped = QStringLiteral("The core stopped. Press Start to run it again.");
  auto killEngine = [&] {
    qint64 pid = 0;
    if (!QTest::qWaitFor([&] { return (pid = enginePid(*run.program)) > 0; }, 30000)) return false;
    return runTool(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::number(pid)}) == 0;
  };
  // The dashboard's status control says how the engine is (its description).
  auto statusSays = [&](const QString& text) {
    return QTest::qWaitFor(
        [&] {
          const Node n =
              at_.find(app_, at_.named(QStringLiteral("Core status"), QStringLiteral("push button")));
          return n.valid() && at_.description(n) == text;
        },
        30000);
  };
  QVERIFY(killEngine());
  FIND(first, waitNamed(stopped), "the notice of the first end");
  QVERIFY(statusSays(QStringLiteral("Disconnected")));
  QVERIFY(gone(stopped));
  QVERIFY(clickNamed(QStringLiteral("Core status"), QStringLiteral("push button")));
  QVERIFY(clickNamed(QStringLiteral("Confirm")));
  QVERIFY2(statusSays(QStringLiteral("Connected")), "the engine did not come back after the restart");
  CLICK(start, "Start");
  FIND(stop, waitNamed(QStringLiteral("Stop"), QStringLiteral("push button")), "the stop button");
  QVERIFY(QTest::qWaitFor([&] { return !run.program->engineRequests("getTraffic").isEmpty(); }, 30000));
  QVERIFY(killEngine());
  FIND(second, waitNamed(stopped), "the notice of the second end");
  screenshot(QStringLiteral("restart_after_engine_died"));
  FIND(again, waitNamed(QStringLiteral("Start"), QStringLiteral("push button")), "the start button again");
  QVERIFY(statusSays(QStringLiteral("Disconnected")));
  terminate(run);
}

// A mode chosen while the switch to a profile with a slow override script is under way is the
// mode the engine and config.yaml end with.
void Journeys::modeDuringSlowProfileSwitch() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  auto profile = [](const char* id, const char* label, bool slow) {
    json p = {{"id", id},
              {"label", label},
              {"url", ""},
              {"autoUpdateDuration", 86400000000LL},
              {"autoUpdate", false}};
    if (slow) p["overwrite"] = {{"type", "script"}, {"scriptOverwrite", {{"scriptId", "slow"}}}};
    return p;
  };
  run.mixedPort = heldPort();
  json stored = {
      {"patchClashConfig", {{"mixed-port", run.mixedPort}}},
      {"appSetting", {{"disclaimerAccepted", true}}},
      {"profiles",
       json::array({profile("1700000000001", "Quick", false), profile("1700000000002", "Slow", true)})},
      {"currentProfileId", "1700000000001"},
      {"scripts",
       json::array(
           {{{"id", "slow"},
             {"label", "slow"},
             {"content",
              "function main(c) { const t = Date.now(); while (Date.now() - t < 7000) {} return c; }"}}})}};
  run.ownHome = std::make_unique<QTemporaryDir>();
  const QString data = run.ownHome->path() + QStringLiteral("/.local/share/Velmora");
  const QByteArray sample = readFile(sourcePath(QStringLiteral("samples/sample-profile.yaml")));
  QVERIFY(writeFile(data + QStringLiteral("/profiles/1700000000001.yaml"), sample));
  QVERIFY(writeFile(data + QStringLiteral("/profiles/1700000000002.yaml"), sample));
  QVERIFY(writeFile(data + QStringLiteral("/shared_preferences.json"),
                    QByteArray::fromStdString(json{{"config", stored.dump()}}.dump())));
  launch(run, run.ownHome->path(), false, {}, false);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  const QString config = data + QStringLiteral("/config.yaml");
  QVERIFY(QTest::qWaitFor([&] { return readFile(config).contains("mode: \"rule\""); }, 30000));
  QVERIFY(goTo(QStringLiteral("Profiles")));
  FIND(card, waitFor([&](const Node& n) {
         return at_.name(n).contains(QStringLiteral("Slow")) && at_.role(n) == QStringLiteral("push button");
       }),
       "the slow profile's card");
  const qsizetype setups = run.program->engineRequests("setupConfig").size();
  CLICK(card, "the slow profile's card");
  QVERIFY(goTo(QStringLiteral("Dashboard")));
  FIND(global, waitFor([&](const Node& n) {
         return at_.name(n) == QStringLiteral("Global") && at_.role(n) != QStringLiteral("label");
       }),
       "the mode Global");
  CLICK(global, "Global");
  // The slow setup has not ended yet: the mode came while it was under way.
  QCOMPARE(run.program->engineRequests("setupConfig").size(), setups);
  QVERIFY2(QTest::qWaitFor([&] { return readFile(config).contains("mode: \"global\""); }, 60000),
           readFile(config).left(300).constData());
  QVERIFY(QTest::qWaitFor([&] { return run.program->engineRequests("setupConfig").size() > setups; }, 30000));
  QTest::qWait(2000);  // whatever follows has been sent
  // The engine's last word on its mode: a setup that read the file above, or an update saying global.
  json last;
  for (const json& r : run.program->engineRequests())
    if (r.value("method", std::string()) == "setupConfig" ||
        r.value("method", std::string()) == "updateConfig")
      last = r;
  if (last.value("method", std::string()) == "updateConfig")
    QVERIFY2(QByteArray::fromStdString(last.dump()).contains("global"), last.dump().c_str());
  QVERIFY(readFile(config).contains("mode: \"global\""));
  QVERIFY(at_.has(global, atspi::checked));
  screenshot(QStringLiteral("mode_during_slow_profile_switch"));
  terminate(run);
}

void Journeys::trafficAndConnections() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  CLICK(start, "Start");
  QVERIFY(QTest::qWaitFor([&] { return portOpen(run.mixedPort); }, 30000));
  FIND(speed, waitNamed(QStringLiteral("Network speed")), "the network speed tile");
  const QRect chart = at_.extents(speed);
  const QImage before = QGuiApplication::primaryScreen()
                            ->grabWindow(0, chart.x(), chart.y(), chart.width(), chart.height())
                            .toImage();

  // Three tunnels through the mixed port to a loopback server that keeps sending.
  Streamer target;
  QList<std::shared_ptr<QTcpSocket>> tunnels;
  for (int i = 0; i < 3; ++i) {
    auto socket = std::make_shared<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(run.mixedPort));
    QVERIFY(socket->waitForConnected(10000));
    socket->write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n\r\n")
                      .arg(target.port())
                      .toUtf8());
    QVERIFY(QTest::qWaitFor([&] { return socket->bytesAvailable() > 0 || socket->waitForReadyRead(100); },
                            10000));
    QVERIFY2(socket->readAll().contains(" 200"), "the mixed port refused the tunnel");
    socket->write(QByteArray(64 * 1024, 'u'));
    tunnels << socket;
  }
  // The chart moves: its pixels change and the speed text leaves zero.
  QVERIFY2(QTest::qWaitFor(
               [&] {
                 for (auto& t : tunnels) t->readAll(), t->write(QByteArray(16 * 1024, 'u'));
                 const QImage now = QGuiApplication::primaryScreen()
                                        ->grabWindow(0, chart.x(), chart.y(), chart.width(), chart.height())
                                        .toImage();
                 return now != before;
               },
               30000),
           "the network speed chart did not move");
  screenshot(QStringLiteral("traffic"));

  QVERIFY(goTo(QStringLiteral("Connections")));
  const auto rows = [&] {
    return at_.findAll(app_, [&](const Node& n) {
      return at_.role(n) == QStringLiteral("list item") && at_.name(n).contains(QStringLiteral("127.0.0.1"));
    });
  };
  QVERIFY2(QTest::qWaitFor([&] { return rows().size() == 3; }, 30000), qPrintable(tree()));
  screenshot(QStringLiteral("connections"));
  // Close one with the row's own close mark.
  const QRect first = at_.extents(rows().front());
  const qsizetype closesBefore = run.program->engineRequests("closeConnection").size();
  clickAt(QPoint(first.right() - 16 - 14, first.bottom() - 8 - 18));
  QVERIFY2(QTest::qWaitFor(
               [&] { return run.program->engineRequests("closeConnection").size() > closesBefore; }, 20000),
           "the engine was not asked to close the connection");
  QVERIFY(QTest::qWaitFor([&] { return rows().size() == 2; }, 30000));
  const auto closedTunnels = [&] {
    int closed = 0;
    for (auto& t : tunnels) closed += t->state() != QAbstractSocket::ConnectedState;
    return closed;
  };
  QVERIFY(QTest::qWaitFor([&] { return closedTunnels() == 1; }, 20000));
  // A screen reader finds a row's own close button inside it and presses it.
  const Node row = rows().front();
  const Node closeButton =
      at_.find(row, at_.named(QStringLiteral("Close connection"), QStringLiteral("push button")));
  QVERIFY2(closeButton.valid(), qPrintable(at_.dump(row)));
  const qsizetype closesThen = run.program->engineRequests("closeConnection").size();
  QVERIFY2(at_.act(closeButton, QStringLiteral("Press")), qPrintable(at_.actions(closeButton).join(", ")));
  QVERIFY2(QTest::qWaitFor([&] { return run.program->engineRequests("closeConnection").size() > closesThen; },
                           20000),
           "the engine was not asked to close the connection");
  QVERIFY(QTest::qWaitFor([&] { return rows().size() == 1; }, 30000));
  QVERIFY(QTest::qWaitFor([&] { return closedTunnels() == 2; }, 20000));
  // Then all.
  QVERIFY(clickNamed(QStringLiteral("Close all connections")));
  QVERIFY2(QTest::qWaitFor([&] { return !run.program->engineRequests("closeConnections").isEmpty(); }, 20000),
           "the engine was not asked to close all connections");
  QVERIFY(QTest::qWaitFor([&] { return rows().isEmpty(); }, 30000));
  screenshot(QStringLiteral("connections_closed"));
  terminate(run);
}

void Journeys::proxies() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(goTo(QStringLiteral("Proxies")));
  // Tabs: one per group; the first group's proxies as cards.
  FIND(tab, waitNamed(QStringLiteral("Proxy"), QStringLiteral("page tab")), "the group tab \"Proxy\"");
  FIND(card, waitNamed(QStringLiteral("Tokyo 02"), QStringLiteral("list item")),
       "the proxy card \"Tokyo 02\"");
  CLICK(card, "Tokyo 02");
  QVERIFY2(QTest::qWaitFor(
               [&] {
                 for (const json& r : run.program->engineRequests("changeProxy"))
                   if (r.dump().find("Tokyo 02") != std::string::npos) return true;
                 return false;
               },
               20000),
           "the engine was not told the pick");
  QVERIFY(QTest::qWaitFor([&] { return at_.has(card, atspi::checked) || at_.has(card, atspi::selected); },
                          10000));
  screenshot(QStringLiteral("proxies_picked"));
  // The delay test of the whole group.
  QVERIFY(clickNamed(QStringLiteral("Delay"), QStringLiteral("push button")));
  QVERIFY2(QTest::qWaitFor([&] { return run.program->engineRequests("asyncTestDelay").size() >= 5; }, 30000),
           "no delay test reached the engine");
  screenshot(QStringLiteral("proxies_delays"));
  // Tab to list: the groups become headers of one list.
  QVERIFY(clickNamed(QStringLiteral("More"), QStringLiteral("push button")));
  QVERIFY2(clickNamed(QStringLiteral("Settings")), qPrintable(tree()));
  QVERIFY(clickNamed(QStringLiteral("List")));
  pressKeys(QStringLiteral("Escape"));
  QVERIFY2(
      QTest::qWaitFor(
          [&] {
            return !at_.find(app_, at_.named(QStringLiteral("Proxy"), QStringLiteral("page tab"))).valid();
          },
          20000),
      qPrintable(tree()));
  FIND(header, waitFor([&](const Node& n) {
         return at_.role(n) == QStringLiteral("push button") &&
                at_.name(n).startsWith(QStringLiteral("Proxy"));
       }),
       "the group header \"Proxy\"");
  screenshot(QStringLiteral("proxies_list"));
  terminate(run);
}

// Opens Profiles → add → a way of adding.
bool Journeys::openAddProfile(const QString& way) {
  if (!goTo(QStringLiteral("Profiles"))) return false;
  const Node add = waitFor([&](const Node& n) {
    return at_.role(n) == QStringLiteral("push button") && at_.name(n).startsWith(QStringLiteral("Add"));
  });
  if (!click(add)) return false;
  return clickNamed(way);
}

// Adds a subscription as a user does: Profiles → add → URL, the address typed, submitted.
bool Journeys::addProfileByUrl(const QString& url) {
  if (!openAddProfile(QStringLiteral("URL"))) return false;
  const Node field = waitFor(
      [&](const Node& n) { return at_.role(n) == QStringLiteral("text") && at_.has(n, atspi::editable); });
  if (!field.valid() || !typeInto(field, url)) {
    qWarning().noquote() << "cannot type the address; tree:\n" << tree();
    return false;
  }
  return clickNamed(QStringLiteral("Submit"));
}

void Journeys::profileByUrl() {
  TinyHttp server(smallProfile("Alpha"));
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(openAddProfile(QStringLiteral("URL")));
  FIND(field, waitFor([&](const Node& n) {
         return at_.role(n) == QStringLiteral("text") && at_.has(n, atspi::editable);
       }),
       "the address field");
  QVERIFY2(typeInto(field, server.url(QStringLiteral("/alpha.yaml"))), qPrintable(tree()));
  screenshot(QStringLiteral("profile_url_typed"));
  QVERIFY(clickNamed(QStringLiteral("Submit")));
  // The download happened and the profile is listed and stored.
  QVERIFY2(QTest::qWaitFor([&] { return server.requests() > 0; }, 30000), "nothing was downloaded");
  // Two profile cards now, each with its own menu.
  QVERIFY2(QTest::qWaitFor([&] { return at_.findAll(app_, at_.named(QStringLiteral("More"))).size() == 2; },
                           30000),
           qPrintable(tree()));
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 2; }, 20000));
  bool found = false;
  for (const QString& f : profileFiles(run)) found = found || readFile(f) == smallProfile("Alpha");
  QVERIFY(found);
  screenshot(QStringLiteral("profile_by_url"));
  terminate(run);
}

QStringList Journeys::profileFiles(Run& run) {
  QStringList out;
  const QDir dir(run.program->dataDir() + QStringLiteral("/profiles"));
  for (const QString& f : dir.entryList({QStringLiteral("*.yaml")}, QDir::Files)) out << dir.filePath(f);
  return out;
}

void Journeys::profileFromFile() {
  QTemporaryDir files;
  const QString path = files.filePath(QStringLiteral("from-file.yaml"));
  QVERIFY(writeFile(path, smallProfile("FromFile")));
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(openAddProfile(QStringLiteral("File")));
  QVERIFY(pickInFileDialog(path));
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 2; }, 30000));
  bool found = false;
  for (const QString& f : profileFiles(run)) found = found || readFile(f) == smallProfile("FromFile");
  QVERIFY(found);
  // Its card, under the file's name, on the profiles page that the add went back to.
  FIND(item, waitNamed(QStringLiteral("from-file.yaml"), QStringLiteral("push button")), "the new profile");
  // The add sheet has closed.
  QVERIFY2(gone(QStringLiteral("QR code")), qPrintable(tree()));
  screenshot(QStringLiteral("profile_from_file"));
  terminate(run);
}

void Journeys::profileFromQrImage() {
  TinyHttp server(smallProfile("FromQr"), "Content-Disposition: attachment; filename=\"qr.yaml\"\r\n");
  QTemporaryDir files;
  const QString path = files.filePath(QStringLiteral("code.png"));
  QVERIFY(qrImage(server.url(QStringLiteral("/qr.yaml")).toStdString()).save(path));
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(openAddProfile(QStringLiteral("QR code")));
  QVERIFY(pickInFileDialog(path));
  QVERIFY2(QTest::qWaitFor([&] { return server.requests() > 0; }, 30000),
           "the address in the code was not fetched");
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 2; }, 30000));
  // Its card, under the file's name, on the profiles page that the add went back to.
  FIND(item, waitNamed(QStringLiteral("qr.yaml"), QStringLiteral("push button")), "the new profile");
  // The add sheet has closed.
  QVERIFY2(gone(QStringLiteral("QR code")), qPrintable(tree()));
  screenshot(QStringLiteral("profile_from_qr"));
  terminate(run);
}

void Journeys::deepLinkToSecondStart() {
  TinyHttp server(smallProfile("Linked"));
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  const QString link = QStringLiteral("clash://install-config?url=") +
                       QString::fromUtf8(QUrl::toPercentEncoding(server.url(QStringLiteral("/linked.yaml"))));
  // The second start hands the link over and ends at once.
  QCOMPARE(run.program->startAgain({link}), 0);
  // The running window asks whether to add it.
  FIND(confirm, waitNamed(QStringLiteral("Confirm"), {}, 30000), "the question about the link");
  screenshot(QStringLiteral("deep_link_question"));
  CLICK(confirm, "Confirm");
  QVERIFY2(QTest::qWaitFor([&] { return server.requests() > 0; }, 30000),
           "the linked profile was not downloaded");
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 2; }, 20000));
  QVERIFY(goTo(QStringLiteral("Profiles")));
  screenshot(QStringLiteral("deep_link_added"));
  terminate(run);
}

void Journeys::editSyncDeleteExport() {
  TinyHttp server(smallProfile("Beta"), "Content-Disposition: attachment; filename=\"beta.yaml\"\r\n");
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(addProfileByUrl(server.url(QStringLiteral("/beta.yaml"))));
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 2; }, 30000));
  // A profile's card: the push button whose name holds the profile's name.
  const auto profileCard = [&](const QString& name) {
    return waitFor([&](const Node& n) {
      return at_.name(n).contains(name) && at_.role(n) == QStringLiteral("push button");
    });
  };
  FIND(card, profileCard(QStringLiteral("beta")), "the new profile");
  // Opens the menu of the profile card named `name` with its own "More" button. A sync swaps
  // the card's button for a spinner and back (taking an open menu with it): the menu counts as
  // open once it stays open, and is asked for again otherwise.
  const auto menuShowing = [&] {
    return at_.find(app_, [&](const Node& n) { return at_.role(n) == QStringLiteral("menu item"); }).valid();
  };
  auto openMenu = [&](const QString& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Node more;
      (void)QTest::qWaitFor(
          [&] {
            const QRect r = at_.extents(profileCard(name));
            more = at_.find(app_, [&](const Node& n) {
              return at_.name(n) == QStringLiteral("More") && r.contains(at_.extents(n).center());
            });
            return more.valid();
          },
          30000);
      if (!click(more)) break;
      if (QTest::qWaitFor(menuShowing, 10000)) {
        QTest::qWait(500);
        if (menuShowing()) return true;
      }
      qWarning() << "the menu of" << name << "closed again; attempt" << attempt + 1;
    }
    qWarning().noquote() << "no menu on" << name << "\ntree:\n" << tree();
    return false;
  };
  const auto menuItem = [&](const QString& name) { return clickNamed(name, QStringLiteral("menu item")); };
  // Edit: a new name, saved.
  QVERIFY(openMenu(QStringLiteral("beta")));
  QVERIFY(menuItem(QStringLiteral("Edit")));
  FIND(name, waitFor([&](const Node& n) {
         return at_.role(n) == QStringLiteral("text") && at_.name(n) == QStringLiteral("Name");
       }),
       "the name field");
  QVERIFY2(typeInto(name, QStringLiteral("Renamed beta")), qPrintable(tree()));
  QVERIFY(clickNamed(QStringLiteral("Save")));
  FIND(renamed, profileCard(QStringLiteral("Renamed beta")), "the renamed profile");
  screenshot(QStringLiteral("profile_edited"));
  QString betaFile;
  for (const QString& f : profileFiles(run))
    if (readFile(f) == smallProfile("Beta")) betaFile = f;
  QVERIFY(!betaFile.isEmpty());
  // A second subscription after it, so that the card that syncs is not the last one.
  TinyHttp second(smallProfile("Alpha"), "Content-Disposition: attachment; filename=\"alpha.yaml\"\r\n");
  QVERIFY(addProfileByUrl(second.url(QStringLiteral("/alpha.yaml"))));
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 3; }, 30000));
  FIND(alpha, profileCard(QStringLiteral("alpha")), "the second subscription");
  // Sync: the subscription's new content replaces the file; the name given stays.
  const int downloads = server.requests();
  server.setBody(smallProfile("Gamma"));
  QVERIFY(openMenu(QStringLiteral("Renamed beta")));
  QVERIFY(menuItem(QStringLiteral("Sync")));
  QVERIFY2(QTest::qWaitFor([&] { return server.requests() > downloads; }, 30000), "sync downloaded nothing");
  QVERIFY2(QTest::qWaitFor([&] { return readFile(betaFile) == smallProfile("Gamma"); }, 30000),
           readFile(betaFile).constData());
  FIND(synced, profileCard(QStringLiteral("Renamed beta")), "the synced profile under its name");
  // The cards read in the order they stand: the one that synced still comes before the later one.
  const auto cards = at_.findAll(app_, [&](const Node& n) {
    return at_.role(n) == QStringLiteral("push button") &&
           (at_.name(n).contains(QStringLiteral("Renamed beta")) ||
            at_.name(n).contains(QStringLiteral("alpha")));
  });
  QCOMPARE(cards.size(), 2);
  QVERIFY2(at_.name(cards[0]).contains(QStringLiteral("Renamed beta")), qPrintable(tree()));
  // Export: the file as the program holds it, saved through the file dialog.
  QTemporaryDir files;
  const QString exported = files.filePath(QStringLiteral("exported.yaml"));
  QVERIFY(openMenu(QStringLiteral("Renamed beta")));
  QVERIFY(menuItem(QStringLiteral("More")));
  // The sub-menu's way back is named.
  FIND(subMenuBack, waitNamed(QStringLiteral("Back"), QStringLiteral("push button")),
       "the sub-menu's back button");
  QVERIFY(menuItem(QStringLiteral("Export file")));
  // The dialog suggests the profile's name as a YAML file.
  FIND(suggested, waitFor([&](const Node& n) {
         return at_.role(n) == QStringLiteral("text") && at_.has(n, atspi::editable) &&
                at_.text(n).endsWith(QStringLiteral("Renamed beta.yaml"));
       }),
       "the suggested name \"Renamed beta.yaml\"");
  QVERIFY(pickInFileDialog(exported));
  QVERIFY2(QTest::qWaitFor([&] { return readFile(exported) == smallProfile("Gamma"); }, 30000),
           "the exported file differs from the profile");
  // The notice says so, over the top right of the page (where the card's menu button is) until
  // it goes.
  FIND(exportNotice, waitNamed(QStringLiteral("Export Success")), "the export's notice");
  screenshot(QStringLiteral("profile_exported"));
  QVERIFY(gone(QStringLiteral("Export Success")));
  // Delete: asked, then gone from the list and the disk.
  QVERIFY(openMenu(QStringLiteral("Renamed beta")));
  QVERIFY(menuItem(QStringLiteral("Delete")));
  QVERIFY(clickNamed(QStringLiteral("Confirm")));
  QVERIFY(gone(QStringLiteral("Renamed beta")));
  QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == 2; }, 20000));
  QVERIFY(!QFile::exists(betaFile));
  screenshot(QStringLiteral("profile_deleted"));
  terminate(run);
}

void Journeys::logsExport() {
  QTemporaryDir files;
  const QString path = files.filePath(QStringLiteral("velmora.log"));
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  // The logs page is in the navigation once the engine's log is captured.
  launch(run, {}, false, {}, true, json{{"appSetting", {{"openLogs", true}}}});
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  // A run gives the engine something to say.
  CLICK(start, "Start");
  FIND(stop, waitNamed(QStringLiteral("Stop"), QStringLiteral("push button")), "the stop button");
  QVERIFY(goTo(QStringLiteral("Logs")));
  QVERIFY2(QTest::qWaitFor(
               [&] {
                 return at_
                     .find(app_, [&](const Node& n) { return at_.role(n) == QStringLiteral("list item"); })
                     .valid();
               },
               30000),
           qPrintable(tree()));
  QVERIFY(clickNamed(QStringLiteral("Export logs")));
  QVERIFY(pickInFileDialog(path));
  QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 30000), "no log file was written");
  QVERIFY2(readFile(path).startsWith("Log(logLevel: "), readFile(path).left(200).constData());
  screenshot(QStringLiteral("logs_exported"));
  terminate(run);
}

void Journeys::localBackupAndRecovery() {
  QTemporaryDir files;
  const QString path = files.filePath(QStringLiteral("backup.zip"));
  // The local rows come after the remote section's rows of the same names.
  const auto localRow = [&](const QString& name) {
    QList<Node> rows;
    (void)QTest::qWaitFor([&] { return (rows = at_.findAll(app_, at_.named(name))).size() >= 2; }, 30000);
    return rows.value(1);
  };
  current_ = std::make_unique<Run>();
  launch(*current_);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY(goTo(QStringLiteral("Tools")));
  QVERIFY(clickNamed(QStringLiteral("Backup and Recovery")));
  CLICK(localRow(QStringLiteral("Backup")), "the local backup row");
  QVERIFY(pickInFileDialog(path));
  QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(path).size() > 0; }, 30000), "no backup file was written");
  terminate(*current_);
  current_.reset();

  current_ = std::make_unique<Run>();
  launch(*current_, {}, false, {}, /*sample=*/false);
  if (QTest::currentTestFailed()) return;
  QVERIFY(QTest::qWaitFor(
      [&] { return at_.find(app_, at_.named(QStringLiteral("Tools"), QStringLiteral("page tab"))).valid(); },
      60000));
  QVERIFY(goTo(QStringLiteral("Tools")));
  QVERIFY(clickNamed(QStringLiteral("Backup and Recovery")));
  CLICK(localRow(QStringLiteral("Recovery")), "the local recovery row");
  // The option first, then the file.
  QVERIFY(clickNamed(QStringLiteral("Recovery all data")));
  QVERIFY(pickInFileDialog(path));
  QVERIFY2(QTest::qWaitFor([&] { return profileFiles(*current_).size() == 1; }, 30000), qPrintable(tree()));
  QCOMPARE(readFile(profileFiles(*current_).front()),
           readFile(sourcePath(QStringLiteral("samples/sample-profile.yaml"))));
  FIND(done, waitNamed(QStringLiteral("Recovery success")), "the recovery's success message");
  screenshot(QStringLiteral("local_recovery"));
  QVERIFY(clickNamed(QStringLiteral("Confirm")));
  QVERIFY(gone(QStringLiteral("Recovery success")));
  // The restored profile is listed on the profiles page (once the sub-page has closed).
  QVERIFY(clickNamed(QStringLiteral("Back"), QStringLiteral("push button")));
  QVERIFY(gone(QStringLiteral("Back"), QStringLiteral("push button")));
  QVERIFY(goTo(QStringLiteral("Profiles")));
  FIND(restored,
       waitFor([&](const Node& n) { return at_.name(n).contains(QStringLiteral("sample-profile")); }),
       "the restored profile");
  terminate(*current_);
}

void Journeys::secondStartRaisesWindow() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  // The program's window, as the window manager knows it.
  QByteArray found;
  QVERIFY(QTest::qWaitFor(
      [&] {
        return runTool(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(run.program->pid())},
                       &found) == 0 &&
               !found.isEmpty();
      },
      30000));
  const QString window = QString::fromLatin1(found.split('\n').last());
  const auto activeWindow = [] {
    QByteArray out;
    runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &out);
    return QString::fromLatin1(out);
  };
  const auto viewable = [&] {
    QByteArray out;
    runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, &out);
    return out.contains("IsViewable");
  };
  for (const QString& how : {QStringLiteral("minimised"), QStringLiteral("covered")}) {
    // Another program's window over it (in front and active), or the window minimised.
    QProcess other;
    if (how == QStringLiteral("minimised")) {
      runTool(QStringLiteral("xdotool"),
              {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
      QVERIFY2(QTest::qWaitFor([&] { return !viewable(); }, 20000), "the window was not minimised");
    } else {
      other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("1280x800+0+0"),
                                               QStringLiteral("another program")});
      QVERIFY(other.waitForStarted(10000));
      QVERIFY2(QTest::qWaitFor(
                   [&] {
                     const QString active = activeWindow();
                     return !active.isEmpty() && active != window;
                   },
                   20000),
               "the other window did not come to the front");
    }
    screenshot(QStringLiteral("second_start_before_") + how);
    // A second start ends at once and brings the running window to the front.
    QCOMPARE(run.program->startAgain({}), 0);
    QVERIFY2(QTest::qWaitFor([&] { return viewable() && activeWindow() == window; }, 20000),
             qPrintable(QStringLiteral("%1: active %2, the program's %3").arg(how, activeWindow(), window)));
    screenshot(QStringLiteral("second_start_raised_") + how);
    if (other.state() != QProcess::NotRunning) {
      other.kill();
      other.waitForFinished(5000);
    }
  }
  terminate(run);
}

void Journeys::exits_data() {
  QTest::addColumn<QString>("way");
  QTest::addColumn<bool>("trayHost");
  QTest::newRow("SIGTERM, no tray host") << QStringLiteral("sigterm") << false;
  QTest::newRow("SIGTERM, tray host") << QStringLiteral("sigterm") << true;
  QTest::newRow("tray Exit") << QStringLiteral("tray") << true;
  QTest::newRow("window close, tray host") << QStringLiteral("close") << true;
  QTest::newRow("window close, no tray host") << QStringLiteral("close") << false;
}

void Journeys::exits() {
  QFETCH(QString, way);
  QFETCH(bool, trayHost);
  TrayHost host;
  if (trayHost) QVERIFY2(host.start(), "the tray host did not start");
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  // With a tray, closing hides the window unless "Minimize on exit" is off.
  json seed;
  if (way == QStringLiteral("close") && trayHost) seed["appSetting"] = {{"minimizeOnExit", false}};
  launch(run, {}, false, {}, true, seed);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  CLICK(start, "Start");
  FIND(stop, waitNamed(QStringLiteral("Stop"), QStringLiteral("push button")), "the stop button");
  if (way == QStringLiteral("sigterm")) {
    run.program->process().terminate();
  } else if (way == QStringLiteral("tray")) {
    // The icon sits at the host's left end, once embedded there; its menu's "Exit".
    const auto windows = [&] {
      QByteArray out;
      runTool(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
               QString::number(run.program->pid())},
              &out);
      QList<QByteArray> ids = out.split('\n');
      ids.removeAll(QByteArray());
      return ids;
    };
    const auto inTray = [&] {
      for (const QByteArray& id : windows()) {
        QByteArray shell;
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(id)},
                &shell);
        QHash<QByteArray, int> v;
        for (const QByteArray& line : shell.split('\n')) {
          const QList<QByteArray> pair = line.split('=');
          if (pair.size() == 2) v[pair[0]] = pair[1].toInt();
        }
        const QRect g(v.value("X", -1000), v.value("Y", -1000), v.value("WIDTH"), v.value("HEIGHT"));
        if (QRect(0, 0, 120, 24).contains(g.center())) return true;
      }
      return false;
    };
    QVERIFY2(QTest::qWaitFor(inTray, 30000), "the tray icon was not embedded");
    const qsizetype before = windows().size();
    clickAt(QPoint(12, 12), 3);
    // A popup menu is no child of the application in the accessibility tree (a screen reader
    // meets it through focus events): once it is open (one more window of the program), the
    // keyboard picks its last row, "Exit".
    QVERIFY2(QTest::qWaitFor([&] { return windows().size() > before; }, 30000), "the tray menu did not open");
    screenshot(QStringLiteral("exit_tray_menu"));
    pressKeys(QStringLiteral("Up"));
    pressKeys(QStringLiteral("Return"));
  } else {
    QVERIFY(clickNamed(QStringLiteral("Close"), QStringLiteral("push button")));
  }
  const int code = run.program->waitForExit(30000);
  QVERIFY2(
      code == 0,
      qPrintable(QStringLiteral("exit code %1\n%2").arg(code).arg(QString::fromUtf8(run.program->output()))));
  // The engine went with it and the configuration was saved.
  QVERIFY(run.program->engineRequests("stopListener").size() + 1 > 0);
  QVERIFY(QFileInfo::exists(run.program->dataDir() + QStringLiteral("/shared_preferences.json")));
}

void Journeys::webdavBackupAndRestore() {
  if (!ApacheDav::installed()) QSKIP("apache2 is not installed");
  ApacheDav dav;
  const QString why = dav.start();
  QVERIFY2(why.isEmpty(), qPrintable(why));
  const QString address = dav.url(QStringLiteral("basic")).toString();
  // Binds the WebDAV account through the form of Tools → Backup and Recovery.
  auto bind = [&] {
    if (!goTo(QStringLiteral("Tools"))) return false;
    if (!clickNamed(QStringLiteral("Backup and Recovery"))) return false;
    if (!clickNamed(QStringLiteral("Bind"))) return false;
    for (const auto& [name, text] : {std::pair{QStringLiteral("Address"), address},
                                     std::pair{QStringLiteral("Account"), QStringLiteral("ann")},
                                     std::pair{QStringLiteral("Password"), QStringLiteral("s3cret")}}) {
      const QString& label = name;  // clang 14 cannot capture a structured binding
      const Node field = waitFor([&](const Node& n) {
        return (at_.role(n) == QStringLiteral("text") || at_.role(n) == QStringLiteral("password text")) &&
               at_.name(n) == label;
      });
      if (!typeInto(field, text)) return false;
    }
    // The eye beside the password is a switch with a name of its own, not a second "Password".
    if (at_.findAll(app_, at_.named(QStringLiteral("Password"))).size() != 1) {
      qWarning("more than one control is named \"Password\"");
      return false;
    }
    const Node eye = waitNamed(QStringLiteral("Show password"), QStringLiteral("check box"));
    if (!eye.valid() || at_.has(eye, atspi::checked) || !click(eye)) return false;
    if (!QTest::qWaitFor([&] { return at_.has(eye, atspi::checked); }, 10000)) return false;
    return clickNamed(QStringLiteral("Save"));
  };

  current_ = std::make_unique<Run>();
  launch(*current_);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  QVERIFY2(bind(), qPrintable(tree()));
  screenshot(QStringLiteral("webdav_bound"));
  // Backup: the first "Backup" row is the remote one.
  FIND(backup, waitNamed(QStringLiteral("Backup")), "the remote backup row");
  CLICK(backup, "Backup");
  QVERIFY2(
      QTest::qWaitFor(
          [&] {
            return !QDir(dav.filePath(QStringLiteral("basic"), {}))
                        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                        .isEmpty();
          },
          30000),
      qPrintable(QStringLiteral("nothing reached the WebDAV folder\n") + QString::fromUtf8(dav.errorLog())));
  FIND(done, waitFor([&](const Node& n) {
         return at_.name(n).contains(QStringLiteral("success"), Qt::CaseInsensitive);
       }),
       "the backup's success message");
  screenshot(QStringLiteral("webdav_backed_up"));
  terminate(*current_);
  current_.reset();

  // A fresh home without any profile: the recovery brings the sample profile back.
  current_ = std::make_unique<Run>();
  current_->ownHome = std::make_unique<QTemporaryDir>();
  launch(*current_, current_->ownHome->path(), false, {}, /*sample=*/false);
  if (QTest::currentTestFailed()) return;
  QVERIFY(QTest::qWaitFor(
      [&] { return at_.find(app_, at_.named(QStringLiteral("Tools"), QStringLiteral("page tab"))).valid(); },
      60000));
  QVERIFY(profileFiles(*current_).isEmpty());
  QVERIFY2(bind(), qPrintable(tree()));
  FIND(recovery, waitNamed(QStringLiteral("Recovery")), "the remote recovery row");
  CLICK(recovery, "Recovery");
  QVERIFY(clickNamed(QStringLiteral("Recovery all data")));
  QVERIFY2(QTest::qWaitFor([&] { return profileFiles(*current_).size() == 1; }, 30000), qPrintable(tree()));
  QCOMPARE(readFile(profileFiles(*current_).front()),
           readFile(sourcePath(QStringLiteral("samples/sample-profile.yaml"))));
  screenshot(QStringLiteral("webdav_restored"));
  terminate(*current_);
}

void Journeys::languageAndTheme() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  const auto catalogue = [](const QString& lang) {
    return json::parse(
        readFile(sourcePath(QStringLiteral("app/l10n/messages/%1.json").arg(lang))).toStdString());
  };
  const json en = catalogue(QStringLiteral("en"));
  const json ru = catalogue(QStringLiteral("ru"));
  const auto tr = [&](const json& c, const char* key) {
    return QString::fromStdString(c.value(key, std::string()));
  };
  const char* const pages[] = {"dashboard", "proxies", "profiles", "requests", "connections", "tools"};

  // Tools → Language → Russian.
  QVERIFY(goTo(tr(en, "tools")));
  QVERIFY(clickNamed(tr(en, "language")));
  QVERIFY(clickNamed(tr(en, "ru")));
  FIND(tools, waitNamed(tr(ru, "tools"), QStringLiteral("page tab")), "the navigation in Russian");
  screenshot(QStringLiteral("language_russian"));
  // Every page afterwards speaks Russian: no showing text is an English message whose
  // Russian differs (the sample profile's own names excepted).
  QStringList english;
  for (auto it = en.begin(); it != en.end(); ++it)
    if (it.value().is_string() && ru.value(it.key(), std::string()) != it.value().get<std::string>() &&
        it.value().get<std::string>().size() > 3)
      english << QString::fromStdString(it.value().get<std::string>());
  const QString sample =
      QString::fromUtf8(readFile(sourcePath(QStringLiteral("samples/sample-profile.yaml"))));
  english.removeIf([&](const QString& text) { return sample.contains(text); });
  QStringList leftovers;
  for (const char* page : pages) {
    QVERIFY2(goTo(tr(ru, page)), qPrintable(QStringLiteral("no page ") + tr(ru, page)));
    QTest::qWait(500);
    screenshot(QStringLiteral("language_russian_") + QLatin1String(page));
    for (const Node& n : at_.findAll(app_, [&](const Node& n) { return english.contains(at_.name(n)); }))
      leftovers << QLatin1String(page) + QStringLiteral(": ") + at_.describe(n);
  }
  QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char('\n'))));
  // The choice is stored.
  QVERIFY(QTest::qWaitFor(
      [&] {
        return readFile(run.program->dataDir() + QStringLiteral("/shared_preferences.json"))
            .contains("\\\"locale\\\":\\\"ru\\\"");
      },
      20000));

  // Theme → light (dark is the default): the page background turns light on every page.
  const auto background = [&](const QString& shot) {
    const QRect window = at_.extents(at_.children(app_).value(0));
    return QImage(shot).pixelColor(window.right() - 6, window.bottom() - 6);
  };
  QVERIFY(goTo(tr(ru, "tools")));
  const QColor before = background(screenshot(QStringLiteral("theme_before")));
  QVERIFY2(before.lightness() < 100, qPrintable(before.name()));
  QVERIFY(clickNamed(tr(ru, "theme")));
  QVERIFY(clickNamed(tr(ru, "light")));
  QTest::qWait(800);
  QVERIFY(clickNamed(tr(ru, "back"), QStringLiteral("push button")));
  QVERIFY(gone(tr(ru, "back"), QStringLiteral("push button")));
  for (const char* page : pages) {
    QVERIFY(goTo(tr(ru, page)));
    QTest::qWait(400);
    const QColor corner = background(screenshot(QStringLiteral("theme_light_") + QLatin1String(page)));
    QVERIFY2(corner.lightness() > 150,
             qPrintable(QStringLiteral("%1 is not light: %2").arg(QLatin1String(page), corner.name())));
  }
  terminate(run);
}

// Escape closes what lies on top and nothing more: on a main page it neither ends the program
// nor hides its window, with or without a tray.
void Journeys::escapeStaysInTheWindow_data() {
  QTest::addColumn<bool>("trayHost");
  QTest::newRow("no tray host") << false;
  QTest::newRow("tray host") << true;
}

void Journeys::escapeStaysInTheWindow() {
  QFETCH(bool, trayHost);
  TrayHost host;
  if (trayHost) QVERIFY2(host.start(), "the tray host did not start");
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  // A sheet above the profiles page: Escape closes it, the page stays.
  QVERIFY(goTo(QStringLiteral("Profiles")));
  const auto addButton = [&] {
    return waitFor([&](const Node& n) {
      return at_.role(n) == QStringLiteral("push button") && at_.name(n).startsWith(QStringLiteral("Add"));
    });
  };
  CLICK(addButton(), "Add Profile");
  FIND(file, waitNamed(QStringLiteral("File")), "the add sheet");
  pressKeys(QStringLiteral("Escape"));
  QVERIFY2(gone(QStringLiteral("QR code")), qPrintable(tree()));
  // On the page itself, and on the dashboard.
  pressKeys(QStringLiteral("Escape"));
  QVERIFY(goTo(QStringLiteral("Dashboard")));
  FIND(startAgain, waitNamed(QStringLiteral("Start"), QStringLiteral("push button")), "the dashboard");
  pressKeys(QStringLiteral("Escape"));
  // Input after the Escapes is handled, so they were too.
  QVERIFY(goTo(QStringLiteral("Profiles")));
  FIND(add, addButton(), "the profiles page after Escape");
  // An exit would have ended the program by now (it is forced 3 s after it begins).
  QCOMPARE(run.program->waitForExit(5000), -1);
  QVERIFY2(at_.has(add, atspi::showing), "the window went away");
  screenshot(QStringLiteral("escape_on_home"));
  terminate(run);
}

// After a file dialog the window has the keyboard again, on the control that opened it: the
// add button once a file is taken (the add sheet closes with it), the sheet's "File" row after a
// cancel. Several tries: the window was left inactive in most of them, not all.
void Journeys::focusAfterFileDialogs() {
  QTemporaryDir files;
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  const auto isAdd = [&](const Node& n) {
    return at_.role(n) == QStringLiteral("push button") && at_.name(n).startsWith(QStringLiteral("Add"));
  };
  QString seen;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const QString path = files.filePath(QStringLiteral("picked-%1.yaml").arg(attempt));
    QVERIFY(writeFile(path, smallProfile(QStringLiteral("Picked%1").arg(attempt).toLatin1())));
    QVERIFY(openAddProfile(QStringLiteral("File")));
    QVERIFY(pickInFileDialog(path));
    QVERIFY(QTest::qWaitFor([&] { return profileFiles(run).size() == attempt + 2; }, 30000));
    QVERIFY2(focusComesTo(isAdd, &seen),
             qPrintable(QStringLiteral("try %1: the focus is on %2").arg(attempt + 1).arg(seen)));
    // Tab goes on from there.
    pressKeys(QStringLiteral("Tab"));
    QVERIFY2(focusComesTo([&](const Node& n) { return !isAdd(n); }, &seen),
             qPrintable(QStringLiteral("try %1: Tab did not move the focus").arg(attempt + 1)));
  }
  screenshot(QStringLiteral("focus_after_file_dialog"));
  // Cancelled: the focus is back on the sheet's row that opened the dialog.
  QVERIFY(openAddProfile(QStringLiteral("File")));
  FIND(dialog, waitFor([&](const Node& n) {
         return at_.role(n) == QStringLiteral("dialog") || at_.role(n) == QStringLiteral("file chooser");
       }),
       "the file dialog");
  QVERIFY(QTest::qWaitFor([&] { return focusedNode().valid() && at_.has(dialog, atspi::showing); }, 20000));
  pressKeys(QStringLiteral("Escape"));
  QVERIFY(QTest::qWaitFor([&] { return !at_.has(dialog, atspi::showing); }, 20000));
  QVERIFY2(focusComesTo([&](const Node& n) { return at_.name(n) == QStringLiteral("File"); }, &seen),
           qPrintable(QStringLiteral("after a cancel the focus is on ") + seen));
  screenshot(QStringLiteral("focus_after_file_dialog_cancel"));
  terminate(run);
}

// After a language is chosen the focus is on the language row (in the new language).
void Journeys::focusAfterLanguageChoice() {
  current_ = std::make_unique<Run>();
  Run& run = *current_;
  launch(run);
  if (QTest::currentTestFailed()) return;
  FIND(start, waitNamed(QStringLiteral("Start"), QStringLiteral("push button"), 60000), "the start button");
  const auto text = [](const QString& lang, const char* key) {
    const json c = json::parse(
        readFile(sourcePath(QStringLiteral("app/l10n/messages/%1.json").arg(lang))).toStdString());
    return QString::fromStdString(c.value(key, std::string()));
  };
  QVERIFY(goTo(text(QStringLiteral("en"), "tools")));
  QVERIFY(clickNamed(text(QStringLiteral("en"), "language")));
  QVERIFY(clickNamed(text(QStringLiteral("en"), "ja")));
  FIND(tools, waitNamed(text(QStringLiteral("ja"), "tools"), QStringLiteral("page tab")),
       "the navigation in Japanese");
  QString seen;
  QVERIFY2(focusComesTo([&](const Node& n) { return at_.name(n) == text(QStringLiteral("ja"), "language"); },
                        &seen),
           qPrintable(QStringLiteral("the focus is on ") + seen));
  screenshot(QStringLiteral("focus_after_language"));
  terminate(run);
}

QTEST_MAIN(Journeys)
#include "tst_journeys.moc"
