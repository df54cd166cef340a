/*
 * Turns SHA-256 digests from Sha256 into lower-case hex, for text in memory, an already opened
 * file, or a path that is opened here.
 */
#include "sha256.h"

#include "platform.h"

namespace brisolan {

std::string to_hex(const std::array<std::uint8_t, 32>& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : digest) {
    // Example: byte 0x3A becomes "3a".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  Sha256 h;
  h.update(data.data(), data.size());
  return to_hex(h.finish());
}

std::string sha256_of(platform::OpenedFile& file) {
  char buffer[4096];
  Sha256 h;
  for (;;) {
    const long n = file.read(buffer, sizeof buffer);
    // A failed read drops the partial hash and yields "", the same result sha256_file gives when
    // the file cannot be opened.
    if (n < 0) return {};
    if (n == 0) break;
    h.update(buffer, static_cast<std::size_t>(n));
  }
  return to_hex(h.finish());
}

std::string sha256_file(const std::string& path) {
  const auto file = platform::open_engine_file(path);
  if (!file) return {};
  return sha256_of(*file);
}

}  // namespace brisolan
