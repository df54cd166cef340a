#pragma once

// Helpers shared by the Windows implementations: UTF-8 to the wide text the Windows API takes,
// and a registry key closed when it goes out of scope.

#include <windows.h>

#include <string>

namespace velmora::platform::win {

inline std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

struct RegKey {
  HKEY h = nullptr;
  RegKey() = default;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() {
    if (h) RegCloseKey(h);
  }
};

}  // namespace velmora::platform::win
