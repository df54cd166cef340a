#pragma once

#include <cstdint>
#include <string>

namespace brisolan {

// Process entry of the service; `expectedDigest` is the build-time digest of the engine.
int host_main(const std::string& expectedDigest);

// Worker threads serving connections: one per processor, at least 4, so a few requests
// waiting for an engine to end cannot starve the others.
unsigned worker_count();

// Answer of the service control handler to a control code (Windows codes; STOP is handled by
// ending the process and never reaches this answer).
std::uint32_t control_result(std::uint32_t code);

}  // namespace brisolan
