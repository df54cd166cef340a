// The reader of a WebDAV server's Digest challenge: any header gives parameters with names in
// lower case, and parameters written the standard way (quoted, "\" and "\"" escaped) read back
// exactly, whatever bytes the values hold.

#include "fuzz/check.h"
#include "net/dav_client.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::map<QByteArray, QByteArray> sent;
  const char* names[] = {"realm", "nonce", "opaque", "qop", "algorithm", "domain"};
  for (const char* name : names)
    if (in.ConsumeBool()) sent[name] = QByteArray::fromStdString(in.ConsumeRandomLengthString(40));
  const QByteArray header = QByteArray::fromStdString(in.ConsumeRemainingBytesAsString());

  for (const auto& [name, value] : velmora::net::readChallengeParams(header)) {
    FUZZ_CHECK(!name.isEmpty() && name == name.toLower(), "names are read in lower case");
    (void)value;
  }

  QByteArray written = "Digest ";
  bool first = true;
  for (const auto& [name, value] : sent) {
    QByteArray escaped = value;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    written += (first ? "" : ", ") + name + "=\"" + escaped + '"';
    first = false;
  }
  FUZZ_CHECK(velmora::net::readChallengeParams(written) == sent, "quoted values read back exactly");
  return 0;
}
