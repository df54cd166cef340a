#pragma once

// The intranet IP tile: this machine's local address, a spinner until it is known, "No
// network" when no interface has one.

#include "views/dashboard/dashboard_tile.h"

namespace velmora::ui {
class CommonCircleLoading;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::views::dashboard {

class IntranetIpTile : public DashboardTile {
  Q_OBJECT
 public:
  explicit IntranetIpTile(QWidget* parent = nullptr);
  bool isLoading() const;
  // The shown text (empty while loading).
  QString text() const;
  void refresh();

 private:
  ui::CommonCircleLoading* m_loading;
  ui::TooltipText* m_text;
};

}  // namespace velmora::views::dashboard
