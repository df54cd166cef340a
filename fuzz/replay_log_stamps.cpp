// Linked into the corpus replay only (through the linker's --wrap): every log line read there is
// stamped one second after the one before, as two reads that straddle a second are. A property
// that holds only while the clock stays within one second then fails on every replay, not once
// in a long fuzzing run.

#include <cstdint>

#include "base/date_time.h"
#include "models/common.h"

extern "C" void __wrap__ZN3Log9afterReadERS_(Log& log) {
  static std::int64_t reads = 0;
  const std::int64_t start = std::int64_t(1714557600) * 1000000;  // 2024-05-01 10:00:00
  log.dateTime = DateTime::fromLocalCivilMicros(start + reads++ * 1000000).showFull();
}
