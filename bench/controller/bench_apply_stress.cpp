// Repeated applies of large profiles in the assembled program (its composition root in this
// process, the stand-in engine as a real process over the real socket), one after another and
// overlapping: every apply must end, either applied (config.yaml holds the profile and its
// groups are shown) or failed with a notice. Run it on a loaded machine (bench/controller/
// apply_stress.sh adds the load); a round that does neither within the cap is a lost apply.
//
//   bench_apply_stress [ROUNDS] [PROXIES] [CAP_S]   default 12 rounds of 20000 proxies, 300 s cap
//
// The proxy runs throughout (as it does for a user), so the traffic polls go on while the
// engine loads. With VELMORA_STRESS_TRACE set, the requests the engine received are printed
// every second on stderr with the time since the round began.
//
// Three such profiles; each switch goes to the next one. Rounds take turns: a plain switch; a
// second switch made while the first one's apply runs (3 s after it began); two
// switches 300 ms apart (the first apply gives way to the second). Each round's outcome is printed as it
// ends; the last line counts them, and the exit code is non-zero when any apply did not end.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "application.h"
#include "base/memory.h"
#include "common/path.h"
#include "composition.h"
#include "controller/app_controller.h"
#include "controller/exit.h"
#include "core/core_controller.h"
#include "models/profile.h"
#include "providers/global_state.h"

using namespace velmora;

namespace {

Store& store() {
  return globalState().store();
}

// The engine's record of the requests it received; with tracing on, what is new is printed.
QString g_record;
qint64 g_recordRead = 0;
QElapsedTimer g_roundClock;

void traceRequests() {
  static const bool on = qEnvironmentVariableIsSet("VELMORA_STRESS_TRACE");
  if (!on) return;
  QFile file(g_record);
  if (!file.open(QIODevice::ReadOnly) || !file.seek(g_recordRead)) return;
  const QByteArray fresh = file.readAll();
  const int end = fresh.lastIndexOf('\n') + 1;
  g_recordRead += end;
  QByteArray methods;
  for (const QByteArray& line : fresh.left(end).split('\n')) {
    const int at = line.indexOf("\"method\":\"");
    if (at >= 0) methods += " " + line.mid(at + 10, line.indexOf('"', at + 10) - at - 10);
  }
  if (!methods.isEmpty())
    std::fprintf(stderr, "%8.1f s:%s\n", double(g_roundClock.elapsed()) / 1000.0, methods.constData());
}

bool waitUntil(const std::function<bool()>& done, int capMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  QTimer trace;
  trace.setInterval(1000);
  QObject::connect(&trace, &QTimer::timeout, &traceRequests);
  trace.start();
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(capMs, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Failures the apply's runner reports (logged as "===> " and shown as a notice), and the end of
// the engine, as the program logs them.
int g_failures = 0;
int g_engineEnds = 0;
QString g_lastFailure;
QtMessageHandler g_previous = nullptr;

void watchLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith(QLatin1String("[APP] "))) {
    // The apply's runner has no title: its failures are logged as "null===> <error>".
    if (text.startsWith(QLatin1String("[APP] null===> "))) {
      ++g_failures;
      g_lastFailure = text.mid(6);
    }
    if (text.contains(QLatin1String("The engine stopped"))) ++g_engineEnds;
    return;  // the program's own log stays out of the figures
  }
  if (g_previous) g_previous(type, context, text);
}

// A profile of `proxies` proxies and one group per ten of them, each listing 500 proxies; its
// group names carry `tag`, so the groups shown tell which profile the engine holds.
void writeProfile(const QString& path, int proxies, const QByteArray& tag) {
  QByteArray out = "mixed-port: 17890\nmode: rule\nlog-level: info\nproxies:\n";
  for (int i = 0; i < proxies; ++i)
    out += "  - {name: \"proxy-" + QByteArray::number(i) +
           "\", type: http, server: 203.0.113.1, port: " + QByteArray::number(20000 + i % 20000) + "}\n";
  out += "proxy-groups:\n";
  const int groups = std::max(1, proxies / 10);
  for (int g = 0; g < groups; ++g) {
    out += "  - name: \"" + tag + " " + QByteArray::number(g) + "\"\n    type: select\n    proxies:\n";
    for (int k = 0; k < std::min(500, proxies); ++k)
      out += "      - \"proxy-" + QByteArray::number((g * 500 + k) % proxies) + "\"\n";
  }
  out += "rules:\n  - MATCH," + tag + " 0\n";
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) std::abort();
}

bool groupsShow(const QByteArray& tag) {
  const std::string first = (tag + " 0").toStdString();
  for (const Group& g : store().app().groups)
    if (g.name == first) return true;
  return false;
}

bool configHolds(const QByteArray& tag) {
  QFile file(AppPath::instance().configFilePath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  return file.read(64 * 1024 * 1024).contains("MATCH," + tag + " 0");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
  const int proxies = argc > 2 ? std::max(10, std::atoi(argv[2])) : 20000;
  const int capS = argc > 3 ? std::max(10, std::atoi(argv[3])) : 300;
  returnLargeBlocksWhenFreed();
  controller::armForcedExit(std::chrono::hours(24));
  QTemporaryDir home;
  QTemporaryDir xdg;
  qputenv("VELMORA_DATA_DIR", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
  qputenv("VELMORA_SAMPLE_PROFILE", VELMORA_SOURCE_DIR "/samples/sample-profile.yaml");
  qputenv("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
  qputenv("VELMORA_IP_URL", "http://127.0.0.1:9/");
  g_record = xdg.filePath("engine-requests.txt");
  qputenv("TESSARIC_RECORD", g_record.toUtf8());
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  AppPath::instance().setExecutableDirPath(QStringLiteral(VELMORA_RUNTIME_DIR));
  core::CoreController::instance().setAssetRoot(QStringLiteral(VELMORA_RUNTIME_DIR "/assets"));
  g_previous = qInstallMessageHandler(watchLog);

  int applied = 0, failed = 0, lost = 0;
  {
    auto program =
        std::make_unique<app::DesktopProgram>(QStringList{QCoreApplication::applicationFilePath()});
    const bool started = waitUntil(
        [&] {
          return program->application() && store().app().isInit &&
                 store().app().coreStatus == CoreStatus::connected && !store().app().groups.empty();
        },
        capS * 1000);
    if (!started) {
      std::printf("the program did not start within %d s\n", capS);
      return 1;
    }
    // The proxy started, without touching the desktop's proxy settings.
    auto props = store().config().networkProps;
    props.systemProxy = false;
    store().set<Slice::NetworkSetting>(props);
    bool running = false;
    auto start = [&]() -> QCoro::Task<void> {
      co_await program->application()->controller().updateStatus(true);
      running = true;
    };
    auto starting = start();
    if (!waitUntil([&] { return running && store().app().runTime.has_value(); }, capS * 1000)) {
      std::printf("the proxy did not start within %d s\n", capS);
      return 1;
    }
    runFor(2000);
    const QByteArray tags[3] = {"Alpha", "Beta", "Gamma"};
    Profile profiles[3] = {Profile::normal("stress-alpha"), Profile::normal("stress-beta"),
                           Profile::normal("stress-gamma")};
    for (int i = 1; i < 3; ++i) profiles[i].id = std::to_string(std::stoll(profiles[0].id) + i);
    for (int i = 0; i < 3; ++i) {
      writeProfile(*AppPath::instance().getProfilePath(QString::fromStdString(profiles[i].id)), proxies,
                   tags[i]);
      store().setProfile(profiles[i]);
    }
    std::printf("%d rounds of applies of profiles of %d proxies, %d groups; cap %d s each\n", rounds, proxies,
                proxies / 10, capS);
    std::fflush(stdout);
    int on = 2;  // the profile the last switch went to; each switch goes to the next one
    auto switchToNext = [&] {
      on = (on + 1) % 3;
      store().set<Slice::CurrentProfileId>(profiles[on].id);
    };
    for (int round = 0; round < rounds; ++round) {
      const int kind = round % 3;
      const char* what = kind == 0   ? "switch"
                         : kind == 1 ? "switch during an apply"
                                     : "two switches 300 ms apart";
      const int failuresBefore = g_failures;
      const int endsBefore = g_engineEnds;
      QElapsedTimer clock;
      clock.start();
      g_roundClock.start();
      switchToNext();
      if (kind != 0) {
        runFor(kind == 1 ? 3000 : 300);
        switchToNext();
      }
      const QByteArray tag = tags[on];
      bool done = false;
      bool ok = false;
      waitUntil(
          [&] {
            if (g_failures > failuresBefore || g_engineEnds > endsBefore) done = true;
            if (groupsShow(tag) && !store().app().loading && configHolds(tag)) ok = done = true;
            return done;
          },
          capS * 1000);
      const double seconds = double(clock.elapsed()) / 1000.0;
      if (ok) {
        ++applied;
        std::printf("  round %2d (%s): applied in %.1f s\n", round + 1, what, seconds);
      } else if (done) {
        ++failed;
        std::printf("  round %2d (%s): failed with a notice after %.1f s: %s\n", round + 1, what, seconds,
                    qPrintable(g_lastFailure));
      } else if (!store().app().runTime) {
        ++failed;
        std::printf("  round %2d (%s): the run stopped after %.1f s\n", round + 1, what, seconds);
      } else {
        ++lost;
        std::printf("  round %2d (%s): DID NOT END within %d s (config.yaml %lld bytes, %zu groups shown)\n",
                    round + 1, what, capS,
                    static_cast<long long>(QFileInfo(AppPath::instance().configFilePath()).size()),
                    store().app().groups.size());
      }
      std::fflush(stdout);
      // The engine gone: nothing after this can apply.
      if (g_engineEnds > endsBefore) {
        std::printf("  the engine ended during round %d; no later apply can reach it\n", round + 1);
        break;
      }
      runFor(1000);
    }
    program.reset();
  }
  std::printf("%d applies: %d applied, %d failed with a notice, %d did not end\n", applied + failed + lost,
              applied, failed, lost);
  return lost == 0 ? 0 : 1;
}
