#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace velmora::core {

// The places of an object's keys by their hashes, for objects too large for a search: a
// look-up costs one hash and usually one key comparison. The keys themselves stay where the
// caller keeps them; `keyAt(place)` gives one back to compare.
class KeyIndex {
 public:
  // Key comparisons made on this thread by the exact readers (the index and the short
  // searches below its size), so that tests can check their cost grows with the input only.
  static std::uint64_t& comparisons() {
    thread_local std::uint64_t count = 0;
    return count;
  }

  std::size_t size() const { return count_; }

  // The place of `key`; -1 when it is not there.
  template <class KeyAt>
  std::int64_t find(std::string_view key, const KeyAt& keyAt) const {
    if (slots_.empty()) return -1;
    const std::size_t hash = std::hash<std::string_view>{}(key);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.place == 0) return -1;
      if (slot.hash != hash) continue;
      ++comparisons();
      if (std::string_view(keyAt(slot.place - 1)) == key) return std::int64_t(slot.place - 1);
    }
  }

  // Adds a key that is not there yet at `place`.
  void add(std::string_view key, std::size_t place) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t hash = std::hash<std::string_view>{}(key);
    insert(hash, place);
    ++count_;
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t place = 0;  // 1 + the key's place; 0: empty
  };

  void insert(std::size_t hash, std::size_t place) {
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      if (slots_[at].place == 0) {
        slots_[at] = Slot{hash, place + 1};
        return;
      }
    }
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t size = old.empty() ? 64 : 2 * old.size();
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (const Slot& s : old)
      if (s.place != 0) insert(s.hash, s.place - 1);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace velmora::core
