#pragma once

// The two tiles of the outbound mode (rule, global, direct): a card with three radio rows, and
// a one-row segmented switch with a strip in the mode's colour. Both show the mode of the
// user's engine options and change it only through the controller.

#include <QColor>

#include <vector>

#include "enum/enum.h"
#include "theme/color_scheme.h"
#include "views/dashboard/dashboard_tile.h"

namespace velmora::ui {
class CommonTabBar;
class ListItem;
class RadioGroup;
}  // namespace velmora::ui

namespace velmora::views::dashboard {

// The three modes in the order they are offered.
const std::vector<Mode>& outboundModes();
// The localised label of a mode.
QString modeLabel(Mode mode);
// The selected segment's (and the strip's) colour, and the selected label's colour.
QColor modeColor(const theme::ColorScheme& scheme, Mode mode);
QColor modeTextColor(const theme::ColorScheme& scheme, Mode mode);

class OutboundModeTile : public DashboardTile {
  Q_OBJECT
 public:
  explicit OutboundModeTile(QWidget* parent = nullptr);
  ui::RadioGroup* group() const { return m_group; }
  const std::vector<ui::ListItem*>& rows() const { return m_rows; }

 private:
  void refresh();
  ui::RadioGroup* m_group;
  std::vector<ui::ListItem*> m_rows;
};

class OutboundModeV2Tile : public DashboardTile {
  Q_OBJECT
 public:
  explicit OutboundModeV2Tile(QWidget* parent = nullptr);
  ui::CommonTabBar* tabBar() const { return m_bar; }
  QWidget* strip() const { return m_strip; }
  Mode shownMode() const { return m_mode; }

 private:
  void refresh();
  ui::CommonTabBar* m_bar;
  QWidget* m_strip;
  Mode m_mode = Mode::rule;
};

}  // namespace velmora::views::dashboard
