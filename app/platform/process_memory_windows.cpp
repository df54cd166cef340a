#include "platform/process_memory.h"

#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

namespace velmora::platform {

std::uint64_t residentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return std::uint64_t(counters.WorkingSetSize);
}

}  // namespace velmora::platform
