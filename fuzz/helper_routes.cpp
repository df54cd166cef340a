// The helper's request handling after the HTTP reader: a raw HTTP/1.1 request is read by the
// same parser and limits as the server, then passes the Host/Origin guard and the routes. The
// engine slot points at a file that does not exist, so no start can ever succeed or spawn.

#include "fuzz/check.h"
#include "hub/engine_control.h"
#include "hub/http_server.h"
#include "hub/routes.h"

#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace http = boost::beast::http;

namespace {

constexpr unsigned short kPort = 47890;

// Gives a view into the request's own field storage, so it stays valid only while the request
// lives; an absent field gives nullopt.
std::optional<std::string_view> header(const http::request<http::string_body>& req, http::field f) {
  const auto it = req.find(f);
  if (it == req.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

// Only ASCII a to z change, so any other byte, UTF-8 included, is kept as it was.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// One engine for every input, so the final running_pid check also covers whatever earlier inputs
// did to it.
brisolan::EngineControl& engine() {
  static brisolan::EngineControl control(std::string(64, '0'), "/nonexistent/velmora-fuzz/engine",
                                         std::make_shared<brisolan::LogBuffer>());
  return control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brisolan::ServerOptions options;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
  parser.body_limit(options.bodyLimit);
  // Eager parsing lets one put go on from the header into the body, so a whole message can be read
  // in a single call.
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t used = 0;
  // put returns the bytes it used; need_more means the input ended inside the message, and a zero
  // count stops a loop that would make no progress. Bytes after a complete message are ignored.
  while (used < size && !parser.is_done()) {
    const std::size_t n = parser.put(boost::asio::buffer(data + used, size - used), ec);
    if (ec == http::error::need_more) break;
    if (ec) return 0;  // the server answers a broken request by itself
    if (n == 0) break;
    used += n;
  }
  // Without a whole header there is no method, target or Host to route on.
  if (!parser.is_header_done()) return 0;
  const auto& req = parser.get();

  const auto guard =
      brisolan::guard_request(header(req, http::field::host), header(req, http::field::origin), kPort);
  if (guard) {
    FUZZ_CHECK(guard->status == 403 && !guard->body.empty(), "a refused request gets 403 and a reason");
    FUZZ_CHECK(!header(req, http::field::origin) || guard->body.find("web pages") != std::string::npos,
               "an Origin header is refused first");
  }

  const std::string method(req.method_string());
  const std::string target(req.target());
  const auto typeView = header(req, http::field::content_type);
  const std::optional<std::string> type = typeView ? std::optional<std::string>(*typeView) : std::nullopt;
  const brisolan::RouteRequest route{method, target,
                                     type ? std::optional<std::string_view>(*type) : std::nullopt};

  if (type) {
    FUZZ_CHECK(brisolan::is_json_content_type(*type) == brisolan::is_json_content_type(upper(*type)),
               "media types are read without regard to case");
  }

  bool bodyAsked = false;
  // The body is offered only when the whole message was read; a request whose Content-Length is 10
  // but which brings 4 body bytes gets an empty body and the reason "partial message".
  const brisolan::BodyRead body{parser.is_done(), parser.is_done() ? req.body() : std::string(),
                                parser.is_done() ? std::string() : "partial message"};
  const brisolan::Reply reply = brisolan::handle_routes(engine(), route, [&] {
    bodyAsked = true;
    return body;
  });
  // The route asks for the body through the callback, so a flag set there shows whether it was
  // asked at all.
  FUZZ_CHECK(bodyAsked == brisolan::wants_body(route), "the body is read only by a start");
  const unsigned allowed[] = {200, 400, 404, 405, 415};
  FUZZ_CHECK(std::find(std::begin(allowed), std::end(allowed), reply.status) != std::end(allowed),
             "a known status");
  // A 404 is the only answer sent without a content type.
  FUZZ_CHECK(reply.contentType.has_value() == (reply.status != 404), "every answer but 404 is typed");
  if (reply.status == 200 && method == "POST" && brisolan::first_segment(target) == "start")
    FUZZ_CHECK(!reply.body.empty(), "a start never succeeds without the engine file");
  FUZZ_CHECK(engine().running_pid() == 0, "nothing is ever started");
  return 0;
}
