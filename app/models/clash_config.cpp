#include "models/clash_config.h"

Tun Tun::getRealTun(RouteMode) const {
  Tun t = *this;
  t.autoRoute = true;
  t.routeAddress.clear();
  return t;
}

namespace rec {

GroupType GroupProfileTextCodec::read(const ojson& v, const PathNode& p) {
  if (!v.is_string()) failType(p, "a text", v);
  try {
    return parseProfileType(v.get_ref<const std::string&>());
  } catch (const UnsupportedGroupType& e) {
    fail(p, e.what());
  }
}

FindProcessMode FindProcessModeCodec::read(const ojson& v, const PathNode& p) {
  if (!v.is_string()) failType(p, "a text", v);
  return fromWire<FindProcessMode>(v.get_ref<const std::string&>()).value_or(FindProcessMode::always);
}

}  // namespace rec
