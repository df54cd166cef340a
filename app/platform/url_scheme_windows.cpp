/*
 * Registers the scheme for the current user under HKCU\Software\Classes. It creates the scheme's
 * key and its shell\open\command subkey and writes the two values. Each registry call is checked,
 * and the first failure returns its message with the status code. Opened keys are held in RegKey
 * objects.
 */
#include "platform/url_scheme.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace velmora::platform {

using win::RegKey;
using win::widen;

namespace {

// The size counts the terminating null, so an empty string writes two bytes.
LSTATUS setString(HKEY key, const wchar_t* name, const std::wstring& data) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

std::string failure(const char* what, LSTATUS status) {
  return std::string(what) + " (error " + std::to_string(status) + ")";
}

}  // namespace

std::string registerUrlScheme(const std::string& scheme, const std::string& executablePath) {
  const std::wstring keyPath = L"Software\\Classes\\" + widen(scheme);
  RegKey schemeKey;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                   &schemeKey.h, nullptr);
  if (status != ERROR_SUCCESS) return failure("cannot open the scheme's key", status);
  status = setString(schemeKey.h, L"URL Protocol", L"");
  if (status != ERROR_SUCCESS) return failure("cannot write \"URL Protocol\"", status);
  RegKey command;
  status = RegCreateKeyExW(schemeKey.h, L"shell\\open\\command", 0, nullptr, 0, KEY_WRITE, nullptr,
                           &command.h, nullptr);
  if (status != ERROR_SUCCESS) return failure("cannot open the command key", status);
  // A null name writes the key's default value. The executable and %1 are each quoted, so paths
  // and URLs with spaces stay one argument.
  status = setString(command.h, nullptr, L"\"" + widen(executablePath) + L"\" \"%1\"");
  if (status != ERROR_SUCCESS) return failure("cannot write the command", status);
  return {};
}

}  // namespace velmora::platform
