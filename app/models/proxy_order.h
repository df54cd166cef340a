#pragma once

#include <string>
#include <vector>

#include "enum/enum.h"
#include "models/app_state.h"
#include "models/common.h"
#include "models/ordered.h"
#include "models/selector_state.h"

// Ordering of the members of proxy groups and the walk through nested group
// selections. Pure functions of their arguments: they run on any thread (the group
// refresh sorts in a background worker over copies).

using SelectedMap = OrderedMap<std::string, std::string>;

// Follows a name through the groups' selections down to the proxy that carries the
// traffic, taking the test URL of the innermost group on the way (even when absent).
// A chain that comes back to a group already visited stops there, at the member
// that would lead back.
SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName,
                                                 const std::vector<Group>& groups,
                                                 const SelectedMap& selectedMap);

// The delay that decides a member's place: the walk's proxy looked up under the walk's
// test URL when given, else under `testUrl`; missing counts as 0.
DelayState computeProxyDelayState(const DelayMap& delayMap, const std::vector<Group>& groups,
                                  const std::string& proxyName, const SelectedMap& selectedMap,
                                  const std::string& testUrl);

// The groups in their order, each with its members ordered by `sortType`: none keeps the
// engine's order, name compares UTF-16 code units, delay uses DelayState ordering under
// the group's own test URL (else the global one). Equal members keep their order.
std::vector<Group> computeSort(const std::string& globalTestUrl, const DelayMap& delayMap,
                               std::vector<Group> groups, const SelectedMap& selectedMap,
                               ProxiesSortType sortType);
