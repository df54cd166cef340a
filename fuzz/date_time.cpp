// Date-time texts from stored documents and the engine: whatever reads is written in a form
// that reads back to the same value, and every written form stays in the range the reader takes.

#include "base/date_time.h"
#include "fuzz/check.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto parsed = DateTime::parse(text)) {
    const std::string written = parsed->toIso8601();
    const auto again = DateTime::parse(written);
    FUZZ_CHECK(again.has_value(), "a written date reads back");
    FUZZ_CHECK(*again == *parsed, "a written date reads back to the same value");
    FUZZ_CHECK(again->toIso8601() == written, "writing is stable");
    (void)parsed->toDisplayString();
    (void)parsed->showFull();
    (void)parsed->show();
  }
  // Any instant, also one computed rather than read, is written in a form that reads.
  if (size >= 9) {
    std::int64_t micros = 0;
    for (int i = 0; i < 8; ++i)
      micros = static_cast<std::int64_t>((static_cast<std::uint64_t>(micros) << 8) | data[i]);
    const DateTime any{micros, (data[8] & 1) != 0};
    const auto back = DateTime::parse(any.toIso8601());
    FUZZ_CHECK(back.has_value(), "any written date reads back");
    FUZZ_CHECK(DateTime::parse(back->toIso8601()) == back, "a clamped date is stable");
  }
  return 0;
}
