/*
 * Serves the service's HTTP interface with Boost.Asio coroutines and Beast. listen binds the
 * acceptor and records the bound port, and start spawns accept_loop. Each accepted socket gets its
 * own strand and its own serve coroutine. serve first looks for the HTTP/2 preface when nghttp2 is
 * built in; otherwise it reads HTTP/1.1 requests in a loop, where size limits or guard_request may
 * answer on their own, the body is read or drained, and handle_routes makes the reply that send
 * writes. Impl is shared, and accept_loop and every serve hold a pointer to it, so it lives as
 * long as any of them runs.
 */
#include "http_server.h"

#include <utility>  // before Boost: Asio's awaitable header misses it on some tool chains

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform.h"
#include "routes.h"
#ifdef BRISOLAN_HAVE_NGHTTP2
#include "http2_connection.h"
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace brisolan {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The returned view points into the request's fields and is valid only while that request object
// lives.
std::optional<std::string_view> header(const http::fields& fields, http::field name) {
  const auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, EngineControl& engine, ServerOptions options)
      : io(io), engine(engine), options(std::move(options)), acceptor(io) {}

  asio::io_context& io;
  EngineControl& engine;
  ServerOptions options;
  tcp::acceptor acceptor;
  unsigned short boundPort = 0;

  asio::awaitable<void> accept_loop() {
    // Holding self keeps Impl alive while the loop runs, even after HttpServer has released its
    // pointer.
    auto self = shared_from_this();
    asio::steady_timer pause(io);
    for (;;) {
      boost::system::error_code ec;
      // Each socket gets its own strand, so the steps of one connection's coroutine never run at
      // the same time.
      tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(io),
                                                          asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // The loop ends only on an abort after the acceptor was closed; closing the acceptor is
        // how the destructor stops it.
        if (ec == asio::error::operation_aborted && !acceptor.is_open()) co_return;
        if (ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
            ec == asio::error::connection_refused)
          continue;
        // Anything else (out of descriptors, ...): wait a second before accepting again.
        pause.expires_after(std::chrono::seconds(1));
        // The timer's own error is ignored. If the acceptor was closed during the pause, the next
        // accept fails with operation_aborted and the loop returns.
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      const auto executor = socket.get_executor();
      // The detached coroutine owns the socket and runs on the socket's strand, apart from the
      // accept loop.
      asio::co_spawn(executor, serve(std::move(socket)), asio::detached);
    }
  }

  template <class Stream>
  // Takes the reply by value: the coroutine's frame owns it while it is written.
  static asio::awaitable<void> send(Stream& stream, unsigned version, bool keepAlive, Reply reply,
                                    boost::system::error_code& ec, bool head = false) {
    // head picks an empty_body response. Every other reply is written with its body, and
    // prepare_payload sets its Content-Length.
    if (head) {
      // The reply to HEAD announces its length but carries no body.
      http::response<http::empty_body> res{static_cast<http::status>(reply.status), version};
      res.set(http::field::date, http_date());
      if (reply.contentType) res.set(http::field::content_type, *reply.contentType);
      // Announces the length the body would have, e.g. 12 for a 12-byte reply, though no body
      // bytes follow.
      res.content_length(reply.body.size());
      res.keep_alive(keepAlive);
      co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
    res.set(http::field::date, http_date());
    if (reply.contentType) res.set(http::field::content_type, *reply.contentType);
    res.body() = reply.body;
    res.keep_alive(keepAlive);
    res.prepare_payload();
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
  }

#ifdef BRISOLAN_HAVE_NGHTTP2
  // The HTTP/2 path runs the same host and origin guard and the same routes as HTTP/1.1.
  // Http2Connection has already collected the body, so the body reader hands it back at once.
  Reply answer_http2(const Http2Request& r) {
    auto view = [](const std::optional<std::string>& v) {
      return v ? std::optional<std::string_view>(*v) : std::nullopt;
    };
    if (auto refused = guard_request(view(r.authority), view(r.origin), boundPort)) return *refused;
    const RouteRequest route{r.method, r.path, view(r.contentType)};
    return handle_routes(engine, route, [&r] { return BodyRead{true, r.body, {}}; });
  }

  // Reads until the bytes seen either are the HTTP/2 preface or cannot become it.
  asio::awaitable<bool> opens_with_preface(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                           boost::system::error_code& ec) {
    // A single deadline covers the whole preface check, however many reads it takes.
    stream.expires_after(options.readTimeout);
    for (;;) {
      // Example: after reading "PRI * HT" the prefix test passes and more is read. "GET / HT"
      // differs and gives false at once, and its bytes stay in buffer for the HTTP/1 parser.
      const std::string_view seen(static_cast<const char*>(buffer.data().data()), buffer.size());
      // Only the first preface-length bytes are compared; any bytes after them stay in buffer.
      if (seen.size() >= kHttp2Preface.size())
        co_return seen.substr(0, kHttp2Preface.size()) == kHttp2Preface;
      if (kHttp2Preface.substr(0, seen.size()) != seen) co_return false;
      const std::size_t n = co_await stream.async_read_some(buffer.prepare(1024),
                                                            asio::redirect_error(asio::use_awaitable, ec));
      // A read error or timeout returns false with ec set, and serve then skips HTTP/1 entirely.
      if (ec) co_return false;
      buffer.commit(n);
    }
  }

  asio::awaitable<void> serve_http2(beast::tcp_stream& stream, beast::flat_buffer& buffer) {
    Http2Connection h2([this](const Http2Request& r) { return answer_http2(r); }, options.bodyLimit);
    boost::system::error_code ec;
    // The bytes read while checking for the preface are fed first, so the preface and anything
    // after it reach the session.
    bool ok = h2.receive(static_cast<const char*>(buffer.data().data()), buffer.size());
    buffer.consume(buffer.size());
    char input[8192];
    for (;;) {
      // Output is taken before each read, so the server's SETTINGS and any responses go out
      // without waiting for the client to send more.
      const std::string output = h2.take_output();
      if (!output.empty()) {
        stream.expires_after(options.readTimeout);
        co_await asio::async_write(stream, asio::buffer(output),
                                   asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return;
      }
      // A protocol error ends the connection once its GOAWAY is out.
      if (!ok || !h2.alive()) co_return;
      // Every HTTP/2 read and write renews the read timeout, so an idle connection ends when a
      // read times out.
      stream.expires_after(options.readTimeout);
      const std::size_t n =
          co_await stream.async_read_some(asio::buffer(input), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      ok = h2.receive(input, n);
    }
  }
#endif

  asio::awaitable<void> serve(tcp::socket socket) {
    auto self = shared_from_this();
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    boost::system::error_code ec;
    bool http1 = true;
#ifdef BRISOLAN_HAVE_NGHTTP2
    // Prior knowledge: a connection that opens with the HTTP/2 preface speaks HTTP/2.
    const bool preface = co_await opens_with_preface(stream, buffer, ec);
    // When the preface check failed without an error, http1 stays true and the HTTP/1 parser
    // starts on the bytes already buffered.
    if (preface) {
      co_await serve_http2(stream, buffer);
      http1 = false;
    } else if (ec) {
      http1 = false;
    }
#endif
    while (http1) {
      http::request_parser<http::string_body> parser;
      // header_limit bounds the request line and headers together, body_limit bounds the body, and
      // the parser reports an error when either is passed.
      parser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
      parser.body_limit(options.bodyLimit);
      stream.expires_after(options.readTimeout);
      co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // These mean the peer closed, the read timed out or the connection was aborted; the loop
        // ends without a reply.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
          break;
        // A broken head: the server answers by itself and closes the connection.
        unsigned status = 400;
        std::string body;
        if (ec == http::error::header_limit) {
          const std::string_view seen(static_cast<const char*>(buffer.data().data()), buffer.size());
          // A header_limit error with no newline yet means the request line alone was too long,
          // answered 414; otherwise the header fields were too long, answered 431.
          status = seen.find('\n') == std::string_view::npos ? 414 : 431;
        } else if (ec == http::error::body_limit) {
          status = 413;
          body = "The request body is too large";
        }
        // Only 413 carries a text body. 400, 414 and 431 go out empty, always as HTTP/1.1, and the
        // connection then closes.
        Reply reply{status, body, status == 413 ? std::optional<std::string>(kTextUtf8) : std::nullopt};
        co_await send(stream, 11, false, reply, ec);
        break;
      }
      auto& req = parser.get();
      const unsigned version = req.version();
      bool keepAlive = req.keep_alive();
      // With a Content-Length header, a body exists only when the length is above 0; without one,
      // only a chunked body counts.
      const bool hasBody = req.has_content_length() ? parser.content_length().value_or(0) > 0 : req.chunked();

      std::optional<Reply> reply;
      // A target longer than targetLimit gets 414 before the host and origin guard runs, and
      // either refusal closes the connection.
      if (req.target().size() > options.targetLimit) {
        reply = Reply{414, {}, std::nullopt};
      } else {
        reply = guard_request(header(req, http::field::host), header(req, http::field::origin), boundPort);
      }
      if (reply) {
        co_await send(stream, version, false, *reply, ec);
        break;
      }

      const std::string method(req.method_string());
      const std::string target(req.target());
      const auto contentTypeView = header(req, http::field::content_type);
      // The content type is copied into a string that lives for the rest of this iteration, and
      // the route holds a view into that copy.
      const std::optional<std::string> contentType =
          contentTypeView ? std::optional<std::string>(std::string(*contentTypeView)) : std::nullopt;
      const RouteRequest route{method, target,
                               contentType ? std::optional<std::string_view>(*contentType) : std::nullopt};

      BodyRead body;
      bool bodyRead = false;
      // Compared without regard to case, so "100-Continue" also counts.
      const bool expectContinue =
          beast::iequals(header(req, http::field::expect).value_or(""), "100-continue");
      // A route that wants a body has it read now. With Expect: 100-continue, the interim 100
      // response goes out first so that the client sends the body.
      if (wants_body(route) && !parser.is_done()) {
        if (expectContinue) {
          http::response<http::empty_body> cont{http::status::continue_, version};
          co_await http::async_write(stream, cont, asio::redirect_error(asio::use_awaitable, ec));
          if (ec) break;
        }
        stream.expires_after(options.readTimeout);
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        // A body over the limit is answered 413 without calling the routes, and the connection
        // closes.
        if (ec == http::error::body_limit) {
          const Reply tooLarge{413, "The request body is too large", kTextUtf8};
          co_await send(stream, version, false, tooLarge, ec);
          break;
        }
        // Any other read error reaches the route as a failed body read with the error text, and
        // the connection is not kept alive.
        if (ec) {
          body.ok = false;
          body.error = ec.message();
          keepAlive = false;
        } else {
          body.body = std::move(parser.get().body());
        }
        bodyRead = true;
      } else if (parser.is_done()) {
        body.body = std::move(parser.get().body());
        bodyRead = true;
      } else if (hasBody && !expectContinue) {
        // A body the routes do not read is drained (within the limit) so the
        // connection stays usable.
        stream.expires_after(options.readTimeout);
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) keepAlive = false;
        bodyRead = true;
      }
      // A body never sent (the client waits for 100 Continue) would otherwise be taken for
      // the next request: such a connection ends after the reply.
      if (hasBody && !bodyRead) keepAlive = false;

      // The deadline is lifted while routes run, since they may block for a long time; the reply
      // is then written with no expiry set.
      stream.expires_never();
      // Route work may block this worker thread (hashing, waiting for the engine to end).
      const Reply answer = handle_routes(engine, route, [&body] { return body; });
      // HEAD requests get the length-only reply from send.
      co_await send(stream, version, keepAlive, answer, ec, req.method() == http::verb::head);
      if (ec || !keepAlive) break;
    }
    // Lingering close: drain what the client still sends (bounded in bytes and time), so a
    // reply sent before an unread body is not lost to a connection reset.
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    // The drain gets two seconds in all and at most 1 MiB, and stops earlier when the client
    // closes or a read fails.
    stream.expires_after(std::chrono::seconds(2));
    std::size_t drained = 0;
    char sink[4096];
    while (drained < 1024 * 1024) {
      const std::size_t n =
          co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      drained += n;
    }
    stream.socket().close(ec);
  }
};

HttpServer::HttpServer(asio::io_context& io, EngineControl& engine, ServerOptions options)
    : impl_(std::make_shared<Impl>(io, engine, std::move(options))) {}

// Closing the acceptor makes the pending accept fail with operation_aborted, which ends
// accept_loop; connections already accepted keep running.
HttpServer::~HttpServer() {
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
}

std::error_code HttpServer::listen(std::string& diagnostic) {
  boost::system::error_code ec;
  // A malformed address leaves ec set. Each step below runs only while ec is clear, so the first
  // failure is the one reported in the diagnostic.
  const auto address = asio::ip::make_address_v4(impl_->options.address, ec);
  const tcp::endpoint endpoint(address, impl_->options.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(tcp::v4(), ec);
#ifndef _WIN32
  // Lets a restarted service bind while old connections linger in TIME_WAIT (POSIX meaning only).
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#else
  // On Windows the listening socket's handle is marked non-inheritable, so processes the service
  // starts do not receive it.
  if (!ec)
    SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(acceptor.native_handle())),
                         HANDLE_FLAG_INHERIT, 0);
#endif
  if (!ec) acceptor.bind(endpoint, ec);
  // Up to 128 pending connections may wait to be accepted.
  if (!ec) acceptor.listen(128, ec);
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) {
    diagnostic = "error binding to " + impl_->options.address + ":" + std::to_string(impl_->options.port) +
                 ": error creating server listener: " + platform::os_error_text(ec.value());
    acceptor.close();
    // The Boost error value is returned in the system category, so callers compare it with OS
    // error codes.
    return std::error_code(ec.value(), std::system_category());
  }
  // The port is read back so that it is the real one when options.port is 0 and the system picks
  // it; guard_request checks requests against this port.
  impl_->boundPort = acceptor.local_endpoint().port();
  return {};
}

void HttpServer::start() {
  // Called after listen has opened the acceptor; the loop runs on the acceptor's executor.
  asio::co_spawn(impl_->acceptor.get_executor(), impl_->accept_loop(), asio::detached);
}

unsigned short HttpServer::port() const {
  return impl_->boundPort;
}

}  // namespace brisolan
