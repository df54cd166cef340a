/*
 * Follows a proxy name through group selections to the proxy it really uses, reads that proxy's
 * measured delay, and reorders each group's members by name or by delay.
 * computeRealSelectedProxyState does the walk through nested groups, computeProxyDelayState uses
 * its result to choose a test URL and look up a delay, and computeSort calls that once per member
 * against an unsorted copy of the groups. Both sorts are stable, so members with equal keys keep
 * the engine's order.
 */
#include "common/proxy_order.h"

#include <QString>

#include <algorithm>
#include <unordered_set>

SelectedProxyState computeRealSelectedProxyState(const std::string& proxyName, const std::vector<Group>& groups,
                                                 const SelectedMap& selectedMap)
{
    SelectedProxyState state{proxyName, false, std::nullopt};
    std::unordered_set<std::string> visited;
    // The walk stops at an empty name, a name that is no group, a group that resolves to no
    // selection, or a selection already visited.
    while (true) {
        if (state.proxyName.empty()) return state;
        state.group = true;
        const Group* group = getGroup(groups, state.proxyName);
        if (!group) return state;
        visited.insert(group->name);
        const std::string* stored = selectedMap.find(group->name);
        // The stored choice for this group, or an empty view when none is stored, is handed to the
        // group to resolve its current selection.
        const std::string selection = group->getCurrentSelectedName(stored ? std::string_view(*stored) : std::string_view());
        if (selection.empty()) return state;
        state = SelectedProxyState{selection, true, group->testUrl};
        // Stored selections that no longer match the groups can form a loop.
        if (visited.count(selection)) return state;
    }
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const std::vector<Group>& groups,
                                  const std::string& proxyName, const SelectedMap& selectedMap,
                                  const std::string& testUrl)
{
    const SelectedProxyState walk = computeRealSelectedProxyState(proxyName, groups, selectedMap);
    // A non-empty test URL of the last group walked through wins over the caller's URL.
    const std::string& url = walk.testUrl && !walk.testUrl->empty() ? *walk.testUrl : testUrl;
    std::int64_t delay = 0;
    // The delay stays 0 when the URL has no entries, the proxy has no entry, or its entry holds no
    // value.
    if (auto byUrl = delayMap.find(url); byUrl != delayMap.end()) {
        if (auto entry = byUrl->second.find(walk.proxyName); entry != byUrl->second.end() && entry->second)
            delay = *entry->second;
    }
    return DelayState{delay, walk.group};
}

std::vector<Group> computeSort(const std::string& globalTestUrl, const DelayMap& delayMap, std::vector<Group> groups,
                               const SelectedMap& selectedMap, ProxiesSortType sortType)
{
    if (sortType == ProxiesSortType::none) return groups;
    // A copy is needed because members of groups already sorted are moved out below, and walking
    // over `groups` itself would see those emptied entries.
    const std::vector<Group> lookup = groups;  // the walk sees the engine's groups, unsorted
    for (Group& group : groups) {
        const std::size_t n = group.all.size();
        std::vector<std::size_t> order(n);
        // An index permutation is sorted, so each member is moved exactly once afterwards.
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        if (sortType == ProxiesSortType::name) {
            std::vector<QString> names(n);
            for (std::size_t i = 0; i < n; ++i) names[i] = QString::fromStdString(group.all[i].name);
            // Names are compared as QString, so the order follows QString's operator< rather than
            // std::string bytes.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
        } else {
            const std::string url = group.testUrl && !group.testUrl->empty() ? *group.testUrl : globalTestUrl;
            // One walk per member instead of two per comparison.
            std::vector<DelayState> states(n);
            for (std::size_t i = 0; i < n; ++i)
                states[i] = computeProxyDelayState(delayMap, lookup, group.all[i].name, selectedMap, url);
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return states[a].compareTo(states[b]) < 0; });
        }
        std::vector<Proxy> sorted;
        sorted.reserve(n);
        // The old elements are left moved-from until group.all is replaced on the next line.
        for (std::size_t i : order) sorted.push_back(std::move(group.all[i]));
        group.all = std::move(sorted);
    }
    return groups;
}
