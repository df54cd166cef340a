#pragma once

// The network speed tile: the recent traffic rates as a line chart (one point a second while
// the proxy runs) and the latest upload and download rates in its header.

#include <QPointF>

#include <vector>

#include "models/common.h"
#include "views/dashboard/dashboard_tile.h"

namespace velmora::ui {
class LineChart;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::views::dashboard {

// (0, 0) and (1, 0), then (i + 2, up + down) for each sample, oldest first.
std::vector<QPointF> speedPoints(const std::vector<Traffic>& samples);

class NetworkSpeedTile : public DashboardTile {
  Q_OBJECT
 public:
  explicit NetworkSpeedTile(QWidget* parent = nullptr);
  ui::LineChart* chart() const { return m_chart; }
  QString speedText() const;
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeText();
  ui::LineChart* m_chart;
  ui::TooltipText* m_text;
};

}  // namespace velmora::views::dashboard
