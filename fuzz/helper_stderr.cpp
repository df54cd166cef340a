// The helper's capture of the engine's standard error: the entries must not depend on how the
// stream was cut into reads (a read may end anywhere, also between "\r" and "\n"), every entry
// is valid UTF-8 and none is longer than the cap.

#include "fuzz/check.h"
#include "hub/log_buffer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool validUtf8(const std::string& s) {
  return brisolan::to_valid_utf8(s) == s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Small caps reach the cutting paths; the real one keeps whole lines.
  const std::size_t cap =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(4, 40) : brisolan::LineReader::kMaxLine;
  std::vector<std::size_t> cuts;
  for (int i = in.ConsumeIntegralInRange(0, 16); i > 0; --i)
    cuts.push_back(in.ConsumeIntegral<std::uint16_t>());
  const std::string stream = in.ConsumeRemainingBytesAsString();

  std::vector<std::string> whole, pieces;
  {
    brisolan::LineReader reader([&whole](std::string line) { whole.push_back(std::move(line)); }, cap);
    reader.feed(stream);
    reader.finish();
  }
  {
    brisolan::LineReader reader([&pieces](std::string line) { pieces.push_back(std::move(line)); }, cap);
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
      const std::size_t n = stream.empty() ? 0 : cut % (stream.size() - at + 1);
      reader.feed(std::string_view(stream).substr(at, n));
      at += n;
    }
    reader.feed(std::string_view(stream).substr(at));
    reader.finish();
  }
  FUZZ_CHECK(whole == pieces, "the entries do not depend on how the reads were cut");
  for (const std::string& line : whole) {
    FUZZ_CHECK(validUtf8(line), "every entry is valid UTF-8");
    // A replaced byte grows from 1 to 3 bytes: the cap holds for the bytes read.
    FUZZ_CHECK(line.size() <= 3 * cap, "no entry is longer than the cap");
  }
  return 0;
}
