/*
 * Implements Sha256 with Windows CNG: the constructor opens the SHA-256 algorithm provider and a
 * hash object or throws, update feeds bytes into the hash, finish writes the 32-byte digest, and
 * the destructor releases whichever handles exist.
 */
#include "../hub/sha256.h"

#include <stdexcept>

#include <windows.h>

#include <bcrypt.h>

namespace brisolan {

struct Sha256::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (BCryptOpenAlgorithmProvider(&state_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
      BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0) < 0)
    throw std::runtime_error("SHA-256 unavailable");
}

Sha256::~Sha256() {
  if (state_->hash) BCryptDestroyHash(state_->hash);
  if (state_->alg) BCryptCloseAlgorithmProvider(state_->alg, 0);
}

void Sha256::update(const void* data, std::size_t size) {
  // BCryptHashData takes a non-const pointer, so const is cast away, and the size is narrowed to
  // ULONG.
  BCryptHashData(state_->hash, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0);
}

std::array<std::uint8_t, 32> Sha256::finish() {
  std::array<std::uint8_t, 32> out{};
  BCryptFinishHash(state_->hash, out.data(), static_cast<ULONG>(out.size()), 0);
  return out;
}

}  // namespace brisolan
