#pragma once

// Tells when the system's network links or addresses change, so the kinds of the connections
// are read again only then. Qt-free so the Windows implementation compiles with the mingw
// cross compiler.

#include <functional>
#include <memory>

namespace velmora::platform {

class NetworkLinkWatch {
 public:
  virtual ~NetworkLinkWatch() = default;
};

// `onChange` runs on the calling (user-interface) thread after one or more changes, once per
// burst the system delivers together. Linux: the kernel's routing socket (links going up or
// down, addresses added or removed). nullptr where the system offers no such feed (Windows
// here): the caller reads the links on a timer instead. Watching stops when the returned
// object is destroyed.
std::unique_ptr<NetworkLinkWatch> watchNetworkLinks(std::function<void()> onChange);

}  // namespace velmora::platform
