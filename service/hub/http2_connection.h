#pragma once

// HTTP/2 without encryption for clients that open with the connection preface (prior
// knowledge). Transport-free: bytes in, bytes out; the server drives it over its socket.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "routes.h"

namespace brisolan {

inline constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

struct Http2Request {
  std::string method;
  std::string path;
  std::optional<std::string> authority;  // :authority, or the host header
  std::optional<std::string> origin;
  std::optional<std::string> contentType;
  std::string body;
  bool bodyTooLarge = false;
};

class Http2Connection {
 public:
  using Handler = std::function<Reply(const Http2Request&)>;

  Http2Connection(Handler handler, std::size_t bodyLimit);
  ~Http2Connection();
  Http2Connection(const Http2Connection&) = delete;
  Http2Connection& operator=(const Http2Connection&) = delete;

  // Feeds received bytes and answers the requests they complete; false on a protocol error,
  // after which only the pending output (a GOAWAY) is still sent.
  bool receive(const char* data, std::size_t size);
  // Bytes to send now.
  std::string take_output();
  // Whether the connection still expects to read or write.
  bool alive() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace brisolan
