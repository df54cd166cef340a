#pragma once

// Generic machinery of the value records. A record is a plain aggregate with
// default member initialisers, a defaulted operator== and one field table:
//
//   struct TextScale {
//     static constexpr std::string_view kName = "TextScale";
//     bool enable = false;
//     double scale = 1.0;
//     bool operator==(const TextScale&) const = default;
//     static constexpr auto fields() {
//       return std::tuple{rec::field("enable", &TextScale::enable), rec::field("scale", &TextScale::scale)};
//     }
//   };
//
// From the table come the JSON reader (missing or null -> default, wrong type
// -> ReadError naming the JSON path), the JSON writer (keys in table order),
// the text form "TextScale(enable: false, scale: 1.0)" and the hash.

#include <chrono>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "enum/enum_base.h"
#include "models/json_value.h"
#include "models/ordered.h"

namespace rec {

// ---------------------------------------------------------------- paths, errors

// One step of the JSON path being read; built on the stack and rendered only on failure.
struct PathNode {
  const PathNode* parent = nullptr;
  std::string_view key;       // object key, or the root name when parent is null
  std::ptrdiff_t index = -1;  // array index when >= 0

  PathNode child(std::string_view k) const { return PathNode{this, k, -1}; }
  PathNode at(std::size_t i) const { return PathNode{this, {}, static_cast<std::ptrdiff_t>(i)}; }
  std::string render() const;
};

}  // namespace rec

// A value that a JSON reader cannot accept; what() is "<path>: <reason>".
struct ReadError : std::runtime_error {
  ReadError(const rec::PathNode& at, const std::string& reason);
  explicit ReadError(const std::string& message) : std::runtime_error(message) {}
};

namespace rec {

[[noreturn]] void fail(const PathNode& at, const std::string& reason);
[[noreturn]] void failTypeName(const PathNode& at, const char* expected, const char* got);
template <class J>
[[noreturn]] void failType(const PathNode& at, const char* expected, const J& got) {
  failTypeName(at, expected, got.type_name());
}

// ---------------------------------------------------------------- field tables

enum FieldFlag : unsigned {
  kRequired = 1u,  // missing or null fails the read
  kNoJson = 2u,    // neither read nor written (e.g. a run-time flag)
  kNoRead = 4u,    // written, never taken from the input
  kNoText = 8u,    // left out of the text form (secrets)
  kNoHash = 16u,   // left out of the hash (fields that equality ignores)
};

template <class T, class M, class C>
struct FieldDef {
  std::string_view name;  // field name (text form)
  std::string_view key;   // JSON key
  M T::*ptr;
  unsigned flags;
  using Codec = C;
  using Member = M;
  using Owner = T;
};

template <class T, class Enable = void>
struct JsonCodec;  // template <class J> read(const J&, const PathNode&) -> T ; write(const T&) -> ojson

template <class C = void, class T, class M>
constexpr auto field(std::string_view name, M T::*ptr, unsigned flags = 0) {
  using Codec = std::conditional_t<std::is_void_v<C>, JsonCodec<M>, C>;
  return FieldDef<T, M, Codec>{name, name, ptr, flags};
}

template <class C = void, class T, class M>
constexpr auto field(std::string_view name, M T::*ptr, std::string_view key, unsigned flags = 0) {
  using Codec = std::conditional_t<std::is_void_v<C>, JsonCodec<M>, C>;
  return FieldDef<T, M, Codec>{name, key, ptr, flags};
}

template <class T>
concept Record = requires {
  T::kName;
  T::fields();
};

template <class T>
inline constexpr auto kFieldsOf = T::fields();

template <class T, class F>
constexpr void forEachField(F&& f) {
  std::apply([&](const auto&... fd) { (f(fd), ...); }, kFieldsOf<T>);
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_ordered_map : std::false_type {};
template <class K, class V>
struct is_ordered_map<OrderedMap<K, V>> : std::true_type {};
template <class T>
struct is_ordered_set : std::false_type {};
template <class T>
struct is_ordered_set<OrderedSet<T>> : std::true_type {};
template <class T>
struct is_std_map : std::false_type {};
template <class K, class V, class C, class A>
struct is_std_map<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct is_std_map<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct is_std_set : std::false_type {};
template <class K, class C, class A>
struct is_std_set<std::set<K, C, A>> : std::true_type {};
template <class K, class H, class E, class A>
struct is_std_set<std::unordered_set<K, H, E, A>> : std::true_type {};
template <class T>
struct is_duration : std::false_type {};
template <class R, class P>
struct is_duration<std::chrono::duration<R, P>> : std::true_type {};
template <class T>
struct is_std_function : std::false_type {};
template <class F>
struct is_std_function<std::function<F>> : std::true_type {};

}  // namespace rec
