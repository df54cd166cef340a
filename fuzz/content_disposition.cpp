// The reader of a download's "content-disposition" header: the name it gives is only ever a
// plain file name (never a path, never empty, "." or ".."), and a name sent the standard way
// (filename*=UTF-8''<percent-encoded>) reads back as sent.

#include "common/utils.h"
#include "fuzz/check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QUrl>
#include <cstdint>
#include <string>

namespace {

void checkName(const std::optional<QString>& name) {
  if (!name) return;
  FUZZ_CHECK(!name->isEmpty() && *name != "." && *name != "..", "a name is a real name");
  FUZZ_CHECK(!name->contains('/') && !name->contains('\\'), "a name is never a path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const QString sent = QString::fromUtf8(in.ConsumeRandomLengthString(80));
  const QString header = QString::fromUtf8(in.ConsumeRemainingBytesAsString());

  checkName(Utils::getFileNameForDisposition(header));

  const QString standard = QStringLiteral("attachment; filename*=UTF-8''") +
                           QString::fromLatin1(QUrl::toPercentEncoding(sent)) +
                           QStringLiteral("; filename=\"fallback.yaml\"");
  const auto name = Utils::getFileNameForDisposition(standard);
  checkName(name);
  const bool plain =
      !sent.isEmpty() && sent != "." && sent != ".." && !sent.contains('/') && !sent.contains('\\');
  if (plain) FUZZ_CHECK(name == sent, "a plain name sent the standard way reads back");
  return 0;
}
