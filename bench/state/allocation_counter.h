#pragma once

// Counts every allocation through the global operator new of the program it is linked into,
// so a bench can print the allocations and bytes a piece of work costs.

#include <cstddef>

namespace velmora::bench {

std::size_t allocationCount();
std::size_t allocatedBytes();

}  // namespace velmora::bench
