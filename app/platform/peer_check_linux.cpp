/*
 * Finds the owner of a loopback TCP connection by parsing the kernel's text socket tables.
 * checkEnginePeer reads /proc/net/tcp, and /proc/net/tcp6 only if the IPv4 table has no match,
 * handing each text to findLoopbackSocketOwner. That function splits every data line into
 * whitespace-separated fields and matches the local and remote endpoints with isLoopbackEndpoint.
 * The peer is accepted when the owning uid equals this process's uid or is 0.
 */
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/peer_check.h"

namespace velmora::platform {
namespace {

// Splits on runs of spaces or tabs. Leading, trailing and repeated separators yield no empty
// fields, so "  1 a" gives {"1", "a"}.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// "0100007F:1F90" (IPv4, host byte order as the kernel prints it on little-endian machines) or
// "0000000000000000FFFF00000100007F:1F90" (IPv4-mapped IPv6). Loopback and port check.
bool isLoopbackEndpoint(std::string_view field, std::uint16_t port) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view addr = field.substr(0, colon);
  const std::string_view portHex = field.substr(colon + 1);
  unsigned value = 0;
  // The port after the colon is hex and must parse completely and equal `port`: "1F90" is 8080,
  // while "1F90x" or an empty port text is rejected.
  auto [p, ec] = std::from_chars(portHex.data(), portHex.data() + portHex.size(), value, 16);
  if (ec != std::errc() || p != portHex.data() + portHex.size() || value != port) return false;
  auto isV4Loopback = [](std::string_view hex8) {
    // 127.0.0.1 in the kernel's word order; accept both byte orders to stay endian-neutral.
    return hex8 == "0100007F" || hex8 == "7F000001";
  };
  if (addr.size() == 8) return isV4Loopback(addr);
  // 32 hex digits is an IPv6 address; it counts only when it is IPv4-mapped and its last eight
  // digits are 127.0.0.1.
  if (addr.size() == 32) {
    const std::string_view prefix = addr.substr(0, 24);
    const bool mapped = prefix == "0000000000000000FFFF0000" || prefix == "00000000000000000000FFFF";
    return mapped && isV4Loopback(addr.substr(24));
  }
  return false;
}

// A file that cannot be opened leaves the text empty, so no row of it can match.
std::string readFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::optional<std::uint32_t> findLoopbackSocketOwner(std::string_view table, std::uint16_t localPort,
                                                     std::uint16_t remotePort) {
  std::size_t pos = 0;
  bool header = true;
  while (pos < table.size()) {
    std::size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(pos, end - pos);
    // The position moves past the newline; for a last line without one it lands one past the end,
    // which ends the loop.
    pos = end + 1;
    if (header) {  // column titles
      header = false;
      continue;
    }
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    const auto f = splitFields(line);
    // Rows too short to hold the uid (the eighth field) are skipped, as is a blank trailing line.
    if (f.size() < 8) continue;
    if (!isLoopbackEndpoint(f[1], localPort) || !isLoopbackEndpoint(f[2], remotePort)) continue;
    std::uint32_t uid = 0;
    auto [p, ec] = std::from_chars(f[7].data(), f[7].data() + f[7].size(), uid);
    // A uid field that is not wholly decimal skips the row instead of returning a partial number.
    if (ec != std::errc() || p != f[7].data() + f[7].size()) continue;
    return uid;
  }
  return std::nullopt;
}

PeerCheck checkEnginePeer(std::uint16_t peerPort, std::uint16_t serverPort,
                          const std::string& /*enginePath*/) {
  std::optional<std::uint32_t> owner =
      findLoopbackSocketOwner(readFile("/proc/net/tcp"), peerPort, serverPort);
  // Read only when the IPv4 table has no matching row; in this table the loopback address must
  // appear IPv4-mapped.
  if (!owner) owner = findLoopbackSocketOwner(readFile("/proc/net/tcp6"), peerPort, serverPort);
  if (!owner)
    return {false, "no socket 127.0.0.1:" + std::to_string(peerPort) + " in the kernel's socket table"};
  const std::uint32_t self = ::getuid();
  // Root (uid 0) is accepted alongside this user, and the reason names the uid for the log.
  if (*owner == self || *owner == 0) return {true, "uid " + std::to_string(*owner)};
  return {false, "socket owned by uid " + std::to_string(*owner) + ", not by this user (" +
                     std::to_string(self) + ") or root"};
}

}  // namespace velmora::platform
