/*
 * Converts between UTF-8 std::string and UTF-16 std::wstring for the wide Windows calls. Each
 * direction calls the Win32 converter twice: first with no buffer to learn the length, then to
 * fill a buffer of exactly that size.
 */
#pragma once

// UTF-8 ⇄ UTF-16 for the wide Windows calls.

#include <windows.h>
#include <string>

namespace brisolan::windows {

inline std::wstring widen(const std::string& s) {
  // Empty input returns early, because a zero-length source makes the sizing call fail.
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

inline std::string narrow(const std::wstring& s) {
  if (s.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace brisolan::windows
