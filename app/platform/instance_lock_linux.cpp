/*
 * Takes the single-instance lock with flock on a file opened read-write. The file is created with
 * owner-only permissions when it is missing.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmora::platform {

InstanceLock acquireInstanceLock(const std::string& pathUtf8) {
  InstanceLock result;
  const int fd = ::open(pathUtf8.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    result.error = "cannot open " + pathUtf8 + ": " + std::strerror(errno);
    return result;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // EWOULDBLOCK from a non-blocking flock means another process holds the lock; any other error
    // is reported as failed.
    if (error == EWOULDBLOCK) {
      result.state = InstanceLockState::heldByOther;
    } else {
      result.error = "cannot lock " + pathUtf8 + ": " + std::strerror(error);
    }
    return result;
  }
  // The descriptor is deliberately never closed: the lock lives as long as the process.
  result.state = InstanceLockState::acquired;
  return result;
}

}  // namespace velmora::platform
