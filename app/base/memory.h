#pragma once

// Lets large blocks go back to the operating system as soon as they are freed. By default
// the C library raises its threshold for that to the largest block freed so far, after which
// the buffers of a large one-off job (a reply of several megabytes read on another thread)
// stay resident for good: neither freeing them nor releaseFreedMemory gives them back.
// Called once at start-up, before any thread is made; a no-op where there is no such setting.
void returnLargeBlocksWhenFreed();

// Gives heap memory that has been freed back to the operating system. The C library keeps
// freed memory for later allocations; after large one-off work (applying a profile, building
// the groups of a large proxy table, a backup) that can be tens of megabytes that nothing
// will use again soon. A no-op where the C library offers no such call.
void releaseFreedMemory();

// The same on a pool thread: on a large heap the release itself takes a few milliseconds.
void releaseFreedMemoryInBackground();
