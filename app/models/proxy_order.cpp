/*
 * Follows group selections from a name to the proxy in use, reads that proxy's delay, and reorders
 * group members by name or delay. walk follows the chain with a lookup given by its caller: a
 * linear search in the public functions, a name index in computeSort. delayOf then reads the delay
 * map under the test URL of the last group passed. computeSort computes each member's delay once
 * and reorders through ProxyList::pick, so no records are copied.
 */
#include "models/proxy_order.h"

#include <QString>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

template <class FindGroup>
SelectedProxyState walk(const std::string& proxyName, FindGroup findGroup, const SelectedMap& selectedMap) {
  SelectedProxyState state{proxyName, false, std::nullopt};
  std::unordered_set<std::string> visited;
  while (true) {
    if (state.proxyName.empty()) return state;
    state.group = true;
    const Group* group = findGroup(state.proxyName);
    // A name that names no group ends the walk with that name.
    if (!group) return state;
    visited.insert(group->name);
    const std::string* stored = selectedMap.find(group->name);
    const std::string selection =
        group->getCurrentSelectedName(stored ? std::string_view(*stored) : std::string_view());
    // An empty selection stops at the group itself, keeping its current state.
    if (selection.empty()) return state;
    // Loop example: A selects B and B selects A; after both are visited the next selection, A, is
    // already visited, so the walk returns A.
    state = SelectedProxyState{selection, true, group->testUrl};
    // Stored selections that no longer match the groups can form a loop.
    if (visited.count(selection)) return state;
  }
}

DelayState delayOf(const DelayMap& delayMap, const SelectedProxyState& state, const std::string& testUrl) {
  // A non-empty test URL from the last group wins over the caller's; a missing URL, name or unset
  // delay gives 0.
  const std::string& url = state.testUrl && !state.testUrl->empty() ? *state.testUrl : testUrl;
  std::int64_t delay = 0;
  if (auto byUrl = delayMap.find(url); byUrl != delayMap.end()) {
    if (auto entry = byUrl->second.find(state.proxyName); entry != byUrl->second.end() && entry->second)
      delay = *entry->second;
  }
  return DelayState{delay, state.group};
}

}  // namespace

SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName,
                                                 const std::vector<Group>& groups,
                                                 const SelectedMap& selectedMap) {
  return walk(
      proxyName, [&](const std::string& name) { return getGroup(groups, name); }, selectedMap);
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const std::vector<Group>& groups,
                                  const std::string& proxyName, const SelectedMap& selectedMap,
                                  const std::string& testUrl) {
  return delayOf(delayMap, computeRealSelectedProxyState(proxyName, groups, selectedMap), testUrl);
}

std::vector<Group> computeSort(const std::string& globalTestUrl, const DelayMap& delayMap,
                               std::vector<Group> groups, const SelectedMap& selectedMap,
                               ProxiesSortType sortType) {
  if (sortType == ProxiesSortType::none) return groups;
  // Walks look groups up by name: index the first group of each name once. Members are
  // reordered only after all walks of a group, and walks read names, never member order.
  std::unordered_map<std::string_view, const Group*> byName;
  // emplace keeps the first group of each name; the keys view names inside `groups`, which stay
  // valid because only members are replaced below.
  for (const Group& g : groups) byName.emplace(g.name, &g);
  auto findGroup = [&](const std::string& name) -> const Group* {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
  };
  for (Group& group : groups) {
    const std::size_t n = group.all.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    if (sortType == ProxiesSortType::name) {
      std::vector<QString> names(n);
      for (std::size_t i = 0; i < n; ++i) names[i] = QString::fromStdString(group.all[i].name);
      // QString compares UTF-16 code units; the stable sort keeps equal names in their original
      // order.
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    } else {
      const std::string url = group.testUrl && !group.testUrl->empty() ? *group.testUrl : globalTestUrl;
      // One walk per member instead of two per comparison.
      std::vector<DelayState> states(n);
      for (std::size_t i = 0; i < n; ++i)
        states[i] = delayOf(delayMap, walk(group.all[i].name, findGroup, selectedMap), url);
      // Stable: members whose DelayState compares equal keep their original order.
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return states[a].compareTo(states[b]) < 0; });
    }
    group.all = group.all.pick(order);  // the same records, only their order changes
  }
  return groups;
}
