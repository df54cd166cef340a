#pragma once

// The traffic usage tile: the engine's total upload and download as a two-part ring with a
// legend beside it (left out when it does not fit), and the two totals below.

#include <QColor>
#include <QWidget>

#include "models/common.h"
#include "theme/color_scheme.h"
#include "views/dashboard/dashboard_tile.h"

namespace velmora::ui {
class DonutChart;
}

namespace velmora::views::dashboard {

// Upload: the primary container blended darker by 0.3; download: the secondary container by 0.2.
QColor uploadColor(const theme::ColorScheme& scheme);
QColor downloadColor(const theme::ColorScheme& scheme);

class TrafficUsageBody;

class TrafficUsageTile : public DashboardTile {
  Q_OBJECT
 public:
  explicit TrafficUsageTile(QWidget* parent = nullptr);
  ui::DonutChart* donut() const;
  // Whether the legend has room at the current width.
  bool legendShown() const;
  // "<value>" and "<unit>" of each direction as shown.
  QStringList valueTexts() const;
  void refresh();

 private:
  TrafficUsageBody* m_body;
};

}  // namespace velmora::views::dashboard
