#pragma once

// The single-instance lock: an exclusive, non-blocking kernel lock on one file of the data
// folder. The kernel drops it when the process ends in any way, so a crash never leaves a
// stale lock behind. Qt-free so the Windows implementation compiles with the mingw cross
// compiler.

#include <string>

namespace velmora::platform {

enum class InstanceLockState {
  acquired,     // this process holds the lock until it ends
  heldByOther,  // another process holds it: a second instance
  failed,       // the file could not be created, opened or locked for another reason
};

struct InstanceLock {
  InstanceLockState state = InstanceLockState::failed;
  std::string error;  // why, when failed
};

// Creates the file when missing (empty; nothing is ever written to it, and an existing one
// is not truncated, so a second instance changes nothing) and locks it. The handle stays
// open, unseen by child processes, until the process ends.
InstanceLock acquireInstanceLock(const std::string& pathUtf8);

}  // namespace velmora::platform
