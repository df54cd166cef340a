// Engine line framing and decoding. The bytes are fed in random chunks, with the reader
// draining at random moments, and must give the same lines as one pass over the whole stream;
// every line either decodes or gives a reason, and a decoded line written as a request reads
// back the same.

#include "core/line_splitter.h"
#include "core/protocol.h"
#include "fuzz/check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <variant>
#include <vector>

using namespace velmora::core;

namespace {

struct Split {
  std::vector<std::string> lines;
  qsizetype oversized = 0;
};

// The framing rules applied to the whole stream at once.
Split splitAtOnce(std::string_view s, qsizetype cap) {
  Split out;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    if (static_cast<qsizetype>(end - start) > cap)
      ++out.oversized;
    else
      out.lines.emplace_back(s.substr(start, end - start));
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n' && s[i] != '\r') continue;
    take(i);
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < s.size()) take(s.size());
  return out;
}

void checkDecoding(const std::string& line) {
  const auto decoded = decodeLine(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
  if (const auto* error = std::get_if<LineError>(&decoded)) {
    FUZZ_CHECK(!error->reason.empty(), "a refused line names a reason");
    return;
  }
  const auto& in = std::get<IncomingLine>(decoded);
  const QByteArray request = encodeRequest(in.method, in.data, in.id.value_or(std::string()));
  FUZZ_CHECK(request.endsWith('\n') && request.count('\n') == 1 && !request.contains('\r'),
             "a request is one line");
  const auto again = decodeLine(request);
  FUZZ_CHECK(std::holds_alternative<IncomingLine>(again), "a written request reads back");
  const auto& back = std::get<IncomingLine>(again);
  FUZZ_CHECK(back.method == in.method, "method survives");
  FUZZ_CHECK(back.data == in.data, "data survives");
  FUZZ_CHECK(back.id.value_or(std::string()) == in.id.value_or(std::string()), "id survives");
  FUZZ_CHECK(!back.error, "a request carries no error code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Small caps reach the over-long paths; a wide one keeps every line.
  const qsizetype cap = in.ConsumeBool() ? in.ConsumeIntegralInRange<qsizetype>(0, 48) : qsizetype(1) << 30;
  std::uint32_t rng = in.ConsumeIntegral<std::uint32_t>() | 1u;
  const bool finish = in.ConsumeBool();
  const std::string stream = in.ConsumeRemainingBytesAsString();

  auto random = [&rng](std::uint32_t bound) {  // xorshift: chunk sizes without eating stream bytes
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng % bound;
  };

  LineSplitter splitter(cap);
  std::vector<std::string> got;
  auto drain = [&] {
    while (auto line = splitter.next())
      got.emplace_back(line->constData(), static_cast<std::size_t>(line->size()));
  };
  for (std::size_t pos = 0; pos < stream.size();) {
    const std::size_t n = std::min<std::size_t>(stream.size() - pos, 1 + random(16));
    splitter.feed(QByteArrayView(stream.data() + pos, static_cast<qsizetype>(n)));
    pos += n;
    if (random(3) == 0) drain();
  }
  drain();
  if (finish) {
    splitter.finish();
    drain();
    FUZZ_CHECK(!splitter.hasPendingBytes(), "a finished stream leaves nothing behind");
  }

  Split expected = splitAtOnce(stream, cap);
  if (!finish) {
    // Without the end of the stream, an unterminated last line is still pending.
    const std::size_t lastEnd = stream.find_last_of("\r\n");
    const std::size_t tail = lastEnd == std::string::npos ? stream.size() : stream.size() - lastEnd - 1;
    if (tail > 0) {
      if (static_cast<qsizetype>(tail) > cap) {
        // Dropped as soon as it passed the cap: counted already.
      } else {
        expected.lines.pop_back();
      }
    }
  }
  if (got != expected.lines || splitter.oversizedLines() != expected.oversized) {
    std::fprintf(stderr, "cap %lld, finish %d; %zu lines, %lld dropped; expected %zu lines, %lld dropped\n",
                 static_cast<long long>(cap), finish, got.size(),
                 static_cast<long long>(splitter.oversizedLines()), expected.lines.size(),
                 static_cast<long long>(expected.oversized));
    for (const std::string& l : got) std::fprintf(stderr, "  got  [%s]\n", l.c_str());
    for (const std::string& l : expected.lines) std::fprintf(stderr, "  want [%s]\n", l.c_str());
  }
  FUZZ_CHECK(got == expected.lines, "chunked lines equal the one-pass split");
  FUZZ_CHECK(splitter.oversizedLines() == expected.oversized, "over-long lines counted once each");

  for (const std::string& line : got) checkDecoding(line);
  return 0;
}
