#pragma once

// The operating system's proxy setting for the current user. Calls block until the system has
// taken the setting; callers run them off the UI thread, one at a time. Qt-free so the Windows
// implementation compiles with the mingw cross compiler.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

class SystemProxySetting {
 public:
  virtual ~SystemProxySetting() = default;
  // Points HTTP, HTTPS and SOCKS at 127.0.0.1:`port`, with `bypass` (UTF-8 host patterns, in
  // order) as exceptions. True when the setting was applied.
  virtual bool apply(int port, const std::vector<std::string>& bypass) = 0;
  // Turns the proxy off. True when the setting was cleared.
  virtual bool clear() = 0;
  // The port on 127.0.0.1 that the setting points at while it is on; none when it is off,
  // points elsewhere or cannot be read.
  virtual std::optional<int> localPort() = 0;
};

// The implementation for this system and desktop.
std::unique_ptr<SystemProxySetting> makeSystemProxySetting();

}  // namespace velmora::platform
