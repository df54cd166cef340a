#include "base/memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // Blocks from 4 MiB up get pages of their own, returned when freed; free space at a heap's
  // end beyond 8 MiB is returned too. Smaller blocks keep being recycled in place: returning
  // those on every free costs the thread that frees them (a connections refresh, by half a
  // millisecond of UI-thread time at 5,000 connections).
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void releaseFreedMemoryInBackground() {
  QThreadPool::globalInstance()->start([] { releaseFreedMemory(); });
}
