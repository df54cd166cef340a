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

// ---------------------------------------------------------------- reading

// Finds a key, trying first the entry after the previous hit: inputs usually
// follow the writer's order, which makes a whole record one pass.
inline const ojson* findKey(const ojson::object_t& obj, std::string_view key, std::size_t& cursor) {
  const std::size_t n = obj.size();
  if (cursor < n) {
    const auto& e = *(obj.begin() + static_cast<std::ptrdiff_t>(cursor));
    if (e.first == key) {
      ++cursor;
      return &e.second;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto& e = *(obj.begin() + static_cast<std::ptrdiff_t>(i));
    if (e.first == key) {
      cursor = i + 1;
      return &e.second;
    }
  }
  return nullptr;
}

// Reads from the order-keeping JSON type or from plain nlohmann::json (faster to
// parse for large engine replies whose key order does not matter).
template <Record T, class J>
T readRecord(const J& j, const PathNode& path) {
  if (!j.is_object()) failType(path, "an object", j);
  T r{};
  [[maybe_unused]] std::size_t cursor = 0;
  forEachField<T>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    if (f.flags & (kNoJson | kNoRead)) return;
    const J* v = nullptr;
    if constexpr (std::is_same_v<J, ojson>) {
      v = findKey(j.template get_ref<const ojson::object_t&>(), f.key, cursor);
    } else {
      auto it = j.find(f.key);
      if (it != j.end()) v = &*it;
    }
    if (v == nullptr || v->is_null()) {
      if (f.flags & kRequired) fail(path.child(f.key), "missing");
      return;
    }
    r.*(f.ptr) = F::Codec::read(*v, path.child(f.key));
  });
  if constexpr (requires { T::afterRead(r); }) T::afterRead(r);
  return r;
}

template <Record T>
ojson writeRecord(const T& r) {
  ojson j = ojson::object();
  auto& obj = j.get_ref<ojson::object_t&>();
  obj.reserve(std::tuple_size_v<std::decay_t<decltype(kFieldsOf<T>)>>);
  forEachField<T>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    if (f.flags & kNoJson) return;
    obj.emplace_back(std::string(f.key), F::Codec::write(r.*(f.ptr)));
  });
  return j;
}

// ---------------------------------------------------------------- codecs

inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether a value nests arrays/objects deeper than `limit` (checked without recursion).
template <class J>
bool nestingExceeds(const J& root, std::size_t limit) {
  if (!root.is_structured()) return false;
  std::vector<std::pair<const J*, std::size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > limit) return true;
    for (const auto& child : *node)
      if (child.is_structured()) stack.emplace_back(&child, depth + 1);
  }
  return false;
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

template <>
struct JsonCodec<bool> {
  template <class J>
  static bool read(const J& v, const PathNode& p) {
    if (!v.is_boolean()) failType(p, "a boolean", v);
    return v.template get<bool>();
  }
  static ojson write(bool v) { return v; }
};

// Integers accept any JSON number, truncated toward zero; out of range fails.
template <class I>
struct JsonCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  template <class J>
  static I read(const J& v, const PathNode& p) {
    using L = std::numeric_limits<I>;
    if (v.is_number_unsigned()) {
      const auto x = v.template get<std::uint64_t>();
      if (x > static_cast<std::uint64_t>(L::max())) fail(p, "number out of range");
      return static_cast<I>(x);
    }
    if (v.is_number_integer()) {
      const auto x = v.template get<std::int64_t>();
      if constexpr (std::is_signed_v<I>) {
        if (x < static_cast<std::int64_t>(L::min()) || x > static_cast<std::int64_t>(L::max()))
          fail(p, "number out of range");
      } else {
        if (x < 0 || static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(L::max()))
          fail(p, "number out of range");
      }
      return static_cast<I>(x);
    }
    if (v.is_number_float()) {
      const double d = std::trunc(v.template get<double>());
      // Compare in double: the limits of 64-bit types are powers of two (exact).
      const double lo = static_cast<double>(L::min());
      const double hi = std::is_signed_v<I> ? -lo : 2.0 * (static_cast<double>(L::max() / 2) + 1.0);
      if (!std::isfinite(d) || d < lo || d >= hi) fail(p, "number out of range");
      return static_cast<I>(d);
    }
    failType(p, "a number", v);
  }
  static ojson write(I v) { return v; }
};

template <>
struct JsonCodec<double> {
  template <class J>
  static double read(const J& v, const PathNode& p) {
    if (!v.is_number()) failType(p, "a number", v);
    return v.template get<double>();
  }
  static ojson write(double v) { return v; }
};

template <>
struct JsonCodec<std::string> {
  template <class J>
  static std::string read(const J& v, const PathNode& p) {
    if (!v.is_string()) failType(p, "a text", v);
    return v.template get_ref<const std::string&>();
  }
  static ojson write(const std::string& v) { return v; }
};

template <>
struct JsonCodec<JsonValue> {
  template <class J>
  static JsonValue read(const J& v, const PathNode& p) {
    // Free-form values are compared and written recursively: refuse absurd nesting.
    if (nestingExceeds(v, kMaxJsonDepth))
      fail(p, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    if constexpr (std::is_same_v<J, ojson>)
      return JsonValue(v);
    else
      return JsonValue(ojson(v));
  }
  static ojson write(const JsonValue& v) { return v.json(); }
};

template <>
struct JsonCodec<DateTime> {
  template <class J>
  static DateTime read(const J& v, const PathNode& p) {
    if (!v.is_string()) failType(p, "an ISO-8601 text", v);
    auto d = DateTime::parse(v.template get_ref<const std::string&>());
    if (!d) fail(p, "not an ISO-8601 date-time: '" + v.template get<std::string>() + "'");
    return *d;
  }
  static ojson write(const DateTime& v) { return v.toIso8601(); }
};

// Durations travel as whole microseconds.
template <>
struct JsonCodec<std::chrono::microseconds> {
  template <class J>
  static std::chrono::microseconds read(const J& v, const PathNode& p) {
    return std::chrono::microseconds(JsonCodec<std::int64_t>::read(v, p));
  }
  static ojson write(std::chrono::microseconds v) { return static_cast<std::int64_t>(v.count()); }
};

template <class E>
struct JsonCodec<E, std::enable_if_t<TableEnum<E>>> {
  template <class J>
  static E read(const J& v, const PathNode& p) {
    if (!v.is_string()) failType(p, "a text", v);
    const auto& text = v.template get_ref<const std::string&>();
    if (auto e = fromWire<E>(text)) return *e;
    fail(p, "unknown text '" + text + "' for " + std::string(EnumInfo<E>::kName) +
                " (accepted: " + acceptedWireTexts<E>() + ")");
  }
  static ojson write(E e) { return std::string(wireText(e)); }
};

template <class R>
struct JsonCodec<R, std::enable_if_t<Record<R>>> {
  template <class J>
  static R read(const J& v, const PathNode& p) {
    return readRecord<R>(v, p);
  }
  static ojson write(const R& r) { return writeRecord(r); }
};

template <class X>
struct JsonCodec<std::optional<X>> {
  template <class J>
  static std::optional<X> read(const J& v, const PathNode& p) {
    if (v.is_null()) return std::nullopt;
    return JsonCodec<X>::read(v, p);
  }
  static ojson write(const std::optional<X>& v) { return v ? JsonCodec<X>::write(*v) : ojson(nullptr); }
};

template <class X>
struct JsonCodec<std::vector<X>> {
  template <class J>
  static std::vector<X> read(const J& v, const PathNode& p) {
    if (!v.is_array()) failType(p, "an array", v);
    std::vector<X> out;
    out.reserve(v.size());
    std::size_t i = 0;
    for (const auto& e : v) out.push_back(JsonCodec<X>::read(e, p.at(i++)));
    return out;
  }
  static ojson write(const std::vector<X>& v) {
    ojson a = ojson::array();
    auto& arr = a.get_ref<ojson::array_t&>();
    arr.reserve(v.size());
    for (const auto& e : v) arr.push_back(JsonCodec<X>::write(e));
    return a;
  }
};

template <class X>
struct JsonCodec<OrderedSet<X>> {
  template <class J>
  static OrderedSet<X> read(const J& v, const PathNode& p) {
    if (!v.is_array()) failType(p, "an array", v);
    OrderedSet<X> out;
    std::size_t i = 0;
    for (const auto& e : v) out.insert(JsonCodec<X>::read(e, p.at(i++)));
    return out;
  }
  static ojson write(const OrderedSet<X>& v) {
    ojson a = ojson::array();
    for (const auto& e : v) a.push_back(JsonCodec<X>::write(e));
    return a;
  }
};

template <class X>
struct JsonCodec<OrderedMap<std::string, X>> {
  template <class J>
  static OrderedMap<std::string, X> read(const J& v, const PathNode& p) {
    if (!v.is_object()) failType(p, "an object", v);
    OrderedMap<std::string, X> out;
    // JSON object keys are already unique.
    for (auto it = v.begin(); it != v.end(); ++it)
      out.appendUnchecked(it.key(), JsonCodec<X>::read(it.value(), p.child(it.key())));
    return out;
  }
  static ojson write(const OrderedMap<std::string, X>& v) {
    ojson o = ojson::object();
    auto& obj = o.get_ref<ojson::object_t&>();
    obj.reserve(v.size());
    for (const auto& [k, x] : v) obj.emplace_back(k, JsonCodec<X>::write(x));
    return o;
  }
};

// ---------------------------------------------------------------- text form

void appendDouble(std::string& out, double v);

template <class T>
void appendText(std::string& out, const T& v);

template <Record T>
void appendRecordText(std::string& out, const T& r) {
  out += T::kName;
  out += '(';
  bool first = true;
  forEachField<T>([&](const auto& f) {
    if (f.flags & kNoText) return;
    if (!first) out += ", ";
    first = false;
    out += f.name;
    out += ": ";
    appendText(out, r.*(f.ptr));
  });
  out += ')';
}

template <class T>
void appendText(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    out += v;
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    appendDouble(out, static_cast<double>(v));
  } else if constexpr (TableEnum<T>) {
    out += textForm(v);
  } else if constexpr (is_optional<T>::value) {
    if (v)
      appendText(out, *v);
    else
      out += "null";
  } else if constexpr (is_vector<T>::value || is_ordered_set<T>::value) {
    out += is_vector<T>::value ? '[' : '{';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ", ";
      first = false;
      appendText(out, e);
    }
    out += is_vector<T>::value ? ']' : '}';
  } else if constexpr (is_std_set<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ", ";
      first = false;
      appendText(out, e);
    }
    out += '}';
  } else if constexpr (is_ordered_map<T>::value || is_std_map<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& [k, x] : v) {
      if (!first) out += ", ";
      first = false;
      appendText(out, k);
      out += ": ";
      appendText(out, x);
    }
    out += '}';
  } else if constexpr (Record<T>) {
    appendRecordText(out, v);
  } else if constexpr (std::is_same_v<T, DateTime>) {
    out += v.toDisplayString();
  } else if constexpr (is_duration<T>::value) {
    const auto us = static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(v).count());
    const auto a = us < 0 ? -us : us;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld.%06lld", us < 0 ? "-" : "",
                  static_cast<long long>(a / 3600000000LL), static_cast<long long>(a / 60000000LL % 60),
                  static_cast<long long>(a / 1000000LL % 60), static_cast<long long>(a % 1000000LL));
    out += buf;
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    out += safeDump(v.json());
  } else if constexpr (requires { v.toString(); }) {
    out += v.toString();
  } else if constexpr (is_std_function<T>::value || std::is_pointer_v<T>) {
    out += v ? "Closure" : "null";
  } else if constexpr (requires { v.list(); }) {  // bounded lists
    appendText(out, v.list());
  } else if constexpr (requires {
                         v == nullptr;
                         *v;
                       }) {  // shared_ptr, unique_ptr
    if (v)
      appendText(out, *v);
    else
      out += "null";
  } else {
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
}

// ---------------------------------------------------------------- type names

// Name of a value type as the text forms of generic records show it ("List<String>").
template <class T>
std::string typeName() {
  if constexpr (std::is_same_v<T, std::string>)
    return "String";
  else if constexpr (std::is_same_v<T, bool>)
    return "bool";
  else if constexpr (std::is_integral_v<T>)
    return "int";
  else if constexpr (std::is_floating_point_v<T>)
    return "double";
  else if constexpr (std::is_same_v<T, JsonValue>)
    return "dynamic";
  else if constexpr (std::is_same_v<T, DateTime>)
    return "DateTime";
  else if constexpr (TableEnum<T>)
    return std::string(EnumInfo<T>::kName);
  else if constexpr (is_optional<T>::value)
    return typeName<typename T::value_type>() + "?";
  else if constexpr (is_vector<T>::value)
    return "List<" + typeName<typename T::value_type>() + ">";
  else if constexpr (is_ordered_set<T>::value)
    return "Set<" + typeName<typename T::const_iterator::value_type>() + ">";
  else if constexpr (is_ordered_map<T>::value)
    return "Map<" + typeName<typename T::value_type::first_type>() + ", " +
           typeName<typename T::value_type::second_type>() + ">";
  else if constexpr (requires { T::kName; })
    return std::string(T::kName);
  else
    return "Object";
}

// ---------------------------------------------------------------- hash

inline std::size_t hashMix(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

template <class T>
std::size_t hashValue(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return std::hash<std::string>{}(v);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::hash<T>{}(v);
  } else if constexpr (std::is_enum_v<T>) {
    return std::hash<std::size_t>{}(static_cast<std::size_t>(v)) ^ 0x3e;
  } else if constexpr (is_optional<T>::value) {
    return v ? hashMix(0x0b, hashValue(*v)) : 0x0a;
  } else if constexpr (is_vector<T>::value) {
    std::size_t h = 0x7e;
    for (const auto& e : v) h = hashMix(h, hashValue(e));
    return h;
  } else if constexpr (is_ordered_set<T>::value) {
    std::size_t h = 0x5e7;  // order-free
    for (const auto& e : v) h += hashMix(0x11, hashValue(e));
    return h;
  } else if constexpr (is_std_set<T>::value) {
    std::size_t h = 0x5e7;  // order-free
    for (const auto& e : v) h += hashMix(0x11, hashValue(e));
    return h;
  } else if constexpr (is_ordered_map<T>::value || is_std_map<T>::value) {
    std::size_t h = 0x3a9;  // order-free
    for (const auto& [k, x] : v) h += hashMix(hashValue(k), hashValue(x));
    return h;
  } else if constexpr (Record<T>) {
    std::size_t h = std::hash<std::string_view>{}(T::kName);
    forEachField<T>([&](const auto& f) {
      if (!(f.flags & kNoHash)) h = hashMix(h, hashValue(v.*(f.ptr)));
    });
    return h;
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return hashMix(std::hash<std::int64_t>{}(v.micros), v.utc);
  } else if constexpr (is_duration<T>::value) {
    return std::hash<long long>{}(
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(v).count()));
  } else if constexpr (requires { v.hash(); }) {
    return v.hash();
  } else if constexpr (is_std_function<T>::value) {
    return v ? 0xf1 : 0xf0;  // callables compare by presence only
  } else if constexpr (std::is_pointer_v<T>) {
    return std::hash<T>{}(v);
  } else if constexpr (requires { v.get(); }) {  // smart pointers: identity
    return std::hash<const void*>{}(static_cast<const void*>(v.get()));
  } else {
    static_assert(sizeof(T) == 0, "no hash for this type");
  }
}

}  // namespace rec

// ---------------------------------------------------------------- public API

// Reads a record; throws ReadError naming the JSON path of the first fault.
template <rec::Record T, class J = ojson>
T fromJson(const J& j) {
  const rec::PathNode root{nullptr, T::kName, -1};
  return rec::readRecord<T>(j, root);
}

// Reads a record; missing (null) or malformed input gives the fallback (the default record).
template <rec::Record T, class J = ojson>
T safeFromJson(const J& j, const T& fallback = T{}) {
  if (j.is_null()) return fallback;
  try {
    return fromJson<T>(j);
  } catch (const ReadError&) {
    return fallback;
  }
}

// Parses a JSON text and reads the record; malformed text is a ReadError too.
template <rec::Record T>
T fromJsonText(std::string_view text) {
  ojson j = ojson::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) throw ReadError(std::string(T::kName) + ": malformed JSON text");
  return fromJson<T>(j);
}

template <rec::Record T>
ojson toJson(const T& r) {
  return rec::writeRecord(r);
}

// Compact JSON text; never throws (invalid UTF-8 is replaced).
template <rec::Record T>
std::string toJsonText(const T& r) {
  return safeDump(toJson(r));
}

// The text form: "Name(field: value, ...)". (Not named toString: an unqualified
// template of that name would clash with QTest::toString through ADL.)
template <class T>
std::string textOf(const T& v) {
  std::string out;
  rec::appendText(out, v);
  return out;
}

template <class T>
std::size_t hashOf(const T& v) {
  return rec::hashValue(v);
}

// For unordered containers keyed by records.
struct RecordHash {
  template <class T>
  std::size_t operator()(const T& v) const {
    return rec::hashValue(v);
  }
};

// Copy with changes: `auto p2 = copyWith(p, [](Profile& p) { p.label = "x"; });`
template <class T, class F>
T copyWith(T v, F&& change) {
  std::forward<F>(change)(v);
  return v;
}
