#pragma once

// Tells whether a TCP connection accepted on the loopback interface comes from the engine.
// Qt-free so the Windows implementation compiles with the mingw cross compiler.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

struct PeerCheck {
  bool allowed = false;
  std::string reason;  // why the peer was refused (or who it is), for the log
};

// `peerPort` is the remote port of the accepted socket (the client's local port), `serverPort`
// our listening port, both on 127.0.0.1. `enginePath` is the engine executable's full path.
// Linux: allowed when the socket's owner (the kernel's socket table) is this user or root.
// Windows: allowed when the owning process's image is `enginePath`.
PeerCheck checkEnginePeer(std::uint16_t peerPort, std::uint16_t serverPort, const std::string& enginePath);

// Parses one kernel socket table (the text of /proc/net/tcp or /proc/net/tcp6) and returns the
// owner uid of the socket whose local end is 127.0.0.1:`localPort` and whose remote end is
// 127.0.0.1:`remotePort` (IPv4-mapped addresses count in the IPv6 table).
std::optional<std::uint32_t> findLoopbackSocketOwner(std::string_view table, std::uint16_t localPort,
                                                     std::uint16_t remotePort);

}  // namespace velmora::platform
