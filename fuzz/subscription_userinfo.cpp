// The reader of a subscription's "subscription-userinfo" header. Any text gives a record; the
// four figures written the way servers write them read back exactly, whatever other parts,
// blanks and repeated keys stand around them (a later key wins).

#include "fuzz/check.h"
#include "models/profile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::int64_t upload = in.ConsumeIntegral<std::int64_t>();
  const std::int64_t download = in.ConsumeIntegral<std::int64_t>();
  const std::int64_t total = in.ConsumeIntegral<std::int64_t>();
  const std::int64_t expire = in.ConsumeIntegral<std::int64_t>();
  const std::string before = in.ConsumeRandomLengthString(64);
  const bool spaced = in.ConsumeBool();
  const std::string noise = in.ConsumeRemainingBytesAsString();

  // Any text: no crash, no exception.
  (void)SubscriptionInfo::fromHeader(std::string_view(noise));

  // Whatever comes before, the last occurrence of each key counts.
  const std::string sep = spaced ? " ; " : ";";
  const std::string header = before + sep + "upload=" + std::to_string(upload) + sep +
                             "download=" + std::to_string(download) + sep + "total=" + std::to_string(total) +
                             sep + "expire=" + std::to_string(expire);
  const SubscriptionInfo info = SubscriptionInfo::fromHeader(std::string_view(header));
  FUZZ_CHECK(info.upload == upload, "upload reads back");
  FUZZ_CHECK(info.download == download, "download reads back");
  FUZZ_CHECK(info.total == total, "total reads back");
  FUZZ_CHECK(info.expire == expire, "expire reads back");
  return 0;
}
