/*
 * Derives the tun settings handed to the engine from a copy.
 */
#include "models/clash_config.h"

Tun Tun::getRealTun(RouteMode) const {
  Tun t = *this;
  t.autoRoute = true;
  t.routeAddress.clear();
  return t;
}
