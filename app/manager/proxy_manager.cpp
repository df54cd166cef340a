#include "manager/proxy_manager.h"

#include "base/guarded.h"

namespace velmora::manager {

ProxyManager::ProxyManager(Selector<ProxyState>& state, Proxy& proxy, QObject* parent)
    : QObject(parent), proxy_(proxy) {
  state.listen(
      this,
      [this](const std::optional<ProxyState>& previous, const ProxyState& next) {
        updateProxy(next, !previous.has_value());
      },
      true);
}

void ProxyManager::updateProxy(const ProxyState& state, bool first) {
  // The reply is not examined: a refused setting leaves the switch as the user set it.
  if (state.isStart && state.systemProxy) {
    detach(proxy_.startProxy(int(state.port), state.bassDomain), QStringLiteral("startProxy"));
  } else if (first) {
    // At start-up only what an earlier run of this program left behind is taken away: another
    // program's setting, or another instance's that runs on, is not this program's to clear.
    detach(proxy_.clearIfOwn(), QStringLiteral("clearIfOwn"));
  } else {
    detach(proxy_.stopProxy(), QStringLiteral("stopProxy"));
  }
}

}  // namespace velmora::manager
