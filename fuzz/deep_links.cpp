// The reader of the program's links: only well-formed links of its two schemes within the size
// limit count, and the subscription address of an install link reads back exactly as it was
// put in (percent-encoded as the "url" query item).

#include "common/app_link.h"
#include "fuzz/check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QUrl>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const QString address = QString::fromUtf8(in.ConsumeRandomLengthString(200));
  const bool meta = in.ConsumeBool();
  const QString text = QString::fromUtf8(in.ConsumeRemainingBytesAsString());

  if (isAppLink(text)) {
    FUZZ_CHECK(text.size() <= kMaxLinkMessage, "a link is within the size limit");
    const QString scheme = QUrl(text).scheme().toLower();
    FUZZ_CHECK(scheme == "clash" || scheme == "clashmeta", "a link has one of the two schemes");
  }
  (void)installUrlOf(text);

  const QString link = QString::fromLatin1(meta ? "clashmeta" : "clash") +
                       QStringLiteral("://install-config?url=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(address));
  FUZZ_CHECK(isAppLink(link) || link.size() > kMaxLinkMessage, "an install link is a link");
  const auto back = installUrlOf(link);
  FUZZ_CHECK(back.has_value(), "an install link names its address");
  FUZZ_CHECK(*back == address, "the address reads back as it was put in");
  return 0;
}
