#include "platform/instance_lock.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace velmora::platform {

using win::widen;

namespace {}  // namespace

InstanceLock acquireInstanceLock(const std::string& pathUtf8) {
  InstanceLock result;
  // Not inheritable (no security attributes), so the engine started later never holds it.
  HANDLE file = CreateFileW(widen(pathUtf8).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.error = "cannot open " + pathUtf8 + " (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (error == ERROR_LOCK_VIOLATION) {
      result.state = InstanceLockState::heldByOther;
    } else {
      result.error = "cannot lock " + pathUtf8 + " (error " + std::to_string(error) + ")";
    }
    return result;
  }
  // The handle is deliberately never closed: the lock lives as long as the process.
  result.state = InstanceLockState::acquired;
  return result;
}

}  // namespace velmora::platform
