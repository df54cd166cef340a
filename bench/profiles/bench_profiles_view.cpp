// The profiles page with many profiles, offscreen, with its real cards: 300, 3,000 and 9,000
// subscriptions. Printed: how long the page takes to appear (its constructor and the first
// turn of the event loop), the longest gap between 1 ms heartbeats until every card exists and
// how long that takes, the cost of one profile starting to update, and how long closing the
// window takes. Names carry emoji, CJK and Cyrillic, as real ones do.

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../support/profile_names.h"
#include "base/clock.h"
#include "models/profile.h"
#include "providers/global_state.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "views/profiles/profile_item.h"
#include "views/profiles/profiles_view.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"

using velmora::views::ProfilesView;

namespace {

qint64 threadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Gaps {
  double longestWallMs = 0;
  double longestBusyMs = 0;
  double elapsedMs = 0;
};

// Runs the event loop with 1 ms heartbeats until `done` holds (or `capMs` passes).
Gaps runUntil(const std::function<bool()>& done, int capMs) {
  Gaps g;
  QElapsedTimer tick;
  QElapsedTimer wall;
  qint64 lastCpu = threadCpuNs();
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(1);
  QEventLoop loop;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    g.longestWallMs = std::max(g.longestWallMs, double(tick.nsecsElapsed()) / 1e6);
    const qint64 cpu = threadCpuNs();
    g.longestBusyMs = std::max(g.longestBusyMs, double(cpu - lastCpu) / 1e6);
    lastCpu = cpu;
    tick.restart();
    if (done() || wall.elapsed() > capMs) loop.quit();
  });
  wall.start();
  tick.start();
  heartbeat.start();
  loop.exec();
  g.elapsedMs = double(wall.nsecsElapsed()) / 1e6;
  return g;
}

std::vector<Profile> subscriptions(int count) {
  std::vector<Profile> out;
  out.reserve(std::size_t(count));
  const DateTime now = Clock::nowLocal();
  for (int n = 0; n < count; ++n) {
    Profile p = Profile::normal(benchsupport::profileName(n),
                                "http://127.0.0.1:9/sub/" + std::to_string(n) + ".yaml");
    p.id = std::to_string(1700000000000LL + n);
    p.lastUpdateDate = DateTime::fromLocalCivilMicros(now.micros - std::int64_t(n) * 60000000);
    p.subscriptionInfo = SubscriptionInfo{1LL << 30, 2LL << 30, 10LL << 30, 0};
    out.push_back(std::move(p));
  }
  return out;
}

void benchProfiles(int count) {
  Store& store = globalState().store();
  Config config;
  config.profiles = subscriptions(count);
  config.currentProfileId = config.profiles.front().id;
  store.resetConfig(config);

  QElapsedTimer open;
  open.start();
  auto* window = new QWidget;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* navigator = new velmora::ui::Navigator;
  layout->addWidget(navigator);
  auto* page = new ProfilesView();
  navigator->setRoot(page);
  window->resize(1000, 800);
  window->show();
  QCoreApplication::processEvents();
  const double openMs = double(open.nsecsElapsed()) / 1e6;
  const int cardsAtOnce = int(page->items().size());

  const Gaps build = runUntil([&] { return page->items().size() == count; }, 120000);
  const int cards = int(page->items().size());

  // One profile starts to update: its card shows the spinner.
  QElapsedTimer change;
  change.start();
  const std::string middle = config.profiles[std::size_t(count / 2)].id;
  store.updateProfile(middle, [](Profile p) {
    p.isUpdating = true;
    return p;
  });
  const Gaps after =
      runUntil([&] { return page->item(middle) && page->item(middle)->showsSpinner(); }, 10000);
  const double changeMs = double(change.nsecsElapsed()) / 1e6;

  QElapsedTimer close;
  close.start();
  delete window;
  QCoreApplication::processEvents();
  const double closeMs = double(close.nsecsElapsed()) / 1e6;

  std::printf(
      "profiles, %5d subscriptions: page shown in %.1f ms with %d cards; every card built after %.1f ms more "
      "(%d cards), longest heartbeat gap meanwhile %.1f ms (%.1f ms own work); one profile updating: spinner "
      "after %.1f ms, longest gap %.1f ms; closing the window %.1f ms\n",
      count, openMs, cardsAtOnce, build.elapsedMs, cards, build.longestWallMs, build.longestBusyMs, changeMs,
      after.longestWallMs, closeMs);
  std::fflush(stdout);
  store.resetConfig(Config{});
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::theme::loadBundledFonts();
  velmora::theme::Theme theme(&app);
  velmora::ui::motion::setScale(0);
  // Other counts may be named on the command line.
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(QByteArray(argv[i]).toInt());
  if (counts.empty()) counts = {300, 3000, 9000};
  for (const int count : counts) benchProfiles(count);
  return 0;
}
