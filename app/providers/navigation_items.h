#pragma once

// The eight page destinations in their fixed order, with the places each is shown
// (bottom bar, side navigation, tools list). Pages attach their views by label.

#include "models/widget.h"

#include <vector>

namespace providers {

// proxies is shown only with `hasProxies`, logs only with `openLogs` (empty modes: nowhere).
std::vector<NavigationItem> navigationItems(bool hasProxies, bool openLogs);

}  // namespace providers
