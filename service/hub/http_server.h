#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "engine_control.h"

namespace boost::asio {
class io_context;
}

namespace brisolan {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 47890;                   // 0: any free port (tests)
  std::size_t headerLimit = 16 * 1024;           // whole request head; beyond → 431
  std::size_t targetLimit = 8 * 1024;            // request target; beyond → 414
  std::size_t bodyLimit = 64 * 1024;             // request body; beyond → 413
  std::chrono::milliseconds readTimeout{30000};  // a client that sends nothing this long is dropped
};

// HTTP/1.0 and 1.1 (keep-alive, chunked bodies, 100-continue) in front of the routes.
class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, EngineControl& engine, ServerOptions options = {});
  ~HttpServer();

  // Creates, binds and listens. On failure the error and a diagnostic
  // ("error binding to <endpoint>: error creating server listener: <os text>").
  std::error_code listen(std::string& diagnostic);
  // Starts accepting on the io_context; connections are served by its threads.
  void start();
  // The bound port (the chosen one when options.port was 0).
  unsigned short port() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace brisolan
