/*
 * Turns a press on a proxy card into a pick for its group. nextPick chooses between the pressed
 * name and an empty pick that releases a pin. changeProxy checks that the group can be chosen at
 * all, then hands the same pick to the app controller twice: first to its selected map, then to
 * its debounced change.
 */
#include "views/proxies/proxy_actions.h"

#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"

namespace velmora::views::proxies {

std::string nextPick(GroupType type, const std::string& storedPick, const std::string& proxyName) {
  // Only groups where isComputedSelected holds can be released: for such a group pinned to "A",
  // pressing "A" gives "" and pressing "B" gives "B", while a Selector always gets the pressed
  // name.
  if (isComputedSelected(type) && storedPick == proxyName) return {};
  return proxyName;
}

void changeProxy(const Group& group, const std::string& proxyName) {
  if (group.type != GroupType::Selector && !isComputedSelected(group.type)) {
    globalState().showNotifier(appLocalizations().notSelectedTip());
    return;
  }
  auto* controller = globalState().appController<controller::AppController>();
  if (!controller) return;
  // An absent stored pick reads as "", so no proxy name can match it.
  const std::string stored = sel::getProxyName(globalState().store(), group.name).value_or(std::string());
  const std::string pick = nextPick(group.type, stored, proxyName);
  controller->updateCurrentSelectedMap(group.name, pick);
  controller->changeProxyDebounce(group.name, pick);
}

}  // namespace velmora::views::proxies
