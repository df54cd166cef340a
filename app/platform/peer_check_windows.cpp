#include "platform/peer_check.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cwctype>
#include <vector>

#include "platform/windows_text.h"

namespace velmora::platform {

using win::widen;

namespace {

// Turns forward slashes into backslashes and lowercases every character, so "C:/App/Engine.EXE"
// and "c:\app\engine.exe" compare equal.
std::wstring normalise(std::wstring path) {
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
    c = static_cast<wchar_t>(std::towlower(c));
  }
  return path;
}

// The first call asks for the needed size including the terminator; the second fills the buffer,
// and the result is cut to the written length. On failure the path is returned unchanged.
std::wstring fullPath(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  out.resize(written);
  return out;
}

constexpr DWORD kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order, as the table holds it

}  // namespace

std::optional<std::uint32_t> findLoopbackSocketOwner(std::string_view, std::uint16_t, std::uint16_t) {
  return std::nullopt;  // the kernel's text table exists only on Linux
}

PeerCheck checkEnginePeer(std::uint16_t peerPort, std::uint16_t serverPort, const std::string& enginePath) {
  ULONG size = 0;
  GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  std::vector<unsigned char> buffer;
  DWORD rc = ERROR_INSUFFICIENT_BUFFER;
  // The table can grow between the size query and the fetch, so each try adds 4096 bytes of slack,
  // with up to four tries.
  for (int attempt = 0; attempt < 4 && rc == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size + 4096);
    size = static_cast<ULONG>(buffer.size());
    rc = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (rc != NO_ERROR) return {false, "the TCP table could not be read (" + std::to_string(rc) + ")"};
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  DWORD pid = 0;
  bool found = false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    if (row.dwLocalAddr != kLoopback || row.dwRemoteAddr != kLoopback) continue;
    // Ports are held in network byte order in the low 16 bits, so ntohs turns them into host order
    // before comparing.
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != peerPort) continue;
    if (ntohs(static_cast<u_short>(row.dwRemotePort)) != serverPort) continue;
    pid = row.dwOwningPid;
    found = true;
    break;
  }
  if (!found) return {false, "no socket 127.0.0.1:" + std::to_string(peerPort) + " in the TCP table"};
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {false, "process " + std::to_string(pid) + " cannot be inspected"};
  // The buffer holds 32768 wide characters; `length` goes in as its size and comes back as the
  // number of characters written.
  std::wstring image(32768, L'\0');
  DWORD length = static_cast<DWORD>(image.size());
  const BOOL ok = QueryFullProcessImageNameW(process, 0, image.data(), &length);
  CloseHandle(process);
  if (!ok) return {false, "the image of process " + std::to_string(pid) + " cannot be read"};
  image.resize(length);
  // Both sides pass through fullPath and normalise, so differences in case, slash direction or
  // relative form do not cause a refusal.
  if (normalise(fullPath(image)) == normalise(fullPath(widen(enginePath))))
    return {true, "process " + std::to_string(pid)};
  return {false, "process " + std::to_string(pid) + " is not the engine"};
}

}  // namespace velmora::platform
