/*
 * Windows offers no link-change feed, so callers always get nullptr and read the links on a timer.
 */
#include "platform/network_links.h"

namespace velmora::platform {

std::unique_ptr<NetworkLinkWatch> watchNetworkLinks(std::function<void()>) {
  return nullptr;
}

}  // namespace velmora::platform
