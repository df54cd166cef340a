// Figures of the assembled program: the composition root that `Velmora` runs (DesktopProgram),
// in this process, on a temporary data folder, with the stand-in engine as a real process over
// the real socket, and the program's own window and screens. Each figure runs in a process of
// its own (this program started again with the figure's name), so none inherits another's heap.
//
//   bench_program                 every figure below
//   bench_program calls           requests sent to the engine during start-up
//   bench_program apply [N]       applying a profile of N proxies (default 20000 and 5000) named
//                                 as subscriptions name them: the longest stretch the window
//                                 could not react, and peak memory
//   bench_program idle [S]        CPU of the idle program over S seconds (default 60): shown,
//                                 shown with the engine started, hidden with the engine started
//   bench_program events PAGE [N] a burst of N log events (default 200000) pushed by the engine
//                                 while PAGE (dashboard or logs) is shown: the rate at which the
//                                 program takes them, its CPU per event, the longest stall
//   bench_program apply N latin   the same with the proxies named "proxy-N"
//   bench_program apply N rules   rule-heavy: groups of ten proxies and 20 N rules of mixed kinds
//                                 (N = 20000: 400,000 rules, config.yaml about 24 MB)
//   bench_program traffic [S] [C] the dashboard with C connections (default 20) through the
//                                 engine, idle and then each moving 128 B every 5 s: UI-thread
//                                 CPU and frames per second over S seconds (default 20)
//   bench_program proxies [G] [latin]  visits to the proxies page with 5,000 proxies in G groups
//                                 (default 500) named as subscriptions name them (flags, other
//                                 scripts), or in Latin letters alone: the first, a later one,
//                                 other groups chosen; for a visit also how long its frames
//                                 show cards without their names
//   bench_program connections [N] the connections page with N live connections (default 5000),
//                                 polled once a second: UI time per poll, memory while shown and
//                                 after leaving (N = 0: what polling itself costs)
//   bench_program profiles [N]    the profiles page with N subscriptions besides the sample (default
//                                 3000; 30 for the same page small): the longest stretch of its
//                                 first show, the longest stretch and the count over 16 ms until
//                                 every card is made, the UI-thread CPU and longest stretch of a
//                                 sync started from a card, the UI-thread CPU of one frame of
//                                 its spinner, and how long the program then takes to end
//
// A stall is the longest gap between two turns of the event loop, seen by a 1 ms timer.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "../support/profile_names.h"
#include "application.h"
#include "base/memory.h"
#include "common/path.h"
#include "composition.h"
#include "controller/exit.h"
#include "core/core_controller.h"
#include "core/event.h"
#include "desktop_shell.h"
#include "manager/main_window.h"
#include "manager/window.h"
#include "models/profile.h"
#include "providers/global_state.h"
#include "views/connection/connections_view.h"
#include "views/connection/logs_view.h"
#include "views/connection/tracker_infos_model.h"
#include "views/dashboard/intranet_ip.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profiles_view.h"
#include "views/proxies/group_tab_bar.h"
#include "views/proxies/proxy_items_area.h"
#include "widgets/circle_loading.h"
#include "widgets/motion.h"

using namespace velmora;

namespace {

Store& store() {
  return globalState().store();
}

// Runs the event loop until `done` holds or `capMs` passed; gives `done()`.
bool waitUntil(const std::function<bool()>& done, int capMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(capMs, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

// Runs the event loop for `ms` with nothing of the benchmark's own waking it.
void runFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The longest gaps between turns of the UI thread's event loop, seen by a 1 ms timer: in wall
// time, and in CPU time of the UI thread (on a loaded machine a wall gap may be time the thread
// waited for a processor; the CPU gap is work the loop did without a turn).
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    ticks_.reserve(1 << 15);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double now = monotonicMs(CLOCK_MONOTONIC);
      const double cpu = monotonicMs(CLOCK_THREAD_CPUTIME_ID);
      const double gapMs = now - last_;
      const double busyMs = cpu - lastCpu_;
      last_ = now;
      lastCpu_ = cpu;
      longest_ = std::max(longest_, gapMs);
      longestBusy_ = std::max(longestBusy_, busyMs);
      if (busyMs > 16) ++busyOver16_;
      if (busyMs > 8) ++busyOver8_;
      ticks_.push_back({now, gapMs, busyMs});
      // For a profiler's time filter: where the long stalls lay on the monotonic clock.
      if ((gapMs > 50 || busyMs > 8) && qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
        std::fprintf(stderr, "stall %.1f ms (UI CPU %.1f ms): %.6f,%.6f\n", gapMs, busyMs,
                     (now - gapMs) / 1e3, now / 1e3);
    });
  }
  void start() {
    last_ = monotonicMs(CLOCK_MONOTONIC);
    lastCpu_ = monotonicMs(CLOCK_THREAD_CPUTIME_ID);
    timer_.start();
  }
  void stop() { timer_.stop(); }
  // The stretches that ended within (fromMs, toMs] on the monotonic clock, or up to the first
  // tick at or after toMs when `through` is set (the stretch that holds a moment).
  struct Stretches {
    double longestWall = 0;
    double longestCpu = 0;
    int cpuOver16 = 0;
    int count = 0;
  };
  Stretches between(double fromMs, double toMs, bool through = false) const {
    Stretches out;
    for (const Tick& t : ticks_) {
      if (t.endMs <= fromMs) continue;
      if (t.endMs > toMs && (!through || t.endMs - t.gapMs > toMs)) break;
      out.longestWall = std::max(out.longestWall, t.gapMs);
      out.longestCpu = std::max(out.longestCpu, t.busyMs);
      if (t.busyMs > 16) ++out.cpuOver16;
      ++out.count;
    }
    return out;
  }
  // The end of the stretch that holds `ms` (or `ms` when no tick came after it).
  double endOfStretchAt(double ms) const {
    for (const Tick& t : ticks_)
      if (t.endMs >= ms) return t.endMs;
    return ms;
  }
  static double monotonicMs() { return monotonicMs(CLOCK_MONOTONIC); }
  void print() const {
    std::printf(
        "  longest UI stall %.1f ms wall, %.1f ms of UI-thread CPU; CPU stalls over 16 ms: %d, over 8 ms: "
        "%d\n",
        longest_, longestBusy_, busyOver16_, busyOver8_);
  }

 private:
  static double monotonicMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }

  struct Tick {
    double endMs;  // monotonic
    double gapMs;
    double busyMs;
  };
  QTimer timer_;
  std::vector<Tick> ticks_;
  double last_ = 0;
  double lastCpu_ = 0;
  double longest_ = 0;
  double longestBusy_ = 0;
  int busyOver16_ = 0;
  int busyOver8_ = 0;
};

qint64 residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return -1;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// The largest resident size seen every millisecond on a thread of its own. With
// VELMORA_BENCH_TIMELINE set it also prints, every 100 ms, the largest size of that stretch and
// the engine requests received meanwhile (from the engine's record of them), to tell which
// step of the work the peak lies in.
class PeakSampler {
 public:
  explicit PeakSampler(QString record = {}) : record_(std::move(record)) {}
  void start() {
    running_ = true;
    peak_ = residentBytes();
    const bool timeline = qEnvironmentVariableIsSet("VELMORA_BENCH_TIMELINE");
    thread_ = std::thread([this, timeline] {
      QElapsedTimer clock;
      clock.start();
      qint64 stretchPeak = 0;
      qint64 recordRead = QFileInfo(record_).size();
      int stretch = 0;
      while (running_) {
        const qint64 now = residentBytes();
        peak_ = std::max<qint64>(peak_, now);
        stretchPeak = std::max(stretchPeak, now);
        if (timeline && clock.elapsed() >= (stretch + 1) * 100) {
          QByteArray methods;
          QFile file(record_);
          if (file.open(QIODevice::ReadOnly) && file.seek(recordRead)) {
            const QByteArray fresh = file.readAll();
            recordRead += fresh.size();
            for (const QByteArray& line : fresh.split('\n')) {
              const int at = line.indexOf("\"method\":\"");
              if (at >= 0) methods += " " + line.mid(at + 10, line.indexOf('"', at + 10) - at - 10);
            }
          }
          std::fprintf(stderr, "%6d ms %7.1f MB%s\n", (stretch + 1) * 100, double(stretchPeak) / 1e6,
                       methods.constData());
          stretchPeak = 0;
          ++stretch;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  qint64 stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  QString record_;
  std::atomic<bool> running_{false};
  std::atomic<qint64> peak_{0};
  std::thread thread_;
};

// CPU seconds of this process (all threads).
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Proxy names as subscriptions give them: a flag, the place in its own script (Chinese,
// Japanese, Korean, Cyrillic and others), a number and now and then the line's tag, most of
// them 16 to 30 bytes long; or "proxy-N" in Latin letters alone.
QByteArray proxyName(int i, bool latin) {
  if (latin) return "proxy-" + QByteArray::number(i);
  static const char* const places[] = {
      "🇭🇰 香港",   "🇯🇵 東京",  "🇺🇸 美国", "🇸🇬 新加坡", "🇩🇪 德国", "🇬🇧 London", "🇰🇷 서울",   "🇹🇼 台北",
      "🇷🇺 Москва", "🇫🇷 Paris", "🇳🇱 荷兰", "🇮🇳 印度",   "🇺🇦 Київ", "🇹🇷 土耳其", "🇨🇦 加拿大", "🇦🇺 悉尼"};
  static const char* const tags[] = {"", "", "", " IEPL", " ✨", " x2"};
  constexpr int kPlaces = int(std::size(places));
  return QByteArray(places[i % kPlaces]) + " " + QByteArray::number(i / kPlaces + 1).rightJustified(3, '0') +
         tags[(i / kPlaces) % int(std::size(tags))];
}

// The shape of a profile applied: one group per ten proxies, each listing 500 of them and 1,000
// rules in all; or rule-heavy, as large rule sets make it: each group listing its own ten proxies
// and twenty rules per proxy (400,000 for 20,000 proxies).
enum class Shape { members, rules };

// A profile of `proxies` proxies in one group per ten of them, of the given shape.
qint64 writeProfile(const QString& path, int proxies, bool latin, Shape shape = Shape::members) {
  QByteArray out = "mixed-port: 17890\nmode: rule\nlog-level: info\nproxies:\n";
  for (int i = 0; i < proxies; ++i)
    out += "  - {name: \"" + proxyName(i, latin) +
           "\", type: http, server: 203.0.113.1, port: " + QByteArray::number(20000 + i % 20000) + "}\n";
  out += "proxy-groups:\n";
  const int groups = std::max(1, proxies / 10);
  for (int g = 0; g < groups; ++g) {
    out += "  - name: \"Group " + QByteArray::number(g) + "\"\n    type: select\n    proxies:\n";
    if (shape == Shape::members) {
      for (int k = 0; k < std::min(500, proxies); ++k)
        out += "      - \"" + proxyName((g * 500 + k) % proxies, latin) + "\"\n";
    } else {
      for (int k = 0; k < 10; ++k) out += "      - \"" + proxyName((g * 10 + k) % proxies, latin) + "\"\n";
    }
  }
  out += "rules:\n";
  if (shape == Shape::members) {
    for (int i = 0; i < 1000; ++i)
      out += "  - DOMAIN-SUFFIX,site-" + QByteArray::number(i) + ".example,Group " +
             QByteArray::number(i % groups) + "\n";
  } else {
    // The kinds a large rule set mixes, each sending to a group or straight out.
    static const char* const kinds[] = {"DOMAIN-SUFFIX", "DOMAIN",  "DOMAIN-KEYWORD",
                                        "DOMAIN-SUFFIX", "IP-CIDR", "DOMAIN-SUFFIX"};
    for (int i = 0; i < proxies * 20; ++i) {
      const int kind = i % int(std::size(kinds));
      const QByteArray target = i % 7 == 0 ? QByteArray("DIRECT") : "Group " + QByteArray::number(i % groups);
      if (kind == 4)
        out += "  - IP-CIDR,10." + QByteArray::number((i >> 16) & 255) + "." +
               QByteArray::number((i >> 8) & 255) + "." + QByteArray::number(i & 255) + "/32," + target +
               ",no-resolve\n";
      else
        out += "  - " + QByteArray(kinds[kind]) + "," + (kind == 2 ? "track" : "cdn-") +
               QByteArray::number(i) +
               (kind == 2 ? "" : ".site-" + QByteArray::number(i % 997) + ".example") + "," + target + "\n";
    }
  }
  out += "  - MATCH,DIRECT\n";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) std::abort();
  return out.size();
}

struct Program {
  std::unique_ptr<app::DesktopProgram> program;
  MainWindow* window() const { return program->shell().mainWindow(); }
  controller::AppController& controller() const { return program->application()->controller(); }
};

// The program started on the sample profile, until that profile is applied and shown.
bool startProgram(Program& p) {
  p.program = std::make_unique<app::DesktopProgram>(QStringList{QCoreApplication::applicationFilePath()});
  return waitUntil(
      [&] {
        return p.program->application() && store().app().isInit &&
               store().app().coreStatus == CoreStatus::connected && !store().app().groups.empty();
      },
      90000);
}

int countLines(const QByteArray& record, const QByteArray& method) {
  int n = 0;
  for (const QByteArray& line : record.split('\n'))
    if (line.contains("\"method\":\"" + method + "\"")) ++n;
  return n;
}

int figureCalls(Program& p, const QString& record) {
  if (!startProgram(p)) return 1;
  runFor(3000);
  QFile file(record);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray lines = file.readAll();
  std::printf("requests sent during start-up (sample profile, 3 s after it was applied):\n");
  for (const char* method : {"getIsInit", "initClash", "startLog", "stopLog", "getConfig", "setupConfig",
                             "getProxies", "getExternalProviders"})
    std::printf("  %-22s %d\n", method, countLines(lines, method));
  return 0;
}

int figureApply(Program& p, int proxies, bool latin, Shape shape, const QString& record) {
  if (!startProgram(p)) return 1;
  runFor(2000);
  // The profile's file is in place as a download or a picked file leaves it (written off the
  // UI thread); adding the profile and making it current applies it.
  Profile profile = Profile::normal(QStringLiteral("bench-%1").arg(proxies).toStdString());
  const qint64 profileBytes = writeProfile(
      *AppPath::instance().getProfilePath(QString::fromStdString(profile.id)), proxies, latin, shape);
  const std::size_t groups = std::size_t(std::max(1, proxies / 10));
  runFor(1000);
  const qint64 idle = residentBytes();
  StallProbe probe;
  PeakSampler sampler(record);
  sampler.start();
  probe.start();
  QElapsedTimer clock;
  clock.start();
  store().setProfile(profile);
  store().set<Slice::CurrentProfileId>(profile.id);
  const bool applied = waitUntil([&] { return store().app().groups.size() > groups; }, 300000);
  const double appliedMs = double(clock.nsecsElapsed()) / 1e6;
  runFor(1500);
  probe.stop();
  const qint64 peak = sampler.stop();
  const qint64 written = QFileInfo(AppPath::instance().configFilePath()).size();
  std::printf(
      "apply of a profile of %d proxies named in %s, %zu groups of %d, %d rules (profile %.1f MB, "
      "config.yaml "
      "%.1f MB)%s:\n",
      proxies, latin ? "Latin letters" : "several scripts with emoji", groups,
      shape == Shape::rules ? 10 : 500, shape == Shape::rules ? proxies * 20 : 1000,
      double(profileBytes) / 1e6, double(written) / 1e6, applied ? "" : " NOT APPLIED");
  std::printf("  groups shown after %.0f ms\n", appliedMs);
  probe.print();
  std::printf("  resident: idle %.1f MB, peak %.1f MB: +%.1f MB = %.2f x config.yaml (goal < 3 x)\n",
              double(idle) / 1e6, double(peak) / 1e6, double(peak - idle) / 1e6,
              double(peak - idle) / double(std::max<qint64>(1, written)));
  return applied ? 0 : 1;
}

// Repaints of the window: one update request per frame it draws.
class FrameCounter : public QObject {
 public:
  explicit FrameCounter(QWidget* window) { window->installEventFilter(this); }
  int frames = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++frames;
    return false;
  }
};

// Paints per widget class (with VELMORA_BENCH_PAINTS set): what the idle program redraws.
class PaintCounter : public QObject {
 public:
  PaintCounter() {
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_PAINTS")) qApp->installEventFilter(this);
  }
  void print(const char* what) {
    if (counts_.empty()) return;
    std::fprintf(stderr, "    paints (%s):", what);
    for (const auto& [name, n] : counts_) std::fprintf(stderr, " %s %d;", name.constData(), n);
    std::fprintf(stderr, "\n");
    counts_.clear();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++counts_[QByteArray(object->metaObject()->className())];
    return false;
  }

 private:
  std::map<QByteArray, int> counts_;
};

// How often each thread of this process was woken: its voluntary context switches (a thread
// that sleeps in poll or on a condition and is woken counts one), by thread id.
struct ThreadWakes {
  QByteArray name;
  qint64 wakes = 0;
};
std::map<QString, ThreadWakes> threadWakes() {
  std::map<QString, ThreadWakes> out;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(tid + "/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;
    ThreadWakes t;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("Name:")) t.name = line.mid(5).trimmed();
      if (line.startsWith("voluntary_ctxt_switches:")) t.wakes = line.mid(24).trimmed().toLongLong();
    }
    out[tid] = t;
  }
  return out;
}

// Engine requests of one method in the engine's record so far.
int recordedCalls(const QString& record, const QByteArray& method) {
  QFile file(record);
  return file.open(QIODevice::ReadOnly) ? countLines(file.readAll(), method) : 0;
}

int figureIdle(Program& p, int seconds, const QString& record) {
  if (!startProgram(p)) return 1;
  auto* tile = p.window()->findChild<views::dashboard::IntranetIpTile*>();
  waitUntil([&] { return tile && !tile->isLoading(); }, 20000);
  runFor(3000);
  FrameCounter frames(p.window()->window());
  PaintCounter paints;
  auto measure = [&](const char* what) {
    paints.print("before");
    const double before = cpuSeconds();
    const auto wakesBefore = threadWakes();
    const int polls = recordedCalls(record, "getTraffic");
    const int drawn = frames.frames;
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const double s = double(clock.elapsed()) / 1000.0;
    const double percent = 100.0 * (cpuSeconds() - before) / s;
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
      std::fprintf(stderr, "%s: %.6f to %.6f\n", what, (StallProbe::monotonicMs() - s * 1000) / 1e3,
                   StallProbe::monotonicMs() / 1e3);
    const auto wakesAfter = threadWakes();
    std::printf("  %-40s %.3f %% of a core; %.1f frames/s, %.2f update passes/s\n", what, percent,
                double(frames.frames - drawn) / s, double(recordedCalls(record, "getTraffic") - polls) / s);
    // The UI thread (the process's own id) and every other thread that woke at least once a
    // second, the benchmark's own 1-per-figure timer aside.
    const QString ui = QString::number(QCoreApplication::applicationPid());
    std::vector<std::pair<double, QByteArray>> busy;
    for (const auto& [tid, after] : wakesAfter) {
      const auto was = wakesBefore.find(tid);
      const double perSecond = double(after.wakes - (was == wakesBefore.end() ? 0 : was->second.wakes)) / s;
      if (tid == ui)
        busy.insert(busy.begin(), {perSecond, "UI thread"});
      else if (perSecond >= 0.5)
        busy.emplace_back(perSecond, after.name);
    }
    std::sort(busy.begin() + 1, busy.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("    wake-ups per second:");
    for (const auto& [perSecond, name] : busy) std::printf(" %s %.1f;", name.constData(), perSecond);
    std::printf("\n");
    paints.print(what);
  };
  std::printf("CPU of the idle program over %d s each (dashboard page):\n", seconds);
  measure("shown, engine stopped");
  // Started without touching the desktop's proxy settings.
  auto props = store().config().networkProps;
  props.systemProxy = false;
  store().set<Slice::NetworkSetting>(props);
  bool started = false;
  auto start = [&]() -> QCoro::Task<void> {
    co_await p.controller().updateStatus(true);
    started = true;
  };
  auto task = start();
  waitUntil([&] { return started; }, 30000);
  runFor(3000);
  measure("shown, engine started (goal <= 0.25 %)");
  // Hidden to the tray; drawing pauses 5 s later.
  p.program->shell().window().hide();
  runFor(6000);
  measure("hidden, engine started (goal <= 0.1 %)");
  return started ? 0 : 1;
}

// Traffic through the engine's mixed port, made on a thread of its own with plain sockets so
// the UI thread sees only the program's work: `count` tunnels (HTTP CONNECT) to a loopback
// server, each writing `bytes` every `everyMs` that the server writes back, the tunnels' turns
// spread over the period.
class TrafficSource {
 public:
  ~TrafficSource() { stop(); }
  // Opens the tunnels; false when the engine's port does not take them within 30 s.
  bool open(int proxyPort, int count) {
    server_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(server_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(server_, 64) != 0 ||
        ::getsockname(server_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    const int port = ntohs(address.sin_port);
    QElapsedTimer clock;
    clock.start();
    while (int(clients_.size()) < count) {
      if (clock.elapsed() > 30000) return false;
      const int client = tunnel(proxyPort, port);
      if (client < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      const int accepted = ::accept(server_, nullptr, nullptr);
      if (accepted < 0) return false;
      clients_.push_back(client);
      served_.push_back(accepted);
    }
    return true;
  }
  // Each tunnel on its own schedule, spread over the period: the totals change every second.
  void start(int bytes, int everyMs) {
    running_ = true;
    thread_ = std::thread([this, bytes, everyMs] {
      const std::string block(std::size_t(bytes), 'x');
      std::vector<char> sink(65536);
      const auto begin = std::chrono::steady_clock::now();
      std::vector<std::chrono::steady_clock::time_point> next;
      for (std::size_t i = 0; i < clients_.size(); ++i)
        next.push_back(begin +
                       std::chrono::milliseconds(everyMs * std::int64_t(i) / std::int64_t(clients_.size())));
      while (running_) {
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < clients_.size(); ++i) {
          if (now < next[i]) continue;
          next[i] += std::chrono::milliseconds(everyMs);
          if (::send(clients_[i], block.data(), block.size(), MSG_NOSIGNAL) < 0) continue;
          readSome(served_[i], sink, block.size());
          if (::send(served_[i], block.data(), block.size(), MSG_NOSIGNAL) < 0) continue;
          readSome(clients_[i], sink, block.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    for (const int fd : clients_) ::close(fd);
    for (const int fd : served_) ::close(fd);
    clients_.clear();
    served_.clear();
    if (server_ >= 0) ::close(std::exchange(server_, -1));
  }

 private:
  static int tunnel(int proxyPort, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(proxyPort));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    const QByteArray request = "CONNECT 127.0.0.1:" + QByteArray::number(port) +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    QByteArray reply;
    char buffer[512];
    if (::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
      while (!reply.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, qsizetype(n));
      }
    }
    if (!reply.startsWith("HTTP/1.1 200") && !reply.startsWith("HTTP/1.0 200")) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  static void readSome(int fd, std::vector<char>& sink, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = ::recv(fd, sink.data(), sink.size(), 0);
      if (n <= 0) return;
      got += std::size_t(n);
    }
  }

  int server_ = -1;
  std::vector<int> clients_, served_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// A loopback port free at the moment of asking.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  return bound ? ntohs(address.sin_port) : -1;
}

// CPU time of this process's thread of the given name, from the scheduler's own count (ns).
double namedThreadCpuMs(const QByteArray& name) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + "/comm"));
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
    QFile stat(tasks.filePath(tid + "/schedstat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    return double(stat.readAll().split(' ').value(0).toLongLong()) / 1e6;
  }
  return 0;
}

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double uiCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Counts the log events the program's event manager hands out (after the program's own
// listener), noting the clocks at the first and at the `total`-th.
class BurstCounter : public core::CoreEventListener {
 public:
  explicit BurstCounter(int total) : total_(total) { core::CoreEventManager::instance().addListener(this); }
  ~BurstCounter() override { core::CoreEventManager::instance().removeListener(this); }

  struct Clocks {
    double wallMs = 0, uiMs = 0, readerMs = 0, processS = 0;
  };
  int count = 0;
  Clocks first, last;
  std::function<void()> onFirst, onLast;

  void onLog(const Log&) override {
    if (++count == 1) {
      first = now();
      if (onFirst) onFirst();
    }
    if (count == total_) {
      last = now();
      if (onLast) onLast();
    }
  }
  void onDelay(const Delay&) override {}
  void onRequest(const TrackerInfo&) override {}
  void onLoaded(const QString&) override {}
  void onCrash(const QString&, bool) override {}

 private:
  static Clocks now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return {double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6, uiCpuMs(), namedThreadCpuMs("engine reader"),
            cpuSeconds()};
  }
  int total_;
};

// The engine pushes the burst a while after the log setting is switched on (its scenario), so
// the page is in place before the first event.
int figureEvents(Program& p, const QString& page, int total) {
  if (!startProgram(p)) return 1;
  runFor(2000);
  BurstCounter counter(total);
  auto setting = store().config().appSetting;
  setting.openLogs = true;
  store().set<Slice::AppSetting>(setting);
  if (page == "logs") {
    p.controller().toPage(PageLabel::logs);
    if (!waitUntil(
            [&] {
              auto* view = p.window()->findChild<views::LogsView*>();
              return view && view->isVisible();
            },
            20000)) {
      std::fprintf(stderr, "the logs page did not show\n");
      return 1;
    }
  }
  runFor(300);
  if (counter.count > 0) {
    std::fprintf(stderr, "the burst began before the page was in place\n");
    return 1;
  }
  // Stalls from the first event to the turn after the last.
  StallProbe probe;
  counter.onFirst = [&] { probe.start(); };
  counter.onLast = [&] { QTimer::singleShot(0, [&] { probe.stop(); }); };
  const bool all = waitUntil([&] { return counter.count >= total; }, 180000);
  runFor(200);
  probe.stop();
  const double wallMs = counter.last.wallMs - counter.first.wallMs;
  if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
    std::fprintf(stderr, "burst: %.6f,%.6f\n", counter.first.wallMs / 1e3, counter.last.wallMs / 1e3);
  const double uiMs = counter.last.uiMs - counter.first.uiMs;
  const double readerMs = counter.last.readerMs - counter.first.readerMs;
  const double processMs = (counter.last.processS - counter.first.processS) * 1e3;
  std::printf("log burst of %d events, %s page shown%s:\n", total, qPrintable(page),
              all ? "" : " NOT ALL DELIVERED");
  std::printf("  handed out in %.0f ms = %.2f M events/s (goal >= 1 M/s)\n", wallMs,
              double(total) / wallMs / 1e3);
  std::printf(
      "  CPU per event: UI thread %.2f us (%.0f %% busy), engine reader %.2f us (%.0f %% busy), whole "
      "program %.2f us\n",
      uiMs * 1e3 / total, 100 * uiMs / wallMs, readerMs * 1e3 / total, 100 * readerMs / wallMs,
      processMs * 1e3 / total);
  // On a loaded machine the wall rate is what the scheduler allowed; the work per event bounds
  // the rate the two threads reach when each has a processor of its own.
  std::printf("  rate the UI and reader threads' work allows: %.2f M events/s\n",
              double(total) / std::max(uiMs, readerMs) / 1e3);
  probe.print();
  return all ? 0 : 1;
}

// The frames the window shows as the proxies page comes in, read from the window's own backing
// store after each frame: the first that shows cards of the grid (a card's fill where the grid
// has its surface between cards), and the first in which every card in view shows with its name
// (ink in the name's part of the card).
class CardTextFrames : public QObject {
 public:
  explicit CardTextFrames(QWidget* window) : window_(window) { window->installEventFilter(this); }
  struct Result {
    double cardsAt = -1;  // when the first frame with cards was drawn
    double textsAt = -1;  // when the frame with every card and name was drawn
    int framesBetween = 0;
    int cards = 0;  // in view
    int named = 0;  // shown with their names in the first frame with cards
  };
  void arm() {
    result_ = {};
    armed_ = true;
  }
  const Result& result() const { return result_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Read once the frame is drawn, before anything else can change the backing store.
    if (armed_ && event->type() == QEvent::UpdateRequest)
      QMetaObject::invokeMethod(
          this, [this] { check(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  void check() {
    if (!armed_) return;
    auto* grid = window_->findChild<views::proxies::ProxyItemsArea*>(QStringLiteral("proxyGrid"));
    QBackingStore* store = window_->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!grid || !grid->isVisible() || !device || device->devType() != QInternal::Image) return;
    const double now = nowMs();
    const QImage& frame = *static_cast<QImage*>(device);
    const qreal dpr = frame.devicePixelRatio();
    QWidget* view = grid->viewport();
    const QPointF origin = QPointF(view->mapTo(window_, QPoint(0, 0)));
    auto at = [&](QPointF p) { return ((origin + p) * dpr).toPoint(); };
    int inView = 0, shown = 0, named = 0;
    for (int i = 0; i < int(grid->targets().size()); ++i) {
      if (grid->targets()[std::size_t(i)].kind != views::proxies::ProxyItemsArea::Target::Kind::card)
        continue;
      const QRectF r = grid->itemRect(i);
      const QRectF box(r.left() + 12, r.top() + 4, r.width() * 0.6, r.height() * 0.4);
      if (!QRectF(view->rect()).contains(box)) continue;
      ++inView;
      const QRect pixels(at(box.topLeft()), (box.size() * dpr).toSize());
      const QPoint gap = at(QPointF(r.left() - 4, r.center().y()));
      if (!frame.rect().contains(pixels) || !frame.rect().contains(gap)) continue;
      const QRgb plain = frame.pixel(pixels.topLeft());
      if (plain == frame.pixel(gap)) continue;  // no card drawn there
      ++shown;
      bool ink = false;
      for (int y = pixels.top(); y <= pixels.bottom() && !ink; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = pixels.left(); x <= pixels.right() && !ink; ++x) ink = line[x] != plain;
      }
      named += ink ? 1 : 0;
    }
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_FRAMES"))
      std::fprintf(stderr, "frame %.1f ms after the first with cards: %d of %d cards shown, %d named\n",
                   result_.cardsAt < 0 ? 0 : now - result_.cardsAt, shown, inView, named);
    if (shown == 0) return;
    if (result_.cardsAt < 0) {
      result_.cardsAt = now;
      result_.cards = inView;
      result_.named = named;
    } else {
      ++result_.framesBetween;
    }
    if (named == inView) {
      result_.textsAt = now;
      armed_ = false;
    }
  }

  QWidget* window_ = nullptr;
  bool armed_ = false;
  Result result_;
};

// A profile of 5,000 proxies and `groups` select groups, both named as subscriptions name them
// (a flag, a place in its own script, a number; or in Latin letters alone), each group listing 20
// of the proxies.
void writeGroupsProfile(const QString& path, int groups, bool latin) {
  static const char* const latinPlaces[] = {"Hong Kong", "Tokyo",  "United States", "Singapore",
                                            "Frankfurt", "London", "Seoul",         "Taipei",
                                            "Moscow",    "Paris",  "Amsterdam",     "Mumbai"};
  static const char* const places[] = {
      "🇭🇰 Hong Kong",  "🇯🇵 日本 Tokyo",  "🇺🇸 United States", "🇸🇬 Singapore", "🇩🇪 Deutschland", "🇬🇧 London",
      "🇰🇷 서울 Seoul", "🇹🇼 台灣 Taipei", "🇷🇺 Москва",        "🇫🇷 Paris",     "🇳🇱 Amsterdam",   "🇮🇳 Mumbai"};
  const int proxies = 5000;
  QByteArray out = "mixed-port: 17890\nmode: rule\nlog-level: info\nproxies:\n";
  for (int i = 0; i < proxies; ++i)
    out += "  - {name: \"" + proxyName(i, latin) +
           "\", type: http, server: 203.0.113.1, port: " + QByteArray::number(20000 + i) + "}\n";
  out += "proxy-groups:\n";
  for (int g = 0; g < groups; ++g) {
    out += "  - name: \"" + QByteArray(latin ? latinPlaces[g % 12] : places[g % 12]) + " " +
           QByteArray::number(g / 12 + 1) +
           (g % 3 || latin ? QByteArray(" | auto") : QByteArray(" ✨ relay")) +
           "\"\n    type: select\n    proxies:\n";
    for (int k = 0; k < 20; ++k) out += "      - \"" + proxyName((g * 10 + k) % proxies, latin) + "\"\n";
  }
  out += "rules:\n  - MATCH,DIRECT\n";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) std::abort();
}

// The proxies page's visits after a profile of `groups` groups was applied: the first, a later
// one (after the dashboard), and changes of the shown group, each of whose cards are new.
int figureProxies(Program& p, int groups, bool latin) {
  if (!startProgram(p)) return 1;
  Profile profile = Profile::normal("bench-groups");
  writeGroupsProfile(*AppPath::instance().getProfilePath(QString::fromStdString(profile.id)), groups, latin);
  store().setProfile(profile);
  store().set<Slice::CurrentProfileId>(profile.id);
  if (!waitUntil([&] { return store().app().groups.size() > std::size_t(groups); }, 120000)) return 1;
  // The probe's own cost: 3 s on the dashboard.
  double idleCpu = 0;
  {
    StallProbe idle;
    idle.start();
    const double before = uiCpuMs();
    runFor(3000);
    idleCpu = uiCpuMs() - before;
  }
  std::printf("the proxies page, 5000 proxies in %d groups named in %s (tab style):\n", groups,
              latin ? "Latin letters" : "several scripts with emoji");
  views::proxies::GroupTabBar* tabs = nullptr;
  CardTextFrames frames(p.window()->window());
  auto visit = [&](const char* what) {
    frames.arm();
    StallProbe probe;
    probe.start();
    const double cpu = uiCpuMs();
    const double switched = nowMs();
    p.controller().toPage(PageLabel::proxies);
    runFor(3000);
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
      std::fprintf(stderr, "%s: %.6f,%.6f\n", what, switched / 1e3, nowMs() / 1e3);
    probe.stop();
    tabs = p.window()->findChild<views::proxies::GroupTabBar*>();
    std::printf(
        "  %s (%d tabs): UI-thread CPU in the 3 s after the switch %.1f ms (3 s on the dashboard: %.1f ms)\n",
        what, tabs ? tabs->count() : -1, uiCpuMs() - cpu, idleCpu);
    std::printf("  ");
    probe.print();
    const CardTextFrames::Result& shown = frames.result();
    if (shown.textsAt >= 0)
      std::printf(
          "    cards without their names: %.1f ms, %d frames after the first with cards (%d of %d named "
          "in it; goal: within two frames, 33 ms); every card named %.1f ms after the switch\n",
          shown.textsAt - shown.cardsAt, shown.framesBetween, shown.named, shown.cards,
          shown.textsAt - switched);
    else
      std::printf("    cards without their names: NOT ALL NAMED (%d frames after the first with cards)\n",
                  shown.framesBetween);
  };
  visit("first visit");
  p.controller().toPage(PageLabel::dashboard);
  runFor(2000);
  visit("later visit");
  if (!tabs || tabs->count() != groups) return 1;
  // Other groups chosen in the tab row, one a second: each shows 20 cards not painted before.
  StallProbe probe;
  probe.start();
  const double switched = nowMs();
  for (int i = 1; i <= 5; ++i) {
    tabs->setCurrentIndex(i * 7);
    runFor(1000);
  }
  if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
    std::fprintf(stderr, "tabs: %.6f,%.6f\n", switched / 1e3, nowMs() / 1e3);
  probe.stop();
  std::printf("  5 other groups chosen, one a second:");
  probe.print();
  return 0;
}

// The dashboard shown with the engine started and `tunnels` connections through its mixed
// port: first idle, then each moving 128 B both ways every 5 s, so that the totals change once
// a second while the rates stay small. UI-thread CPU and frames drawn per second.
int figureTraffic(Program& p, int seconds, int tunnels) {
  if (!startProgram(p)) return 1;
  // A port of this run's own; the engine listens there once started.
  const int port = freeLoopbackPort();
  if (port <= 0) return 1;
  auto props = store().config().networkProps;
  props.systemProxy = false;
  store().set<Slice::NetworkSetting>(props);
  store().update<Slice::PatchClashConfig>([port](ClashConfig c) {
    c.mixedPort = port;
    return c;
  });
  runFor(3000);
  bool started = false;
  auto start = [&]() -> QCoro::Task<void> {
    co_await p.controller().updateStatus(true);
    started = true;
  };
  auto task = start();
  if (!waitUntil([&] { return started; }, 30000)) return 1;
  TrafficSource source;
  if (!source.open(port, tunnels)) {
    std::fprintf(stderr, "the engine's mixed port took no tunnels\n");
    return 1;
  }
  FrameCounter frames(p.window()->window());
  runFor(3000);
  auto measure = [&](const char* what) {
    const double cpu = uiCpuMs();
    const double process = cpuSeconds();
    const int drawn = frames.frames;
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    const double s = double(clock.elapsed()) / 1000.0;
    std::printf("  %-44s UI thread %.1f ms/s, %.1f frames/s, whole program %.2f %% of a core\n", what,
                (uiCpuMs() - cpu) / s, double(frames.frames - drawn) / s,
                100.0 * (cpuSeconds() - process) / s);
  };
  std::printf("the dashboard shown with the engine started, %d connections open, %d s each:\n", tunnels,
              seconds);
  measure("no traffic");
  source.start(128, 5000);
  runFor(2000);
  measure("each moving 128 B every 5 s (goal < 10 ms/s)");
  const Traffic total = store().app().totalTraffic;
  std::printf("  totals shown at the end: up %.0f B, down %.0f B\n", total.up, total.down);
  source.stop();
  return total.up > 0 ? 0 : 1;
}

// The connections page shown for `seconds` while the engine lists `count` live connections.
int figureConnections(Program& p, int count, const QString& dir) {
  const QString scenario = dir + QStringLiteral("/connections-scenario.json");
  {
    QFile file(scenario);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("{\"connections\": " + QByteArray::number(count) + "}");
  }
  qputenv("TESSARIC_SCENARIO", scenario.toUtf8());
  if (!startProgram(p)) return 1;
  runFor(3000);
  const qint64 before = residentBytes();
  p.controller().toPage(PageLabel::connections);
  views::ConnectionsView* page = nullptr;
  if (!waitUntil(
          [&] {
            page = p.window()->findChild<views::ConnectionsView*>();
            return page && page->fetches() >= 3;
          },
          60000))
    return 1;
  const int seconds = qEnvironmentVariableIntValue("VELMORA_BENCH_SECONDS") > 0
                          ? qEnvironmentVariableIntValue("VELMORA_BENCH_SECONDS")
                          : 10;
  const int fetches = page->fetches();
  const double cpu = uiCpuMs();
  const double from = nowMs();
  runFor(seconds * 1000);
  const double spent = uiCpuMs() - cpu;
  if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
    std::fprintf(stderr, "shown: %.6f,%.6f\n", from / 1e3, nowMs() / 1e3);
  const int polls = page->fetches() - fetches;
  // Stalls apart: the probe's own timer costs the UI thread as much as the page.
  StallProbe probe;
  probe.start();
  runFor(5000);
  probe.stop();
  const qint64 shown = residentBytes();
  const int rows = page->model() ? page->model()->rowCount() : -1;  // the page lets go of them when left
  // The same stretch with the page left, for what the rest of the program takes meanwhile.
  p.controller().toPage(PageLabel::dashboard);
  runFor(3000);
  const double restCpu = uiCpuMs();
  runFor(seconds * 1000);
  const double rest = uiCpuMs() - restCpu;
  const qint64 left = residentBytes();
  std::printf("connections page, %d live connections, polled once a second for %d s (%d polls, %d rows):\n",
              count, seconds, polls, rows);
  std::printf(
      "  UI-thread CPU %.1f ms, %.2f ms per poll (dashboard shown instead: %.1f ms; goal <= 5 ms per "
      "poll)\n",
      spent, spent / std::max(1, polls), rest);
  std::printf("  5 s more, shown:");
  probe.print();
  std::printf(
      "  resident: before the visit %.1f MB, shown %.1f MB (+%.1f), 13 s after leaving %.1f MB (+%.1f)\n",
      double(before) / 1e6, double(shown) / 1e6, double(shown - before) / 1e6, double(left) / 1e6,
      double(left - before) / 1e6);
  return polls > 0 ? 0 : 1;
}

// The moment the first card of the profiles page is painted (monotonic ms), seen by a filter on
// the application that goes once it has seen it.
class FirstCardPaint : public QObject {
 public:
  FirstCardPaint() { QCoreApplication::instance()->installEventFilter(this); }
  ~FirstCardPaint() override {
    if (!at_) QCoreApplication::instance()->removeEventFilter(this);
  }
  std::optional<double> at() const { return at_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !at_ && qobject_cast<views::ProfileItem*>(watched)) {
      at_ = nowMs();
      QCoreApplication::instance()->removeEventFilter(this);
    }
    return false;
  }

 private:
  std::optional<double> at_;
};

// The profiles page with `count` subscriptions more than the sample: its first show (the
// stretches from the switch through the one in which the first card is painted), the building
// of the rest of its cards, a sync started from a card in the middle of the list, scrolled into
// view (its download never ends: the server takes the request and answers nothing), the cost of
// one frame of its spinner, and the sync stopped again; then the program's end.
int figureProfiles(Program& p, int count) {
  if (!startProgram(p)) return 1;
  QTcpServer silent;
  std::vector<std::unique_ptr<QTcpSocket>> held;
  if (!silent.listen(QHostAddress::LocalHost)) return 1;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = silent.nextPendingConnection()) held.emplace_back(socket);
  });
  const int synced = count / 2;
  std::vector<Profile> profiles = store().config().profiles;
  for (int n = 0; n < count; ++n) {
    const std::string host = n == synced ? "127.0.0.1:" + std::to_string(silent.serverPort()) : "127.0.0.1:9";
    Profile profile = Profile::normal(benchsupport::profileName(n),
                                      "http://" + host + "/sub/" + std::to_string(n) + ".yaml");
    profile.id = std::to_string(1700000000000LL + n);
    profile.subscriptionInfo = SubscriptionInfo{1LL << 30, 2LL << 30, 10LL << 30, 0};
    // Written over the last days, as subscriptions are: each card shows an age.
    profile.lastUpdateDate =
        DateTime::fromMSecsSinceEpochLocal(QDateTime::currentMSecsSinceEpoch() - n * 97000LL);
    profiles.push_back(std::move(profile));
  }
  store().set<Slice::Profiles>(std::move(profiles));
  runFor(1000);
  StallProbe probe;
  probe.start();
  const double from = nowMs();
  FirstCardPaint firstPaint;
  p.controller().toPage(PageLabel::profiles);
  views::ProfilesView* page = nullptr;
  const bool built = waitUntil(
      [&] {
        page = p.window()->findChild<views::ProfilesView*>();
        return page && !page->isBuilding() && page->items().size() == qsizetype(count) + 1;
      },
      300000);
  const double builtAt = nowMs();
  probe.stop();
  if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
    std::fprintf(stderr, "switch: %.6f, first card painted: %.6f, every card: %.6f\n", from / 1e3,
                 firstPaint.at().value_or(0) / 1e3, builtAt / 1e3);
  const double shownAt = probe.endOfStretchAt(firstPaint.at().value_or(builtAt));
  const StallProbe::Stretches show = probe.between(from, shownAt);
  const StallProbe::Stretches building = probe.between(shownAt, builtAt, true);
  std::printf("profiles page, %d subscriptions and the sample:\n", count);
  std::printf(
      "  first show: first card painted %.0f ms after the switch; longest stretch %.1f ms wall, %.1f ms of "
      "UI-thread CPU\n",
      firstPaint.at().value_or(builtAt) - from, show.longestWall, show.longestCpu);
  std::printf(
      "  building: every card made %.0f ms after the switch; longest stretch %.1f ms wall, %.1f ms of "
      "UI-thread CPU; stretches over 16 ms of CPU: %d of %d\n",
      builtAt - from, building.longestWall, building.longestCpu, building.cpuOver16, building.count);
  std::printf("  switch to every card:");
  probe.print();
  if (!built) return 1;
  // A sync started from the card's menu, then stopped from it.
  const std::string syncedId = std::to_string(1700000000000LL + synced);
  views::ProfileItem* card = nullptr;
  for (views::ProfileItem* item : page->items())
    if (item->profile().id == syncedId) card = item;
  if (!card) return 1;
  // Scrolled into view, as a user starts a sync from a card they see.
  page->scrollArea()->ensureWidgetVisible(card);
  runFor(1000);
  for (const bool start : {true, false}) {
    StallProbe syncProbe;
    syncProbe.start();
    const double cpu = uiCpuMs();
    const double at = nowMs();
    if (start)
      card->updateProfile();
    else
      card->handleStopSync();
    const bool shown = waitUntil([&] { return card->profile().isUpdating == start; }, 30000);
    runFor(1000);
    syncProbe.stop();
    if (qEnvironmentVariableIsSet("VELMORA_BENCH_STALLS"))
      std::fprintf(stderr, "sync %s: %.6f to %.6f\n", start ? "started" : "stopped", at / 1e3, nowMs() / 1e3);
    std::printf("  a sync %s from a card (%s): UI-thread CPU %.1f ms in the second after;",
                start ? "started" : "stopped", shown ? "shown" : "NOT SHOWN", uiCpuMs() - cpu);
    syncProbe.print();
    if (!shown) return 1;
    if (start && card->spinner()) {
      // The spinner's frame alone, drawn at once many times over: what each frame of a turning
      // spinner costs the UI thread, apart from the rest of the sync.
      constexpr int kFrames = 500;
      const double before = uiCpuMs();
      for (int i = 0; i < kFrames; ++i) card->spinner()->repaint();
      std::printf("  a frame of the turning spinner: %.1f us of UI-thread CPU (%d drawn at once)\n",
                  (uiCpuMs() - before) * 1e3 / kFrames, kFrames);
    }
  }
  const double ending = nowMs();
  p.program.reset();
  std::printf("  ending the program with the page shown: %.0f ms\n", nowMs() - ending);
  return built ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const QStringList args = [&] {
    QStringList out;
    for (int i = 1; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
  }();
  if (args.isEmpty()) {
    // Every figure, each in a process of its own.
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (const QStringList& figure :
         {QStringList{"calls"}, QStringList{"apply", "5000"}, QStringList{"apply", "20000"},
          QStringList{"apply", "5000", "rules"}, QStringList{"apply", "20000", "rules"},
          QStringList{"apply", "20000", "latin"}, QStringList{"events", "dashboard"},
          QStringList{"events", "logs"}, QStringList{"idle", "60"}, QStringList{"traffic", "20"},
          QStringList{"proxies", "500"}, QStringList{"proxies", "500", "latin"},
          QStringList{"connections", "5000"}, QStringList{"profiles", "30"},
          QStringList{"profiles", "3000"}}) {
      QProcess run;
      run.setProcessChannelMode(QProcess::ForwardedChannels);
      run.start(QCoreApplication::applicationFilePath(), figure);
      run.waitForFinished(-1);
      if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) ++failed;
    }
    return failed ? 1 : 0;
  }
  // The C library's settings for large blocks, as the program's main makes them.
  returnLargeBlocksWhenFreed();
  // The exit sequence's forced end of the process never comes while a figure runs.
  controller::armForcedExit(std::chrono::hours(24));
  QTemporaryDir home;
  QTemporaryDir xdg;
  qputenv("VELMORA_DATA_DIR", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
  qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
  qputenv("VELMORA_SAMPLE_PROFILE", VELMORA_SOURCE_DIR "/samples/sample-profile.yaml");
  // Nothing leaves the machine: the update check and the address lookup go to a closed port.
  qputenv("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
  qputenv("VELMORA_IP_URL", "http://127.0.0.1:9/");
  const QString record = xdg.filePath("engine-requests.txt");
  qputenv("TESSARIC_RECORD", record.toUtf8());
  if (args.value(0) == "events") {
    QFile scenario(xdg.filePath("scenario.json"));
    if (!scenario.open(QIODevice::WriteOnly)) return 1;
    scenario.write("{\"logBurst\": {\"count\": " + args.value(2, "200000").toUtf8() +
                   ", \"payload\": \"burst line\", \"afterMs\": 3000}}");
    scenario.close();
    qputenv("TESSARIC_SCENARIO", scenario.fileName().toUtf8());
  }
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // The engine and its data files lie beside the program, not beside the benchmark.
  AppPath::instance().setExecutableDirPath(QStringLiteral(VELMORA_RUNTIME_DIR));
  core::CoreController::instance().setAssetRoot(QStringLiteral(VELMORA_RUNTIME_DIR "/assets"));
  int code = 1;
  {
    Program p;
    const QString figure = args.value(0);
    if (figure == "calls")
      code = figureCalls(p, record);
    else if (figure == "apply")
      code = figureApply(p, args.value(1, "20000").toInt(), args.contains("latin"),
                         args.contains("rules") ? Shape::rules : Shape::members, record);
    else if (figure == "idle")
      code = figureIdle(p, args.value(1, "60").toInt(), record);
    else if (figure == "events")
      code = figureEvents(p, args.value(1, "dashboard"), args.value(2, "200000").toInt());
    else if (figure == "proxies")
      code = figureProxies(p, args.value(1, "500").toInt(), args.value(2) == "latin");
    else if (figure == "traffic")
      code = figureTraffic(p, args.value(1, "20").toInt(), args.value(2, "20").toInt());
    else if (figure == "connections")
      code = figureConnections(p, args.value(1, "5000").toInt(), xdg.path());
    else if (figure == "profiles")
      code = figureProfiles(p, args.value(1, "3000").toInt());
    else
      std::fprintf(stderr, "unknown figure %s\n", qPrintable(figure));
    std::fflush(stdout);
    // The program ends while the QApplication still exists, as in the real run.
    p.program.reset();
  }
  return code;
}
