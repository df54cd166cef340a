// The two readers of engine lines against each other: the reader thread's fast reader
// (core/line_decoder over models/record_simd) must take exactly the lines the exact reader
// takes, and read the same method, id and error code from them, and the same configuration.
// A line the fast reader takes but the exact one refuses would reach the application where it
// should have been dropped.

#include "core/line_decoder.h"
#include "core/protocol.h"
#include "fuzz/check.h"
#include "models/packed_names.h"

#include <cstdint>
#include <variant>

using namespace velmora::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One decoder for every input, as the reader thread keeps one for its link.
  static LineDecoder decoder;
  const QByteArrayView line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const auto fast = decoder.decode(line);
  const auto exact = decodeLine(line);
  const bool fastTakes = std::holds_alternative<IncomingLine>(fast);
  const bool exactTakes = std::holds_alternative<IncomingLine>(exact);
  FUZZ_CHECK(fastTakes == exactTakes, "both readers take the same lines");
  if (!fastTakes) return 0;
  const auto& a = std::get<IncomingLine>(fast);
  const auto& b = std::get<IncomingLine>(exact);
  FUZZ_CHECK(a.method == b.method, "same method");
  FUZZ_CHECK(a.id == b.id, "same id");
  FUZZ_CHECK(a.error == b.error, "same error code");
  if (a.method == ActionMethod::getConfig) {
    // A configuration is read into its tree with the member lists packed: expanded, the same.
    ojson data = a.data;
    velmora::packed::expandPackedNames(data);
    FUZZ_CHECK(data == b.data, "same configuration");
  }
  return 0;
}
