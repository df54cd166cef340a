#pragma once

// Map and set that keep insertion order (it reaches files and the engine) but
// compare and hash by content, whatever the order.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace ordered_detail {

inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// Positions [from, end) of a list, found by key through open addressing.
template <class K>
class PositionIndex {
 public:
  template <class List, class KeyOf>
  PositionIndex(const List& list, std::size_t from, KeyOf keyOf) : m_from(from) {
    m_keys.reserve(list.size() - from);
    for (std::size_t p = from; p < list.size(); ++p) m_keys.push_back(&keyOf(list[p]));
    std::size_t capacity = 8;
    while (capacity < 2 * m_keys.size()) capacity <<= 1;
    m_mask = capacity - 1;
    m_slots.assign(capacity, kNoPosition);
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
      std::size_t slot = start(*m_keys[k]);
      while (m_slots[slot] != kNoPosition) slot = (slot + 1) & m_mask;
      m_slots[slot] = k;
    }
  }

  std::size_t find(const K& key) const {
    for (std::size_t slot = start(key); m_slots[slot] != kNoPosition; slot = (slot + 1) & m_mask)
      if (*m_keys[m_slots[slot]] == key) return m_from + m_slots[slot];
    return kNoPosition;
  }

 private:
  std::size_t start(const K& key) const { return std::hash<K>{}(key)&m_mask; }

  std::size_t m_from;
  std::vector<const K*> m_keys;
  std::vector<std::size_t> m_slots;
  std::size_t m_mask = 0;
};

}  // namespace ordered_detail

template <class K, class V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& e : init) set(e.first, e.second);
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<value_type>& entries() const { return entries_; }

  const V* find(const K& key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  bool contains(const K& key) const { return find(key) != nullptr; }
  V value(const K& key, V fallback = V{}) const {
    const V* v = find(key);
    return v ? *v : fallback;
  }
  // Replaces the value of an existing key in place, or appends.
  void set(const K& key, V value) {
    for (auto& e : entries_)
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    entries_.emplace_back(key, std::move(value));
  }
  // Appends without looking for the key: only for keys known to be new.
  void appendUnchecked(K key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }
  bool remove(const K& key) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const value_type& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }
  void clear() { entries_.clear(); }

  // Linear: maps in the same order (the usual case) compare entry by entry; otherwise the
  // rest of one side is indexed by a flat hash table of positions (no allocation per entry).
  bool operator==(const OrderedMap& other) const {
    if (size() != other.size()) return false;
    std::size_t i = 0;
    while (i < entries_.size() && entries_[i].first == other.entries_[i].first) {
      if (!(entries_[i].second == other.entries_[i].second)) return false;
      ++i;
    }
    if (i == entries_.size()) return true;
    const ordered_detail::PositionIndex<K> index(other.entries_, i,
                                                 [](const value_type& e) -> const K& { return e.first; });
    for (std::size_t j = i; j < entries_.size(); ++j) {
      const std::size_t at = index.find(entries_[j].first);
      if (at == ordered_detail::kNoPosition || !(other.entries_[at].second == entries_[j].second))
        return false;
    }
    return true;
  }

 private:
  std::vector<value_type> entries_;
};

template <class T>
class OrderedSet {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> init) {
    for (const auto& e : init) insert(e);
  }

  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const std::vector<T>& items() const { return items_; }

  bool contains(const T& v) const { return std::find(items_.begin(), items_.end(), v) != items_.end(); }
  // A repeated member counts once and keeps its first position.
  bool insert(T v) {
    if (contains(v)) return false;
    items_.push_back(std::move(v));
    return true;
  }
  bool remove(const T& v) {
    auto it = std::find(items_.begin(), items_.end(), v);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  void clear() { items_.clear(); }

  // Linear, as for OrderedMap.
  bool operator==(const OrderedSet& other) const {
    if (size() != other.size()) return false;
    std::size_t i = 0;
    while (i < items_.size() && items_[i] == other.items_[i]) ++i;
    if (i == items_.size()) return true;
    const ordered_detail::PositionIndex<T> index(other.items_, i, [](const T& v) -> const T& { return v; });
    for (std::size_t j = i; j < items_.size(); ++j)
      if (index.find(items_[j]) == ordered_detail::kNoPosition) return false;
    return true;
  }

 private:
  std::vector<T> items_;
};
