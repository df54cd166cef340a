#include "manager/proxy_manager.h"

#include "base/guarded.h"

namespace velmora::manager {

ProxyManager::ProxyManager(Selector<ProxyState>& state, Proxy& proxy, QObject* parent)
    : QObject(parent), proxy_(proxy) {
  state.listen(
      this, [this](const std::optional<ProxyState>&, const ProxyState& next) { updateProxy(next); }, true);
}

void ProxyManager::updateProxy(const ProxyState& state) {
  // The reply is not examined: a refused setting leaves the switch as the user set it.
  if (state.isStart && state.systemProxy) {
    detach(proxy_.startProxy(int(state.port), state.bassDomain), QStringLiteral("startProxy"));
  } else {
    detach(proxy_.stopProxy(), QStringLiteral("stopProxy"));
  }
}

}  // namespace velmora::manager
