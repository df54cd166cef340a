/*
 * Dashboard sizes and tile lists, computed from the current theme and platform without touching
 * any widget. Heights and spacing follow the theme's text scale, which falls back to 1 when there
 * is no current theme.
 */
#include "views/dashboard/dashboard_layout.h"

#include <algorithm>
#include <cmath>

#include "common/presentation.h"
#include "theme/theme.h"

namespace velmora::views::dashboard {

namespace {
double textScale() {
  auto* t = theme::Theme::current();
  return t ? t->textScale() : 1.0;
}
}  // namespace

int dashboardColumns(double contentWidth) {
  // A width that is not finite, or is zero or less, gets the minimum of 8 columns.
  if (!std::isfinite(contentWidth) || contentWidth <= 0) return 8;
  // For example, 700 px gives ⌈2.5⌉ = 3, so 12 columns; 500 px gives 2, so 8; 1200 px gives 5, so
  // 20.
  return std::max(8, 4 * int(std::ceil(contentWidth / 280.0)));
}

int tileColumns(DashboardWidget kind) {
  return dashboardWidgetWidth(kind);
}

int tileRows(DashboardWidget kind) {
  switch (kind) {
    case DashboardWidget::networkSpeed:
    case DashboardWidget::outboundMode:
    case DashboardWidget::trafficUsage:
      return 2;
    default:
      return 1;
  }
}

double tileHeight(DashboardWidget kind) {
  return getWidgetHeight(tileRows(kind), textScale());
}

bool isShownHere(DashboardWidget kind) {
  const auto platforms = dashboardWidgetPlatforms(kind);
  // A kind is shown when the current platform appears in its list of platforms.
  return std::find(platforms.begin(), platforms.end(), currentPlatform()) != platforms.end();
}

std::vector<DashboardWidget> visibleTiles(const std::vector<DashboardWidget>& stored) {
  std::vector<DashboardWidget> out;
  for (auto kind : stored)
    if (isShownHere(kind)) out.push_back(kind);
  return out;
}

std::vector<DashboardWidget> addableTiles(const std::vector<DashboardWidget>& visible) {
  std::vector<DashboardWidget> out;
  // The order comes from offeredDashboardWidgets, and visible is searched once for each offered
  // kind.
  for (auto kind : offeredDashboardWidgets())
    if (std::find(visible.begin(), visible.end(), kind) == visible.end()) out.push_back(kind);
  return out;
}

double tileSpacing() {
  return ap(14, textScale());
}

}  // namespace velmora::views::dashboard
