// The dashboard's once-a-second update pass: a new traffic sample, new totals, the run time and
// a memory figure reach the page, which refreshes the speed chart, the donut, the memory tile
// and the start button. Measured as UI-thread CPU time per pass, with every tile on the page
// (the default tiles plus the memory and segmented mode tiles), at 8 and at 16 columns: with
// the window hidden, shown (the refreshes and the window's repaint of what changed: the figure
// that counts), and with a forced render of the whole page on top (a bound no window reaches).

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "providers/global_state.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "views/dashboard/dashboard_view.h"
#include "views/dashboard/memory_info.h"
#include "widgets/motion.h"

using namespace velmora::views::dashboard;

namespace {

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Figures {
  double median = 0, p95 = 0, max = 0;
};

template <class F>
Figures measure(int runs, F&& pass) {
  for (int i = 0; i < 10; ++i) pass(i);
  std::vector<double> cpu;
  for (int i = 0; i < runs; ++i) {
    const double c0 = cpuMs();
    pass(i);
    cpu.push_back(cpuMs() - c0);
  }
  std::sort(cpu.begin(), cpu.end());
  return {cpu[cpu.size() / 2], cpu[cpu.size() * 95 / 100], cpu.back()};
}

void print(const char* what, const Figures& f) {
  std::printf("%-52s cpu median %6.3f p95 %6.3f max %6.3f ms per pass  %s\n", what, f.median, f.p95, f.max,
              f.p95 < 2.0 ? "(under 2 ms)" : "(OVER 2 ms)");
}

// One second's worth of changes, as the application core makes them.
void feed(int i) {
  Store& store = globalState().store();
  store.addTraffic({1024.0 * (40 + 30 * std::sin(i / 3.0)), 1024.0 * (200 + 150 * std::cos(i / 4.0))});
  store.set<Slice::TotalTraffic>(Traffic{37.5 * 1048576 + i * 4096.0, 812.0 * 1048576 + i * 65536.0});
  store.set<Slice::RunTime>(std::optional<std::int64_t>(3600000 + i * 1000));
  MemoryState::instance().setValue(qint64(96 * 1048576) + i * 4096);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::theme::loadBundledFonts();
  velmora::theme::Theme theme;
  velmora::ui::motion::setScale(0);
  double load[3] = {};
  if (getloadavg(load, 3) > 0) std::printf("load average %.1f (cpu times do not grow with it)\n", load[0]);

  Store& store = globalState().store();
  Config config;
  config.profiles = {Profile::normal("bench")};
  config.appSetting.dashboardWidgets = defaultDashboardWidgets();
  config.appSetting.dashboardWidgets.push_back(DashboardWidget::memoryInfo);
  config.appSetting.dashboardWidgets.push_back(DashboardWidget::outboundModeV2);
  store.resetConfig(config);
  store.set<Slice::Init>(true);
  store.set<Slice::LocalIp>(std::optional<std::string>("192.168.1.20"));
  for (int i = 0; i < 30; ++i) feed(i);

  constexpr int kRuns = 300;
  for (int width : {532, 1000}) {
    store.set<Slice::ViewSize>(ViewSize{double(width), 900});
    DashboardView view;
    view.resize(width, 900);
    view.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    char label[96];
    std::snprintf(label, sizeof label, "update pass, %d columns, window hidden", view.columns());
    view.hide();
    print(label, measure(kRuns, [&](int i) {
            feed(5000 + i);
            QCoreApplication::processEvents();
          }));
    view.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    std::snprintf(label, sizeof label, "update pass, %d columns, refresh + repaint", view.columns());
    print(label, measure(kRuns, [&](int i) {
            feed(100 + i);
            QCoreApplication::processEvents();
          }));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::snprintf(label, sizeof label, "%d columns, + forced full-page render (bound)", view.columns());
    print(label, measure(kRuns, [&](int i) {
            feed(1000 + i);
            QCoreApplication::processEvents();
            image.fill(Qt::transparent);
            view.render(&image);
          }));
  }
  return 0;
}
