#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine_control.h"

namespace brisolan {

// The current time as an HTTP "Date" value (RFC 1123, GMT), whatever the locale.
std::string http_date();

struct Reply {
  unsigned status = 200;
  std::string body;
  std::optional<std::string> contentType;  // none: no Content-Type header
  bool operator==(const Reply&) const = default;
};

struct RouteRequest {
  std::string_view method;
  std::string_view target;  // path and query, as sent
  std::optional<std::string_view> contentType;
};

struct BodyRead {
  bool ok = true;
  std::string body;
  std::string error;  // transport error text when !ok
};
using BodyReader = std::function<BodyRead()>;

inline constexpr const char* kTextUtf8 = "text/plain; charset=utf-8";

// First path segment: the path without its query, one leading "/" skipped, up to the next "/".
std::string_view first_segment(std::string_view target);

// True for a Content-Type of type "application" and subtype "json" (before any "+" suffix),
// without regard to case; parameters are allowed.
bool is_json_content_type(std::string_view value);

// True when the request's body is read by the routes (a POST "/start" with a JSON type).
bool wants_body(const RouteRequest& request);

// The four routes, tried in order, and the choice among their rejections.
Reply handle_routes(EngineControl& engine, const RouteRequest& request, const BodyReader& readBody);

// Refusal of requests a browser or a rebound host name could send: an Origin header, or a
// Host other than 127.0.0.1:<port> / localhost:<port>. std::nullopt when the request may pass.
std::optional<Reply> guard_request(std::optional<std::string_view> host,
                                   std::optional<std::string_view> origin, unsigned short port);

}  // namespace brisolan
