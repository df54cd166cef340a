#pragma once

#include <chrono>

namespace velmora::controller {

// Every delay the controller uses; tests shorten them.
struct ControllerTimings {
  std::chrono::milliseconds connectMinimum{300};  // _connectCore in the application
  std::chrono::milliseconds debounce{600};        // apply, groups, options, setup, proxy, IP check
  std::chrono::milliseconds localIpDelay{300};
  std::chrono::milliseconds updatePeriod{1000};  // pause between update passes
  std::chrono::milliseconds checkIpDebounce{1200};
  std::chrono::milliseconds checkIpIdle{300};
};

}  // namespace velmora::controller
