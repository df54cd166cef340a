#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace brisolan {

namespace platform {
class OpenedFile;
}

// SHA-256 over the system's implementation (libcrypto on POSIX, BCrypt on Windows).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  std::array<std::uint8_t, 32> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 64 lower-case hexadecimal digits, high half of each byte first.
std::string to_hex(const std::array<std::uint8_t, 32>& digest);

std::string sha256_hex(std::string_view data);

// Hashes the rest of an opened file in 4096-byte chunks through one fixed buffer.
// "" when a read fails.
std::string sha256_of(platform::OpenedFile& file);

// Opens `path` and hashes it; "" when it cannot be opened or read.
std::string sha256_file(const std::string& path);

}  // namespace brisolan
