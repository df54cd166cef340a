/*
 * Replaces the global operator new so each allocation adds one to a count and its size to a byte
 * total; benches read both before and after work and subtract.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> gAllocations{0};
std::atomic<std::size_t> gBytes{0};
}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(size, std::memory_order_relaxed);
  // A zero-byte request is passed on as one byte, so new still returns a usable non-null pointer.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace velmora::bench {

std::size_t allocationCount() {
  return gAllocations.load();
}
std::size_t allocatedBytes() {
  return gBytes.load();
}

}  // namespace velmora::bench
