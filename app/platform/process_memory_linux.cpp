#include "platform/process_memory.h"

#include <unistd.h>

#include <cstdio>

namespace velmora::platform {

std::uint64_t residentBytes() {
  // The second number of statm is the resident size in pages.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int n = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  if (n != 2 || page <= 0) return 0;
  return std::uint64_t(resident) * std::uint64_t(page);
}

}  // namespace velmora::platform
