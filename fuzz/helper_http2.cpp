// The helper's HTTP/2 connection (prior knowledge) in front of its guard and routes: frames
// arrive in reads of any size; whatever they are, the connection never fails on its own, a
// body past the limit never reaches a route, a protocol error stays an error, and the engine
// slot points at a file that does not exist, so no start can spawn anything.

#include "fuzz/check.h"
#include "hub/engine_control.h"
#ifdef BRISOLAN_HAVE_NGHTTP2
#include "hub/http2_connection.h"
#endif
#include "hub/routes.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#ifdef BRISOLAN_HAVE_NGHTTP2
namespace {

constexpr unsigned short kPort = 47890;

brisolan::EngineControl& engine() {
  static brisolan::EngineControl control(std::string(64, '0'), "/nonexistent/velmora-fuzz/engine",
                                         std::make_shared<brisolan::LogBuffer>());
  return control;
}

std::optional<std::string_view> view(const std::optional<std::string>& v) {
  return v ? std::optional<std::string_view>(*v) : std::nullopt;
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifndef BRISOLAN_HAVE_NGHTTP2
  (void)data;
  (void)size;
  return 0;  // built without HTTP/2
#else
  FuzzedDataProvider in(data, size);
  const std::size_t limit = in.ConsumeIntegralInRange<std::size_t>(0, 300);
  const std::size_t read = in.ConsumeIntegralInRange<std::size_t>(1, 1024);
  const std::string bytes = std::string(brisolan::kHttp2Preface) + in.ConsumeRemainingBytesAsString();
  int answered = 0;
  brisolan::Http2Connection connection(
      [&](const brisolan::Http2Request& r) {
        FUZZ_CHECK(r.body.size() <= limit, "a route never sees a body past the limit");
        FUZZ_CHECK(!r.bodyTooLarge, "an oversized body is answered without a route");
        ++answered;
        if (auto refused = brisolan::guard_request(view(r.authority), view(r.origin), kPort)) return *refused;
        const brisolan::RouteRequest route{r.method, r.path, view(r.contentType)};
        return brisolan::handle_routes(engine(), route, [&r] {
          return brisolan::BodyRead{true, r.body, {}};
        });
      },
      limit);
  bool ok = true;
  std::size_t output = 0;
  for (std::size_t at = 0; at < bytes.size() && ok; at += read) {
    ok = connection.receive(bytes.data() + at, std::min(read, bytes.size() - at));
    output += connection.take_output().size();
  }
  output += connection.take_output().size();
  FUZZ_CHECK(output > 0, "the server's settings always go out");
  // Each answer is a few frames: the output stays in proportion to what came in.
  FUZZ_CHECK(output <= 1024 + 512 * std::size_t(answered) + 16 * bytes.size(), "the output is bounded");
  return 0;
#endif
}
