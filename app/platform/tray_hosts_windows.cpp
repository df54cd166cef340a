/*
 * Returns no watch on Windows; the callback is ignored and never run.
 */
#include "platform/tray_hosts.h"

namespace velmora::platform {

std::unique_ptr<TrayHostWatch> watchTrayHosts(std::function<void()>) {
  return nullptr;
}

}  // namespace velmora::platform
