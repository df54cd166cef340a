// Repaint cost of the dashboard visuals that redraw often: the traffic line chart (300 points,
// redrawn every second) and the editable grid in edit mode (12 tiles, shaking, every frame).
// Each figure is one full repaint into an image of the widget's size.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "widgets/donut_chart.h"
#include "widgets/line_chart.h"
#include "widgets/motion.h"
#include "widgets/super_grid.h"

using namespace velmora::ui;
using Clock = std::chrono::steady_clock;

namespace {

// A tile with some text and a small chart, like the dashboard's.
class Tile : public QWidget {
 public:
  explicit Tile(int n) : m_n(n) {}
  QSize sizeHint() const override { return {160, m_n % 3 == 0 ? 140 : 100}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto s = velmora::theme::colorScheme(this);
    p.setBrush(s.surfaceContainer);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    p.setPen(s.onSurface);
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Tile %1").arg(m_n));
  }

 private:
  int m_n;
};

struct Figures {
  double median = 0, p95 = 0, cpuMedian = 0, cpuP95 = 0;
};

// CPU time of this thread: what a repaint costs, whatever else the machine is doing.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

template <class F>
Figures measure(int runs, F&& paintOnce) {
  for (int i = 0; i < 20; ++i) paintOnce(i);  // warm caches
  std::vector<double> ms, cpu;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    const double c0 = cpuMs();
    paintOnce(i);
    cpu.push_back(cpuMs() - c0);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(cpu.begin(), cpu.end());
  return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], cpu[cpu.size() / 2], cpu[cpu.size() * 95 / 100]};
}

void print(const char* what, const Figures& f) {
  std::printf("%-42s cpu median %6.3f p95 %6.3f ms | wall median %6.3f p95 %6.3f ms  %s\n", what, f.cpuMedian,
              f.cpuP95, f.median, f.p95, f.cpuMedian < 2.0 ? "(under 2 ms)" : "(OVER 2 ms)");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::theme::loadBundledFonts();
  velmora::theme::Theme theme;
  constexpr int kRuns = 500;
  double load[3] = {};
  if (getloadavg(load, 3) > 0)
    std::printf("load average %.1f (wall times grow with it; cpu times do not)\n", load[0]);

  // Line chart: 300 points at a typical tile size, a new series every paint like the dashboard.
  LineChart line;
  line.resize(360, 120);
  line.setColor(theme.scheme().primary);
  std::vector<Point> series;
  for (int i = 0; i < 300; ++i)
    series.emplace_back(i, 1e5 * (1.2 + std::sin(i / 7.0)) + (i * 7919 % 97) * 800);
  QImage lineImage(line.size() * 2, QImage::Format_ARGB32_Premultiplied);
  lineImage.setDevicePixelRatio(2);
  print("line chart, 300 points, 360x120 @2x, new data", measure(kRuns, [&](int i) {
          std::rotate(series.begin(), series.begin() + 1, series.end());
          series.back().setX(300 + i);
          line.setPoints(series);
          lineImage.fill(Qt::transparent);
          line.render(&lineImage);
        }));

  DonutChart donut;
  donut.resize(120, 120);
  donut.setData(
      {DonutChartData(3.2e9, theme.scheme().primary), DonutChartData(1.1e9, theme.scheme().tertiary)});
  QImage donutImage(donut.size() * 2, QImage::Format_ARGB32_Premultiplied);
  donutImage.setDevicePixelRatio(2);
  print("donut chart, 120x120 @2x", measure(kRuns, [&](int) {
          donutImage.fill(Qt::transparent);
          donut.render(&donutImage);
        }));

  // Editable grid: 12 tiles in 4 columns, shaking (the shake sampled at a tilted moment).
  motion::Scope manual(1.0, true);
  std::vector<GridItem> items;
  for (int i = 0; i < 12; ++i) items.push_back({new Tile(i), 1, std::nullopt});
  SuperGrid grid(items, 4, 16, 16);
  grid.resize(720, grid.heightForWidth(720));
  grid.show();
  QCoreApplication::processEvents();
  grid.shakeController()->setCurrentTime(30);
  QImage gridImage(grid.size() * 2, QImage::Format_ARGB32_Premultiplied);
  gridImage.setDevicePixelRatio(2);
  char label[96];
  std::snprintf(label, sizeof label, "edit grid, 12 tiles, %dx%d @2x, shaking", grid.width(), grid.height());
  print(label, measure(kRuns, [&](int) {
          gridImage.fill(Qt::transparent);
          grid.render(&gridImage, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }));
  QImage gridImage1(grid.size(), QImage::Format_ARGB32_Premultiplied);
  std::snprintf(label, sizeof label, "edit grid, 12 tiles, %dx%d @1x, shaking", grid.width(), grid.height());
  print(label, measure(kRuns, [&](int) {
          gridImage1.fill(Qt::transparent);
          grid.render(&gridImage1, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }));
  return 0;
}
