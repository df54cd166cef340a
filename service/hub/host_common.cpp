/*
 * Picks the number of worker threads and answers service control codes. Only INTERROGATE gets
 * no-error.
 */
#include "host.h"

#include <algorithm>
#include <thread>

namespace brisolan {

unsigned worker_count() {
  // hardware_concurrency may report 0, and max still gives 4.
  return std::max(4u, std::thread::hardware_concurrency());
}

std::uint32_t control_result(std::uint32_t code) {
  constexpr std::uint32_t kInterrogate = 4, kNoError = 0, kCallNotImplemented = 120;
  return code == kInterrogate ? kNoError : kCallNotImplemented;
}

}  // namespace brisolan
