#pragma once

// A loopback port for a server that something else starts later (an engine's mixed port, the
// helper, a WebDAV server), held for the rest of this process. A port that was merely free a
// moment ago is not enough: tests run side by side, and in the seconds before the server binds
// it another test's server may take it, so this test would talk to the wrong peer.
//
// The port is taken from below the kernel's range for port-0 binds and outgoing connections,
// so nothing the system hands out lands on it. The holding socket is bound without
// SO_REUSEADDR, which refuses every other holder, and then gains SO_REUSEADDR: a server that
// sets it too (Qt, Asio, Apache all do on Unix) may still bind and listen on the port while a
// socket that merely binds is refused.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// 0 when no port could be held.
inline std::uint16_t heldPort() {
  constexpr int first = 20000, last = 32767;
  static int next = first + static_cast<int>(::getpid()) % (last - first + 1);
  for (int tries = 0; tries <= last - first; ++tries) {
    const int port = next;
    next = next == last ? first : next + 1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const int on = 1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0)
      return static_cast<std::uint16_t>(port);  // The socket stays open until the process ends.
    ::close(fd);
  }
  return 0;
}
