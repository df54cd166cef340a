/*
 * Manages a per-user start-up entry under HKEY_CURRENT_USER in two registry values of the same
 * name. The Run key holds the quoted command, and the StartupApproved key holds a binary flag that
 * the system settings use to switch the entry off. enableAutostart writes both values.
 * isAutostartEnabled needs a matching string in Run and no set low bit in the first
 * StartupApproved byte. disableAutostart deletes both values.
 */
#include "platform/autostart.h"

#include <windows.h>

#include <vector>

#include "platform/windows_text.h"

namespace velmora::platform {

using win::RegKey;
using win::widen;

namespace {

const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kApproved[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

bool readValue(const wchar_t* path, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  RegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key.h) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  // The first query passes no buffer and only reports the size in bytes; the second fills a buffer
  // of that size. If the value grew between the two calls, the second query fails and the read
  // gives false.
  if (RegQueryValueExW(key.h, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  data.assign(size, 0);
  return RegQueryValueExW(key.h, name.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
}

bool writeValue(const wchar_t* path, const std::wstring& name, DWORD type, const BYTE* data, DWORD size) {
  RegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key.h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegSetValueExW(key.h, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

bool deleteValue(const wchar_t* path, const std::wstring& name) {
  RegKey key;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key.h);
  // A missing key holds no value, so there is nothing to delete, and that counts as success.
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  const LSTATUS status = RegDeleteValueW(key.h, name.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::wstring quoted(const std::wstring& path) {
  return L"\"" + path + L"\"";
}

}  // namespace

bool isAutostartEnabled(const std::string& name, const std::string& command) {
  const std::wstring wname = widen(name);
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!readValue(kRun, wname, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // The byte count is cut to whole wide characters, and trailing terminators stored with the
  // string are dropped before the comparison.
  std::wstring value(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  // Entries are written quoted (a path with blanks must not be split); older unquoted
  // entries of the same path still count.
  const std::wstring path = widen(command);
  if (value != quoted(path) && value != path) return false;
  // The start-up list of the system settings: an even first byte means allowed.
  if (readValue(kApproved, wname, type, data) && type == REG_BINARY && !data.empty() && (data[0] & 1) != 0)
    return false;
  // A missing StartupApproved value, an empty one, or one of another type leaves the entry
  // enabled.
  return true;
}

bool enableAutostart(const std::string& name, const std::string& command) {
  const std::wstring wname = widen(name);
  const std::wstring value = quoted(widen(command));
  // The size includes the terminating null character that REG_SZ data carries.
  if (!writeValue(kRun, wname, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))))
    return false;
  // The other eleven bytes are zero, and the first has bit 0 clear, so the check in
  // isAutostartEnabled treats the entry as allowed.
  const BYTE allowed[12] = {0x02};
  return writeValue(kApproved, wname, REG_BINARY, allowed, sizeof(allowed));
}

bool disableAutostart(const std::string& name) {
  const std::wstring wname = widen(name);
  const bool run = deleteValue(kRun, wname);
  // Both deletions run even when the first fails, so one failure still clears the other value.
  const bool approved = deleteValue(kApproved, wname);
  return run && approved;
}

}  // namespace velmora::platform
