#pragma once

// The dashboard's arithmetic, free of widgets: how many grid columns a content width gets,
// how tall a tile is, and which kinds are shown and which can still be added.

#include <vector>

#include "enum/enum.h"

namespace velmora::views::dashboard {

// max(8, 4 · ⌈width / 280⌉): a 4-column tile is at most about 280 px wide, and a wider
// window holds more tiles per row instead of wider ones.
int dashboardColumns(double contentWidth);

// Grid columns and rows of a tile kind.
int tileColumns(DashboardWidget kind);
int tileRows(DashboardWidget kind);
// ap(96 · rows − 16) at the current text scale.
double tileHeight(DashboardWidget kind);

// Whether this platform shows the kind (the phone-only VPN tile is never shown here).
bool isShownHere(DashboardWidget kind);
// The stored list without kinds this platform does not show, in order.
std::vector<DashboardWidget> visibleTiles(const std::vector<DashboardWidget>& stored);
// Every kind shown on this platform that `visible` lacks, in declaration order.
std::vector<DashboardWidget> addableTiles(const std::vector<DashboardWidget>& visible);

// Spacing between tiles in both directions, and the body's margins (the bottom one leaves
// room for the floating start button).
double tileSpacing();
inline constexpr int kBodyMargin = 16;
inline constexpr int kBodyBottomMargin = 88;

}  // namespace velmora::views::dashboard
