// The helper's HTTP/1 loop over a real loopback connection: one connection carries any bytes
// (several requests in a row, pipelined, chunked, broken), then the client stops sending. The
// server must answer only with HTTP/1 responses, end the connection by itself, and keep serving
// the next connection. The engine slot points at a file that does not exist.

#include "fuzz/check.h"
#include "hub/engine_control.h"
#include "hub/http_server.h"

// Boost's awaitable header needs std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

struct Server {
  asio::io_context io;
  brisolan::EngineControl engine{std::string(64, '0'), "/nonexistent/velmora-fuzz/engine",
                                 std::make_shared<brisolan::LogBuffer>()};
  brisolan::HttpServer server{io, engine, options()};
  std::thread thread;

  static brisolan::ServerOptions options() {
    brisolan::ServerOptions o;
    o.port = 0;
    o.readTimeout = std::chrono::milliseconds(3000);
    return o;
  }
  Server() {
    std::string diagnostic;
    if (server.listen(diagnostic)) {
      std::fprintf(stderr, "%s\n", diagnostic.c_str());
      std::abort();
    }
    server.start();
    thread = std::thread([this] { io.run(); });
  }
};

// Made once and never ended: the serving thread lives as long as the fuzzing process.
Server& server() {
  static Server* s = new Server;
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server& s = server();
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  // The client stops sending first, so each of its connections waits a minute in TIME_WAIT on
  // its local port: at a thousand inputs a second one source address runs out of ports. Each
  // connection comes from the next address of 127.0.0.0/8 (the port is picked at connect, per
  // address and port pair), so a thousand of them a second reuse none within that minute.
  static std::uint32_t next = 0;
  const std::uint32_t index = next++;
  const asio::ip::address_v4 source((127u << 24) | ((1 + (index / 250) % 250) << 8) | (1 + index % 250));
  socket.open(tcp::v4(), ec);
  FUZZ_CHECK(!ec, "a client socket opens");
  const int on = 1;
  FUZZ_CHECK(setsockopt(socket.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on) == 0,
             "the client's port is left to connect");
  socket.bind(tcp::endpoint(source, 0), ec);
  FUZZ_CHECK(!ec, "the client takes its source address");
  const tcp::endpoint server(asio::ip::address_v4::loopback(), s.server.port());
  socket.connect(server, ec);
  // The fuzzer's own timer signal can cut a blocking call short; the connection goes on by
  // itself, so wait for it and ask again.
  while (ec == asio::error::interrupted || ec == asio::error::already_started) {
    pollfd ready{socket.native_handle(), POLLOUT, 0};
    (void)::poll(&ready, 1, -1);
    socket.connect(server, ec);
  }
  if (ec == asio::error::already_connected) ec = {};
  if (ec) std::fprintf(stderr, "connect from %s: %s\n", source.to_string().c_str(), ec.message().c_str());
  FUZZ_CHECK(!ec, "the server takes a new connection");
  // No read limit of its own: a server that never ends the connection is a hang, which the
  // fuzzer's own time limit reports (a short limit here would report a busy machine instead).
  // The server may close early: a write error is not a fault.
  for (std::size_t sent = 0; sent < size;) {
    sent += socket.write_some(asio::buffer(data + sent, size - sent), ec);
    if (ec && ec != asio::error::interrupted) break;
  }
  socket.shutdown(tcp::socket::shutdown_send, ec);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
    if (ec == asio::error::interrupted) continue;
    if (ec) break;
    answer.append(buffer, n);
    FUZZ_CHECK(answer.size() < (std::size_t(1) << 22), "the answers are bounded");
  }
  // The end may come as an end of stream, a reset or a broken pipe (the server closed while
  // bytes were still on their way): any of them ends the connection.
  FUZZ_CHECK(ec && ec != asio::error::would_block && ec != asio::error::timed_out,
             "the server ends the connection");
  FUZZ_CHECK(answer.empty() || answer.rfind("HTTP/1.", 0) == 0 ||
                 (size >= 3 && std::string_view(reinterpret_cast<const char*>(data), 3) == "PRI"),
             "an HTTP/1 client gets HTTP/1 answers");
  return 0;
}
