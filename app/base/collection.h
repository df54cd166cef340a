#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

// Small operations on lists, sequences, sets and maps with exact edge rules.

// Keeps the last n elements (removes from the front); n == 0 leaves the list alone.
template <class List>
void truncate(List& list, std::size_t n) {
  if (n != 0 && list.size() > n)
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - n));
}

// Consecutive sublists of `size` elements (100 by default), the last one holding the rest.
template <class List>
auto batch(const List& list, std::size_t size = 100) {
  using T = typename List::value_type;
  std::vector<std::vector<T>> out;
  for (auto it = list.begin(); it != list.end();) {
    const auto left = static_cast<std::size_t>(std::distance(it, list.end()));
    const auto step = static_cast<std::ptrdiff_t>(std::min(size, left));
    out.emplace_back(it, it + step);
    it += step;
  }
  return out;
}

template <class List, class T>
auto safeLast(const List& list, T defaultValue) -> typename List::value_type {
  return list.empty() ? typename List::value_type(std::move(defaultValue)) : list.back();
}

// e1, s, e2, s, e3: the separator only between neighbours.
template <class Seq, class T>
auto separated(const Seq& seq, const T& separator) {
  std::vector<typename Seq::value_type> out;
  bool first = true;
  for (const auto& e : seq) {
    if (!first) out.push_back(separator);
    out.push_back(e);
    first = false;
  }
  return out;
}

// Lists of n consecutive elements; a size of 1 or less gives one-element lists.
template <class Seq>
auto chunks(const Seq& seq, long long n) {
  const std::size_t size = n < 1 ? 1 : static_cast<std::size_t>(n);
  std::vector<std::vector<typename Seq::value_type>> out;
  for (const auto& e : seq) {
    if (out.empty() || out.back().size() == size) out.emplace_back();
    out.back().push_back(e);
  }
  return out;
}

// The first n elements; when the sequence is shorter, filler(i) for every missing
// position i (the filler is called only for those). A length below 1 gives nothing.
template <class Seq, class Filler>
auto fill(const Seq& seq, long long n, Filler filler) {
  std::vector<typename Seq::value_type> out;
  if (n < 1) return out;
  const auto length = static_cast<std::size_t>(n);
  for (const auto& e : seq) {
    if (out.size() == length) break;
    out.push_back(e);
  }
  for (std::size_t i = out.size(); i < length; ++i) out.push_back(filler(static_cast<long long>(i)));
  return out;
}

// Toggle: removes the value when present, adds it otherwise.
template <class Set, class T>
void addOrRemove(Set& set, const T& value) {
  if (auto it = set.find(value); it != set.end())
    set.erase(it);
  else
    set.insert(value);
}

// Stores producer() under the key when it is absent or holds nothing, then returns
// the stored value. The map's values are optional-like (std::optional, pointers);
// a producer that yields nothing is an error.
template <class Map, class Key, class Producer>
auto& updateCacheValue(Map& map, const Key& key, Producer producer) {
  auto& slot = map[key];
  if (!slot) {
    slot = producer();
    if (!slot) throw std::logic_error("updateCacheValue: the producer gave nothing");
  }
  return *slot;
}

// A copy of the map with the key set to the value, or removed when the value is none.
// Insertion-ordered maps keep their order; the given map is unchanged.
template <class Map, class Key, class V>
Map copyWitUpdate(const Map& map, const Key& key, const std::optional<V>& value) {
  Map out = map;
  if (value)
    out[key] = *value;
  else
    out.erase(key);
  return out;
}

// Index i with list[i] <= x < list[i + 1] in an ascending list; -1 below the first
// element or for an empty list; the last index at or beyond the last element.
// Among equal elements, the last one that is not above x.
template <class List>
long long findInterval(const List& list, double x) {
  if (list.empty() || x < list.front()) return -1;
  if (x >= list.back()) return static_cast<long long>(list.size()) - 1;
  // upper_bound: first element above x; the one before it is the answer.
  const auto it = std::upper_bound(list.begin(), list.end(), x);
  return static_cast<long long>(std::distance(list.begin(), it)) - 1;
}
