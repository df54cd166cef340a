#pragma once

// The resident memory of this process (what the dashboard's memory tile adds to the engine's).
// Qt-free so the Windows implementation compiles with the mingw cross compiler.

#include <cstdint>

namespace velmora::platform {

// Bytes of this process held in physical memory now; 0 when the system does not say.
std::uint64_t residentBytes();

}  // namespace velmora::platform
