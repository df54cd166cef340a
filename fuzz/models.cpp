// The record readers: the first byte picks a record, the rest is its JSON text. A record that
// reads is written and read back to an equal record (as a tree and as text), with the same hash.

#include "fuzz/check.h"
#include "models/clash_config.h"
#include "models/common.h"
#include "models/config.h"
#include "models/core.h"
#include "models/profile.h"

#include <cstdint>
#include <string_view>

namespace {

// What the written form keeps: the WebDAV password lives in the credential store, not in the
// document; a provider's subscription figures are read in the engine's capitalised form and
// written in the record's own, so they do not come back through the engine-side reader; a
// log line's time is the time it was read, so two reads a second apart differ there.
template <class T>
T stored(T r) {
  if constexpr (std::is_same_v<T, Config>)
    if (r.dav) r.dav->password.clear();
  if constexpr (std::is_same_v<T, ExternalProvider>) r.subscriptionInfo.reset();
  if constexpr (std::is_same_v<T, Log>) r.dateTime.clear();
  return r;
}

template <class T>
void roundTrip(const ojson& j) {
  T first;
  try {
    first = stored(fromJson<T>(j));
  } catch (const ReadError& e) {
    FUZZ_CHECK(*e.what() != '\0', "a refusal names its fault");
    FUZZ_CHECK(safeFromJson<T>(j) == T{}, "a refused document gives the default record");
    return;
  }
  const ojson written = toJson(first);
  T second;
  try {
    second = stored(fromJson<T>(written));
  } catch (const ReadError& e) {
    std::fprintf(stderr, "%s\n%s\n", e.what(), written.dump().c_str());
    FUZZ_CHECK(false, "a written record reads back");
  }
  if (!(second == first))
    std::fprintf(stderr, "read:    %s\nwritten: %s\nreread:  %s\n", textOf(first).c_str(),
                 written.dump().c_str(), textOf(second).c_str());
  FUZZ_CHECK(second == first, "a written record reads back equal");
  FUZZ_CHECK(hashOf(second) == hashOf(first), "equal records hash alike");
  FUZZ_CHECK(stored(fromJsonText<T>(toJsonText(first))) == first, "the text form reads back equal");
  FUZZ_CHECK(textOf(second) == textOf(first), "equal records print alike");
}

void configDocument(const ojson& j) {
  Config first;
  try {
    first = stored(Config::compatibleFromJson(j));
  } catch (const ReadError&) {
    return;
  }
  const Config second = stored(Config::compatibleFromJson(toJson(first)));
  FUZZ_CHECK(second == first, "a stored document reads back equal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const ojson j = ojson::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return 0;
  switch (data[0] % 16) {
    case 0:
      roundTrip<Config>(j);
      break;
    case 1:
      configDocument(j);
      break;
    case 2:
      roundTrip<Profile>(j);
      break;
    case 3:
      roundTrip<ClashConfig>(j);
      break;
    case 4:
      roundTrip<TrackerInfo>(j);
      break;
    case 5:
      roundTrip<ExternalProvider>(j);
      break;
    case 6:
      roundTrip<Group>(j);
      break;
    case 7:
      roundTrip<Log>(j);
      break;
    case 8:
      roundTrip<Delay>(j);
      break;
    case 9:
      roundTrip<Traffic>(j);
      break;
    case 10:
      roundTrip<ActionResult>(j);
      break;
    case 11:
      roundTrip<CoreEvent>(j);
      break;
    case 12:
      roundTrip<SubscriptionInfo>(j);
      break;
    case 13:
      roundTrip<Proxy>(j);
      break;
    case 14:
      roundTrip<Metadata>(j);
      break;
    default:
      roundTrip<IpInfo>(j);
      break;
  }
  return 0;
}
