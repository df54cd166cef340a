#pragma once

// Gives heap memory that has been freed back to the operating system. The C library keeps
// freed memory for later allocations; after large one-off work (applying a profile, building
// the groups of a large proxy table, a backup) that can be tens of megabytes that nothing
// will use again soon. A no-op where the C library offers no such call.
void releaseFreedMemory();

// The same on a pool thread: on a large heap the release itself takes a few milliseconds.
void releaseFreedMemoryInBackground();
