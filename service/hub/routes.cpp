/*
 * Maps an HTTP request's method and first path segment onto four engine actions, and turns every
 * mismatch into one rejection reply. handle_routes walks kRoutes in order. The first route that
 * matches both method and segment answers. Every route that does not match offers a rejection, and
 * replaces() keeps the strongest one. For POST "start", the Content-Type is checked before the
 * body is pulled through the caller's BodyReader and parsed by parse_start_params. guard_request
 * refuses Origin headers and foreign Host values on its own, and http_date formats the Date
 * header.
 */
#include "routes.h"

#include <cstdio>
#include <ctime>
#include <variant>

#include "start_params.h"

namespace brisolan {

// Uses gmtime_r/gmtime_s and fixed English name tables rather than strftime, so the text never
// depends on the locale. The result is always 29 characters, which fits in buf[40].
std::string http_date() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

namespace {

// The HTTP token characters are digits, letters and the fifteen listed symbols. (c | 0x20) folds
// upper-case letters onto lower-case, so one range test covers both cases.
bool is_token_char(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// Case-insensitive for ASCII only: just A–Z are folded, so bytes at or above 0x80 must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] | 0x20) : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] | 0x20) : b[i];
    if (x != y) return false;
  }
  return true;
}

enum class RouteId { Ping, Start, Stop, Logs };
struct Route {
  std::string_view method;
  std::string_view word;
  RouteId id;
};
// Order matters: handle_routes returns on the first entry whose method and segment both match.
constexpr Route kRoutes[] = {
    {"GET", "ping", RouteId::Ping},
    {"POST", "start", RouteId::Start},
    {"POST", "stop", RouteId::Stop},
    {"GET", "logs", RouteId::Logs},
};

// A 404 carries no body and no Content-Type; every other rejection is a UTF-8 text body.
Reply rejection(unsigned status, std::string body) {
  if (status == 404) return Reply{404, {}, std::nullopt};
  return Reply{status, std::move(body), kTextUtf8};
}

// Whether `next` replaces the running choice `current` among rejections.
bool replaces(unsigned current, unsigned next) {
  // Ranking: 404 is weakest, then 405, and among all other statuses the higher number wins.
  // Example: if 405, then 415, then 400 are offered, 415 replaces 405, and 400 does not replace
  // 415.
  if (current == 404) return next != 404;
  if (current == 405) return next != 404 && next != 405;
  if (next == 404 || next == 405) return false;
  return next > current;
}

}  // namespace

// Examples: "/start?x=1" gives "start", "/start/extra" gives "start", and "//start" gives ""
// because only one leading "/" is skipped.
std::string_view first_segment(std::string_view target) {
  const std::size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

// Every byte must be a tab or visible ASCII. After that, the value is parsed as type "/" subtype,
// then any number of ";" name "=" value parameters, where a value is a token or a quoted string
// with backslash escapes. Only the part of the subtype before "+" is compared. So
// "Application/JSON+x; a=\"b\"" is true, and "application/vnd.api+json" is false.
bool is_json_content_type(std::string_view value) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (!(u == '\t' || (u >= 0x20 && u < 0x7F))) return false;
  }
  std::size_t i = 0;
  auto skip_ows = [&] {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  auto token = [&]() -> std::string_view {
    const std::size_t start = i;
    while (i < value.size() && is_token_char(value[i])) ++i;
    return value.substr(start, i - start);
  };
  skip_ows();
  const std::string_view type = token();
  if (type.empty() || i >= value.size() || value[i] != '/') return false;
  ++i;
  const std::string_view subtype = token();
  if (subtype.empty()) return false;
  skip_ows();
  // Each parameter must start with ';'. A trailing ';' with no name fails because token() returns
  // empty.
  while (i < value.size()) {
    if (value[i] != ';') return false;
    ++i;
    skip_ows();
    if (token().empty() || i >= value.size() || value[i] != '=') return false;
    ++i;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        const char c = value[i++];
        if (c == '\\') {
          if (i >= value.size()) return false;
          ++i;
        } else if (c == '"') {
          closed = true;
          break;
        }
      }
      if (!closed) return false;
    } else if (token().empty()) {
      return false;
    }
    skip_ows();
  }
  const std::string_view base = subtype.substr(0, subtype.find('+'));
  return iequals(type, "application") && iequals(base, "json");
}

// This is the same test handle_routes applies before it calls readBody. A missing Content-Type
// counts as acceptable.
bool wants_body(const RouteRequest& request) {
  return request.method == "POST" && first_segment(request.target) == "start" &&
         (!request.contentType || is_json_content_type(*request.contentType));
}

Reply handle_routes(EngineControl& engine, const RouteRequest& request, const BodyReader& readBody) {
  const std::string_view segment = first_segment(request.target);
  std::optional<Reply> choice;
  // Holds at most one rejection: whichever replaces() ranks highest among all those offered.
  auto reject = [&choice](Reply r) {
    if (!choice || replaces(choice->status, r.status)) choice = std::move(r);
  };
  // Example: "GET /start". Ping offers 404, Start 405, Stop 405, Logs 404, so the reply is 405.
  for (const Route& route : kRoutes) {
    if (request.method != route.method) {
      reject(rejection(405, "HTTP method not allowed"));
      continue;
    }
    if (segment != route.word) {
      reject(rejection(404, {}));
      continue;
    }
    switch (route.id) {
      case RouteId::Ping:
        return Reply{200, engine.expected_digest(), kTextUtf8};
      case RouteId::Start: {
        // A present non-JSON type gives 415 without the body being read.
        if (request.contentType && !is_json_content_type(*request.contentType)) {
          reject(rejection(415, "The request's content-type is not supported"));
          continue;
        }
        // The body is read only here, after method, segment and type have all matched.
        const BodyRead body = readBody();
        if (!body.ok) {
          reject(rejection(400, "Request body read error: " + body.error));
          continue;
        }
        auto parsed = parse_start_params(body.body);
        if (auto* error = std::get_if<StartParamsError>(&parsed)) {
          reject(rejection(400, "Request body deserialize error: " + error->message));
          continue;
        }
        const auto& params = std::get<StartParams>(parsed);
        return Reply{200, engine.start_core(params.path, params.arg), kTextUtf8};
      }
      case RouteId::Stop:
        return Reply{200, engine.stop_core(), kTextUtf8};
      case RouteId::Logs:
        return Reply{200, engine.logs().get_logs(), "text/plain"};
    }
  }
  // Every pass through the loop that does not return calls reject, and kRoutes is non-empty, so
  // choice holds a value here.
  return *choice;
}

std::optional<Reply> guard_request(std::optional<std::string_view> host,
                                   std::optional<std::string_view> origin, unsigned short port) {
  if (origin) return Reply{403, "Requests from web pages are not accepted", kTextUtf8};
  const std::string p = std::to_string(port);
  if (!host || !(iequals(*host, "127.0.0.1:" + p) || iequals(*host, "localhost:" + p)))
    return Reply{403, "The Host header must name 127.0.0.1:" + p + " or localhost:" + p, kTextUtf8};
  return std::nullopt;
}

}  // namespace brisolan
