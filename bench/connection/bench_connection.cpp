// The connections and logs pages under load, offscreen, with their real models, delegates and
// painting: 5,000 (and, for comparison, 50) connections refreshed once a second, and 10,000 log
// lines a second for 10 s. Printed: the share of the UI thread's time the page takes, the
// longest gap between 1 ms heartbeats (and how much of it was this thread's own work) and the
// resident memory while the lines flow.

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/function.h"
#include "providers/global_state.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "views/connection/connections_view.h"
#include "views/connection/logs_view.h"
#include "views/connection/tracker_infos_model.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"

using velmora::views::ConnectionsView;
using velmora::views::LogsView;

namespace {

// prefix followed by the number (appending, which GCC 12's -Wrestrict accepts).
std::string cat(const char* prefix, long long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

qint64 threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long rssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

// Runs the event loop for `ms`, measuring the longest gap between 1 ms heartbeats and the
// thread's own CPU time in the longest busy stretch.
struct Gaps {
  double longestWallMs = 0;
  double longestBusyMs = 0;
};
Gaps runFor(int ms, const std::function<void()>& everyMs = {}, bool heartbeats = true) {
  Gaps g;
  QElapsedTimer tick;
  qint64 lastCpu = threadCpuNs();
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    g.longestWallMs = std::max(g.longestWallMs, double(tick.nsecsElapsed()) / 1e6);
    const qint64 cpu = threadCpuNs();
    g.longestBusyMs = std::max(g.longestBusyMs, double(cpu - lastCpu) / 1e6);
    lastCpu = cpu;
    tick.restart();
    if (everyMs) everyMs();
  });
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  tick.start();
  if (heartbeats) heartbeat.start();
  loop.exec();
  return g;
}

// A connection as round `round` reports it: opened n seconds before the bench started; one in
// five moves traffic between rounds, the rest are unchanged.
TrackerInfo connection(int n, int round) {
  static const DateTime benchStart = DateTime::nowUtc();
  TrackerInfo t;
  t.id = cat("c", n);
  t.start = DateTime::fromUtcMicros(benchStart.micros - std::int64_t(n) * 1000000);
  t.upload = 1000 * (n % 5 ? 0 : round) + n;
  t.download = 5000 * (n % 5 ? 0 : round) + n;
  t.metadata.network = n % 3 ? "tcp" : "udp";
  t.metadata.host = cat("host", n) + ".example.org";
  t.metadata.destinationIP = cat("127.0.", n / 250) + cat(".", n % 250);
  t.metadata.destinationPort = "443";
  t.metadata.process = cat("app", n % 40);
  t.chains = {"Proxy", n % 2 ? "HK" : "JP"};
  t.rule = "Match";
  return t;
}

// One answer of the engine: round r closes 1 % of the connections and opens as many new ones.
std::vector<TrackerInfo> answer(int count, int round) {
  std::vector<TrackerInfo> out;
  out.reserve(std::size_t(count));
  const int churn = std::max(1, count / 100);
  for (int n = round * churn; n < round * churn + count; ++n) out.push_back(connection(n, round));
  return out;
}

void benchConnections(int count) {
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* navigator = new velmora::ui::Navigator;
  layout->addWidget(navigator);
  auto* page = new ConnectionsView();
  navigator->setRoot(page);
  window->resize(1000, 800);
  window->show();
  runFor(200);
  // Ten answers, one a second, as the poll delivers them (the fetch itself is the engine link's).
  std::vector<double> applyMs, applyCpuMs;
  const qint64 cpu0 = threadCpuNs();
  QElapsedTimer wall;
  wall.start();
  Gaps worst;
  for (int round = 0; round < 10; ++round) {
    std::vector<TrackerInfo> next = answer(count, round);
    QElapsedTimer t;
    t.start();
    const qint64 cpuBefore = threadCpuNs();
    page->applyConnections(std::move(next));
    applyCpuMs.push_back(double(threadCpuNs() - cpuBefore) / 1e6);
    applyMs.push_back(double(t.nsecsElapsed()) / 1e6);
    runFor(1000, {}, false);
  }
  const double busy = double(threadCpuNs() - cpu0) / double(wall.nsecsElapsed()) * 100;
  // The same again with heartbeats, for the longest stretch without a turn of the event loop.
  for (int round = 10; round < 13; ++round) {
    page->applyConnections(answer(count, round));
    const Gaps g = runFor(1000);
    worst.longestWallMs = std::max(worst.longestWallMs, g.longestWallMs);
    worst.longestBusyMs = std::max(worst.longestBusyMs, g.longestBusyMs);
  }
  std::sort(applyMs.begin(), applyMs.end());
  std::sort(applyCpuMs.begin(), applyCpuMs.end());
  std::printf(
      "connections, %5d rows refreshed at 1 Hz for 10 s: UI thread %.1f %% busy; "
      "one refresh (model update) median %.2f ms, max %.2f ms (UI-thread CPU median %.2f ms, max %.2f ms); "
      "longest heartbeat gap %.1f ms (%.1f ms own work); rows %d\n",
      count, busy, applyMs[applyMs.size() / 2], applyMs.back(), applyCpuMs[applyCpuMs.size() / 2],
      applyCpuMs.back(), worst.longestWallMs, worst.longestBusyMs, page->model()->rowCount());
  delete window;
}

void benchLogs() {
  Store& store = globalState().store();
  store.set<Slice::Logs>(makeFixedList<Log>(1000));
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* navigator = new velmora::ui::Navigator;
  layout->addWidget(navigator);
  auto* page = new LogsView();
  navigator->setRoot(page);
  window->resize(1000, 800);
  window->show();
  runFor(200);
  const long rssStart = rssKb();
  long rssMid = 0;
  const qint64 cpu0 = threadCpuNs();
  QElapsedTimer wall;
  wall.start();
  long added = 0;
  int second = 0;
  // 10,000 lines a second: each heartbeat adds the lines due by now.
  const Gaps g = runFor(10000, [&] {
    const long due = long(double(wall.nsecsElapsed()) / 1e9 * 10000);
    while (added < due && added < 100000) {
      store.addLog({added % 7 == 0 ? LogLevel::warning : (added % 11 == 0 ? LogLevel::error : LogLevel::info),
                    cat("[TCP] 127.0.0.1:", 40000 + added % 20000) + " --> host" +
                        std::to_string(added % 997) + ".example.org:443 match Match using Proxy[HK]",
                    "2024-05-01 10:00:00"});
      ++added;
    }
    if (wall.elapsed() / 5000 > second) {
      second = int(wall.elapsed() / 5000);
      if (second == 1) rssMid = rssKb();
    }
  });
  const double busy = double(threadCpuNs() - cpu0) / double(wall.nsecsElapsed()) * 100;
  const long rssEnd = rssKb();
  std::printf(
      "logs, %ld lines in 10 s (10,000/s): longest heartbeat gap %.1f ms (%.1f ms of it own work); UI thread "
      "%.1f %% busy; refreshes %d; rows shown %d (bounded by the list of 1000); RSS %ld kB at start, %ld kB "
      "after 5 s, %ld kB after 10 s\n",
      added, g.longestWallMs, g.longestBusyMs, busy, page->refreshes(), page->model()->rowCount(), rssStart,
      rssMid, rssEnd);
  delete window;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::theme::loadBundledFonts();
  velmora::theme::Theme theme(&app);
  velmora::ui::motion::setScale(0);
  {
    const qint64 cpu0 = threadCpuNs();
    QElapsedTimer wall;
    wall.start();
    runFor(2000);
    std::printf("idle event loop with 1 ms heartbeats: UI thread %.1f %% busy\n",
                double(threadCpuNs() - cpu0) / double(wall.nsecsElapsed()) * 100);
  }
  benchConnections(50);
  benchConnections(5000);
  benchLogs();
  return 0;
}
