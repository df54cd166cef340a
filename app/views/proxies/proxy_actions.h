#pragma once

// What a press on a proxy card does: store the pick in the current profile at once and send
// it to the engine 600 ms after the last pick of that group; a pinned URLTest or Fallback
// member pressed again releases the pin. Groups that cannot be chosen show a notice.

#include <string>

#include "models/common.h"

namespace velmora::views::proxies {

// The pick a press on proxyName stores for the group (empty: the pin is released).
std::string nextPick(GroupType type, const std::string& storedPick, const std::string& proxyName);

void changeProxy(const Group& group, const std::string& proxyName);

}  // namespace velmora::views::proxies
