#pragma once

// Identifiers: short time-based ids (request ids, scratch file names) and
// version-4 UUIDs (rules, scripts, notices).

#include <string>

namespace Utils {
// Current time in microseconds since the epoch, in decimal, followed by 8 letters a-z.
std::string id();
// A random version-4 UUID in lower-case 8-4-4-4-12 form.
std::string uuidV4();
}  // namespace Utils
