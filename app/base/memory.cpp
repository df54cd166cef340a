#include "base/memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void releaseFreedMemoryInBackground() {
  QThreadPool::globalInstance()->start([] { releaseFreedMemory(); });
}
