#pragma once

// Delay tests of the proxies page: one proxy (a member that is a group is tested through the
// proxy it really uses, with that group's test URL), or a whole group in batches of at most
// 100 names running together, followed by one bump of the sort counter.

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/common.h"
#include "models/core.h"

class Store;

namespace velmora::views::proxies {

// What a test needs from the application; the defaults go through the application controller.
struct DelayTestHooks {
  std::function<QCoro::Task<Delay>(std::string url, std::string name)> getDelay;
  std::function<void(const Delay&)> setDelay;
  std::function<void()> addSortNum;
};
DelayTestHooks controllerDelayHooks();

inline constexpr std::size_t kDelayBatch = 100;

// The names without repeats, in the order of their first appearance.
std::vector<std::string> uniqueNames(const ProxyList& proxies);

QCoro::Task<void> proxyDelayTest(const Store& store, DelayTestHooks hooks, std::string proxyName,
                                 std::optional<std::string> testUrl);
QCoro::Task<void> delayTest(const Store& store, DelayTestHooks hooks, ProxyList proxies,
                            std::optional<std::string> testUrl);

// The same through the application's store and controller.
QCoro::Task<void> proxyDelayTest(std::string proxyName, std::optional<std::string> testUrl);
QCoro::Task<void> delayTest(ProxyList proxies, std::optional<std::string> testUrl);

}  // namespace velmora::views::proxies
