#include "base/ids.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>

namespace {
// One engine for the whole process, seeded once: a generator made per call
// with a fixed seed would repeat its letters and make ids of one microsecond collide.
std::mt19937_64& engine() {
  static std::mt19937_64 e = [] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(),
                      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937_64(seq);
  }();
  return e;
}
std::mutex& engineMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

namespace Utils {

std::string id() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::string out = std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  std::uniform_int_distribution<int> letter(0, 25);
  std::lock_guard lock(engineMutex());
  for (int i = 0; i < 8; ++i) out += static_cast<char>('a' + letter(engine()));
  return out;
}

std::string uuidV4() {
  std::uint8_t bytes[16];
  {
    std::uniform_int_distribution<int> byte(0, 255);
    std::lock_guard lock(engineMutex());
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(engine()));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace Utils
