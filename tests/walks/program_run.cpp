/*
 * Runs the desktop program in this process under a temporary home and a fixed English locale, then
 * runs a QTest object inside it once it is ready. runInProgram sets the environment, stores the
 * test and its arguments in file globals, registers armWalk as a pre-routine and calls runDesktop.
 * armWalk polls programReady every 100 ms for up to 60 s, runs the test after a further 500 ms,
 * and endProgram ends the program through the controller's exit sequence. The globals carry the
 * test into the timer and its failure count back out.
 */
#include "program_run.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "base/guarded.h"
#include "composition.h"
#include "controller/app_controller.h"
#include "providers/global_state.h"
#include "widgets/motion.h"

namespace walks {

namespace {

QObject* g_test = nullptr;
QStringList g_arguments;
// Starts at 1 so that a run where the test never executes still reports failure.
int g_failures = 1;

bool programReady() {
  const Store& store = globalState().store();
  // Ready needs a connected core, at least one group and a finished init, and then a visible
  // top-level window, where a main window is checked first and otherwise any visible window that
  // is not a menu counts.
  if (store.app().coreStatus != CoreStatus::connected || store.app().groups.empty() || !store.app().isInit)
    return false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->inherits("QMainWindow")) return true;
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && !w->inherits("QMenu")) return true;
  }
  return false;
}

void endProgram() {
  auto* controller = globalState().appController<velmora::controller::AppController>();
  // Without a controller the event loop quits with code 1 directly.
  if (!controller) {
    QCoreApplication::exit(1);
    return;
  }
  detach(controller->handleExit(), QStringLiteral("walk exit"));
}

// Runs as the program's QApplication is made: waits for the ready window, then the test.
void armWalk() {
  velmora::ui::motion::setScale(0);
  auto* poll = new QTimer(qApp);
  poll->setInterval(100);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(poll, &QTimer::timeout, qApp, [poll, clock] {
    const bool ready = programReady();
    // While not ready, polling continues until 60000 ms have passed, and then the code below runs
    // once with ready false.
    if (!ready && clock->elapsed() < 60000) return;
    poll->stop();
    poll->deleteLater();
    // The clock is owned by this lambda and freed only here, once polling ends.
    delete clock;
    if (!ready) {
      std::fprintf(stderr, "the program never showed the engine's groups\n");
      endProgram();
      return;
    }
    // The first frame's deferred work (update check, address lookup) settles first.
    QTimer::singleShot(500, qApp, [] {
      g_failures = QTest::qExec(g_test, g_arguments);
      endProgram();
    });
  });
  poll->start();
}

}  // namespace

int runInProgram(int argc, char** argv, QObject* test) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  const QByteArray path = QFile::encodeName(home.path());
  qputenv("HOME", path);
  qputenv("XDG_DATA_HOME", path + "/.local/share");
  qputenv("XDG_CONFIG_HOME", path + "/.config");
  qputenv("XDG_CACHE_HOME", path + "/.cache");
  qputenv("LANG", "en_US.UTF-8");
  qputenv("LANGUAGE", "en_US");
  qunsetenv("VELMORA_DATA_DIR");
  const QString source = qEnvironmentVariable("VELMORA_SOURCE_DIR");
  qputenv("VELMORA_SAMPLE_PROFILE",
          QFile::encodeName(source + QStringLiteral("/samples/sample-profile.yaml")));
  g_test = test;
  // The test's own arguments (-v2, a function name) go to QTest, not to the program.
  g_arguments = QStringList{QString::fromLocal8Bit(argv[0])};
  for (int i = 1; i < argc; ++i) g_arguments << QString::fromLocal8Bit(argv[i]);
  qAddPreRoutine(armWalk);
  // The program gets only argv[0], so QTest options never reach its own argument parsing.
  char* programArgv[] = {argv[0], nullptr};
  const int code = runDesktop(1, programArgv);
  if (code != 0) std::fprintf(stderr, "the program ended with %d\n", code);
  // For example, 2 test failures return 2, no failures with program code 3 return 1, and both zero
  // return 0.
  return g_failures != 0 ? g_failures : (code != 0 ? 1 : 0);
}

}  // namespace walks
