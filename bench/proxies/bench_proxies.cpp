// The proxies page with a 5,000-proxy / 500-group profile, on the UI thread: building the page
// (tab style, list style folded, list style with every group unfolded), one search keystroke,
// and one scroll frame of the unfolded list; and the resident memory the profile adds to a page
// built over an empty one. Each time is the median of several runs; a frame has 16 ms.

#include <malloc.h>
#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "providers/global_state.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "views/proxies/group_tab_bar.h"
#include "views/proxies/proxies_list_view.h"
#include "views/proxies/proxies_tab_view.h"
#include "views/proxies/proxies_view.h"
#include "views/proxies/proxy_items_area.h"
#include "widgets/motion.h"

using namespace velmora::views::proxies;
using Clock = std::chrono::steady_clock;

namespace {

long rssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<Group> bigProfile() {
  std::vector<Group> groups;
  const char* types[] = {"Shadowsocks", "Vmess", "Trojan", "Hysteria2"};
  for (int g = 0; g < 500; ++g) {
    Group group;
    group.name = "Group " + std::to_string(g);
    group.type = g % 5 == 0 ? GroupType::URLTest : GroupType::Selector;
    group.hidden = false;
    for (int m = 0; m < 10; ++m) {
      const int n = g * 10 + m;
      group.all.push_back(Proxy{"Node " + std::to_string(n) + " region " + std::to_string(n % 37),
                                types[n % 4], std::nullopt});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

void useProfile(std::vector<Group> groups, ProxiesType style, bool unfoldAll) {
  Config config;
  Profile profile = Profile::normal("bench");
  profile.id = "1";
  if (unfoldAll)
    for (const Group& g : groups) profile.unfoldSet.insert(g.name);
  config.profiles = {profile};
  config.currentProfileId = "1";
  config.proxiesStyle.type = style;
  AppState app;
  app.isInit = true;
  app.pageLabel = PageLabel::proxies;
  app.viewSize = ViewSize{1280, 800};
  std::vector<Delay> delays;
  for (const Group& g : groups)
    for (std::size_t i = 0; i < g.all.size(); i += 2)
      delays.push_back({g.all[i].name, config.appSetting.testUrl, std::int64_t(40 + i * 70)});
  app.groups = std::move(groups);
  Store& store = globalState().store();
  store.resetConfig(config);
  store.resetApp(app);
  store.setDelays(delays);
}

// Builds the page in a shown window and paints its first frame.
double buildPage(std::unique_ptr<QWidget>& window) {
  const auto t0 = Clock::now();
  window = std::make_unique<QWidget>();
  window->resize(1280, 800);
  auto* view = new ProxiesView(window.get());
  view->resize(1280, 800);
  window->show();
  settle();
  window->repaint();
  return ms(t0, Clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::theme::loadBundledFonts();
  velmora::theme::Theme theme;
  velmora::ui::motion::setScale(0);
  double load[3] = {};
  if (getloadavg(load, 3) > 0) std::printf("load average %.1f (wall times grow with it)\n", load[0]);

  // Memory: a page over an empty profile, then the same page over the big one.
  std::unique_ptr<QWidget> window;
  useProfile({}, ProxiesType::list, false);
  buildPage(window);
  buildPage(window);
  malloc_trim(0);
  const long before = rssKb();
  useProfile(bigProfile(), ProxiesType::list, true);
  settle();
  window->repaint();
  auto* area = window->findChild<ProxyItemsArea*>();
  for (int i = 0; i < 20; ++i) {
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + 2000);
    area->viewport()->repaint();
  }
  malloc_trim(0);
  const long after = rssKb();
  std::printf(
      "resident memory: empty profile %ld KiB, 5,000 proxies / 500 groups %ld KiB, growth %.1f MiB "
      "(limit 20)\n",
      before, after, (after - before) / 1024.0);

  struct Case {
    const char* name;
    ProxiesType style;
    bool unfold;
  };
  for (const Case& c :
       {Case{"tab style", ProxiesType::tab, false}, Case{"list style, folded", ProxiesType::list, false},
        Case{"list style, all unfolded", ProxiesType::list, true}}) {
    useProfile(bigProfile(), c.style, c.unfold);
    std::vector<double> runs;
    for (int i = 0; i < 7; ++i) runs.push_back(buildPage(window));
    std::printf("build the page (%s): %.2f ms\n", c.name, median(runs));
  }

  // A search keystroke on the unfolded list: the store changes, the page refreshes and paints.
  useProfile(bigProfile(), ProxiesType::list, true);
  buildPage(window);
  std::vector<double> keys;
  const char* texts[] = {"n", "no", "nod", "node", "node ", "node 1", "node 12", "node 1", "node", ""};
  for (int round = 0; round < 3; ++round) {
    for (const char* text : texts) {
      const auto t0 = Clock::now();
      globalState().store().setQuery(QueryTag::proxies, text);
      settle();
      window->repaint();
      keys.push_back(ms(t0, Clock::now()));
    }
  }
  std::printf("search keystroke (list, all unfolded): median %.2f ms, worst %.2f ms\n", median(keys),
              *std::max_element(keys.begin(), keys.end()));

  // One scroll frame: move 120 px and paint the list with its pinned header.
  area = window->findChild<ProxyItemsArea*>();
  std::vector<double> frames;
  for (int i = 0; i < 300; ++i) {
    const auto t0 = Clock::now();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + 120);
    area->viewport()->repaint();
    frames.push_back(ms(t0, Clock::now()));
  }
  std::printf("scroll frame (list, all unfolded, %d px content): median %.3f ms, worst %.3f ms\n",
              area->verticalScrollBar()->maximum(), median(frames),
              *std::max_element(frames.begin(), frames.end()));

  // The tab style's grid of one 10-member group scrolls too little to matter; its tab switch:
  useProfile(bigProfile(), ProxiesType::tab, false);
  buildPage(window);
  auto* tab = window->findChild<ProxiesTabView*>();
  std::vector<double> switches;
  for (int i = 1; i < 60; ++i) {
    const auto t0 = Clock::now();
    tab->tabBar()->setCurrentIndex(i);
    settle();
    window->repaint();
    switches.push_back(ms(t0, Clock::now()));
  }
  std::printf("tab switch (tab style): median %.2f ms\n", median(switches));
  return 0;
}
