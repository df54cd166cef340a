#pragma once

// The intranet IP tile: this machine's local address, a spinner until it is known, "No
// network" when no interface has one.

#include "views/dashboard/dashboard_tile.h"

namespace velmora::views::dashboard {

class TileValue;

class IntranetIpTile : public DashboardTile {
  Q_OBJECT
 public:
  explicit IntranetIpTile(QWidget* parent = nullptr);
  bool isLoading() const;
  // The shown text (empty while loading).
  QString text() const;
  void refresh();
  // A change of the shown element (spinner, address, "No network") cross-fades here.
  TileValue* box() const { return m_box; }

 private:
  TileValue* m_box;
};

}  // namespace velmora::views::dashboard
