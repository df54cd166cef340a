/*
 * Runs proxy delay tests through a set of hooks, so the test logic never calls the controller or
 * the store directly. The default hooks go to the application controller when one is registered
 * and otherwise write to the store. A single test resolves the proxy really used and picks its
 * URL. It then publishes a delay of 0, awaits getDelay and publishes the result. A list test
 * removes repeated names and runs them in fixed-size batches through runAll, waiting for each
 * batch before starting the next, and bumps the sort counter once at the end.
 */
#include "views/proxies/delay_test.h"

#include <unordered_set>

#include "controller/app_controller.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "views/proxies/run_all.h"

namespace velmora::views::proxies {

DelayTestHooks controllerDelayHooks() {
  DelayTestHooks hooks;
  hooks.getDelay = [](std::string url, std::string name) -> QCoro::Task<Delay> {
    auto* controller = globalState().appController<controller::AppController>();
    // Without a controller no request is made; the proxy is reported with −1.
    if (!controller) co_return Delay{name, url, -1};
    auto task = controller->getDelay(std::move(url), std::move(name));
    co_return co_await std::move(task);
  };
  // The delay goes to the controller when it exists; otherwise it is written straight into the
  // store.
  hooks.setDelay = [](const Delay& delay) {
    if (auto* controller = globalState().appController<controller::AppController>())
      controller->setDelay(delay);
    else
      globalState().store().setDelay(delay);
  };
  hooks.addSortNum = [] {
    if (auto* controller = globalState().appController<controller::AppController>())
      controller->addSortNum();
    else
      globalState().store().addSortNum();
  };
  return hooks;
}

std::vector<std::string> uniqueNames(const ProxyList& proxies) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  // insert reports false for a name already seen, so each repeated name is tested only once.
  for (const Proxy& p : proxies)
    if (seen.insert(p.name).second) out.push_back(p.name);
  return out;
}

QCoro::Task<void> proxyDelayTest(const Store& store, DelayTestHooks hooks, std::string proxyName,
                                 std::optional<std::string> testUrl) {
  const SelectedProxyState state = sel::realSelectedProxyState(store, proxyName);
  // The resolved state's own non-empty test URL wins; otherwise the store's rule picks between the
  // caller's URL and the default.
  const std::string url =
      state.testUrl && !state.testUrl->empty() ? *state.testUrl : sel::getRealTestUrl(store, testUrl);
  // If nothing resolves, the function returns before publishing any delay, so no card enters the 0
  // state.
  if (state.proxyName.empty()) co_return;
  // A 0 is published before awaiting, so the card shows its running look while the request is
  // pending.
  hooks.setDelay(Delay{state.proxyName, url, 0});
  auto task = hooks.getDelay(url, state.proxyName);
  const Delay result = co_await std::move(task);
  hooks.setDelay(result);
}

QCoro::Task<void> delayTest(const Store& store, DelayTestHooks hooks, ProxyList proxies,
                            std::optional<std::string> testUrl) {
  const std::vector<std::string> names = uniqueNames(proxies);
  // For example, 250 names give the batches 0–99, 100–199 and 200–249, and each batch is fully
  // awaited before the next begins.
  for (std::size_t first = 0; first < names.size(); first += kDelayBatch) {
    const std::size_t end = std::min(names.size(), first + kDelayBatch);
    std::vector<Job> batch;
    for (std::size_t i = first; i < end; ++i)
      batch.push_back(
          [&store, hooks, name = names[i], testUrl] { return proxyDelayTest(store, hooks, name, testUrl); });
    auto run = runAll(std::move(batch), QStringLiteral("delayTest"));
    co_await std::move(run);
  }
  // Runs once after all batches, even when the list was empty.
  hooks.addSortNum();
}

QCoro::Task<void> proxyDelayTest(std::string proxyName, std::optional<std::string> testUrl) {
  auto task =
      proxyDelayTest(globalState().store(), controllerDelayHooks(), std::move(proxyName), std::move(testUrl));
  co_await std::move(task);
}

QCoro::Task<void> delayTest(ProxyList proxies, std::optional<std::string> testUrl) {
  auto task =
      delayTest(globalState().store(), controllerDelayHooks(), std::move(proxies), std::move(testUrl));
  co_await std::move(task);
}

}  // namespace velmora::views::proxies
