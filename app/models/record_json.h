/*
 * Turns records into JSON and back by walking their field tables. readRecord looks each key up and
 * hands the value to that field's codec, and the codecs recurse into nested records, optionals,
 * vectors, sets and maps. A missing or null key keeps the member's default unless the field is
 * kRequired. A value of the wrong type or out of range throws ReadError with the PathNode of that
 * value. writeRecord emits keys in table order and skips kNoJson fields. The public functions at
 * the end put the path's root at the record's kName, and add a fallback or text parsing on top.
 */
#pragma once

// JSON reading and writing of records from their field tables.

#include "models/record_fields.h"

namespace rec {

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
  // Fallback when the next entry is not the key: a full scan that moves the cursor past the hit.
  // For example, fields a, b, c read from {a, b, c} cost one comparison each, and an input out of
  // order costs a scan per miss.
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
  // Members that get no value from the input keep T's default member initialisers from here.
  T r{};
  [[maybe_unused]] std::size_t cursor = 0;
  forEachField<T>([&](const auto& f) {
    using F = std::decay_t<decltype(f)>;
    // kNoRead fields are still written by writeRecord, yet a read always leaves them at their
    // default, even when the input has the key.
    if (f.flags & (kNoJson | kNoRead)) return;
    const J* v = nullptr;
    // The cursor is used only on this branch, hence [[maybe_unused]]; other JSON types are looked
    // up with find.
    if constexpr (std::is_same_v<J, ojson>) {
      v = findKey(j.template get_ref<const ojson::object_t&>(), f.key, cursor);
    } else {
      auto it = j.find(f.key);
      if (it != j.end()) v = &*it;
    }
    // A null field never reaches its codec, so the optional codec's null branch serves only
    // elements of arrays and values of maps.
    if (v == nullptr || v->is_null()) {
      if (f.flags & kRequired) fail(path.child(f.key), "missing");
      return;
    }
    r.*(f.ptr) = F::Codec::read(*v, path.child(f.key));
  });
  // afterRead, when T declares it, runs once every field has been read without fault and may
  // adjust the finished record.
  if constexpr (requires { T::afterRead(r); }) T::afterRead(r);
  return r;
}

template <Record T>
ojson writeRecord(const T& r) {
  ojson j = ojson::object();
  auto& obj = j.get_ref<ojson::object_t&>();
  // One slot for each table entry, kNoJson ones included, so emplace_back never reallocates.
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
  // The root counts as depth 1. For example, [[1]] has depth 2, so it exceeds a limit of 1: the
  // inner array is pushed at depth 2 and fails on pop.
  std::vector<std::pair<const J*, std::size_t>> stack{{&root, 1}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > limit) return true;
    // Iterating a JSON value visits array elements or object values, so keys never add depth.
    for (const auto& child : *node)
      if (child.is_structured()) stack.emplace_back(&child, depth + 1);
  }
  return false;
}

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
    // A non-negative integer may arrive typed unsigned, so the range is checked here too. For
    // example, 300 read into a uint8_t fails because 300 > 255.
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
        // An unsigned target refuses any negative integer, for example -1 into a uint32_t.
        if (x < 0 || static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(L::max()))
          fail(p, "number out of range");
      }
      return static_cast<I>(x);
    }
    if (v.is_number_float()) {
      // Truncation toward zero turns 3.9 into 3 and -2.7 into -2.
      const double d = std::trunc(v.template get<double>());
      // Compare in double: the limits of 64-bit types are powers of two (exact).
      const double lo = static_cast<double>(L::min());
      // For int64, lo is -2^63 and hi is 2^63. For uint64, max/2+1 is exactly 2^63 and doubling
      // gives 2^64, whereas max itself (2^64-1) would round when turned into a double. hi is one
      // past the largest value, hence d >= hi.
      const double hi = std::is_signed_v<I> ? -lo : 2.0 * (static_cast<double>(L::max() / 2) + 1.0);
      // NaN and infinities fail through isfinite before the range comparisons.
      if (!std::isfinite(d) || d < lo || d >= hi) fail(p, "number out of range");
      return static_cast<I>(d);
    }
    // Strings, booleans, arrays and objects all end here; a numeric text such as "5" is not
    // converted.
    failType(p, "a number", v);
  }
  static ojson write(I v) { return v; }
};

template <>
struct JsonCodec<double> {
  template <class J>
  static double read(const J& v, const PathNode& p) {
    if (!v.is_number()) failType(p, "a number", v);
    // Any JSON number is accepted, and integers are converted to double.
    return v.template get<double>();
  }
  static ojson write(double v) { return v; }
};

template <>
struct JsonCodec<std::string> {
  template <class J>
  static std::string read(const J& v, const PathNode& p) {
    if (!v.is_string()) failType(p, "a text", v);
    // Returns a copy of the JSON string.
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
    // An ojson input is wrapped as is; any other JSON type is converted to ojson first.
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
    // The message quotes the refused text.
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
    // Shares the int64 rules, so 1.5 reads as 1 microsecond and a string fails as "expected a
    // number".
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
    // The text must match one of the enum's wire texts; the failure lists every accepted text.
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
    // Null gives an empty optional and any other value goes to X's codec; this branch is reached
    // only for elements and map values, because a null record field is skipped before any codec.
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
    // Each element gets its own index step, so the fault in element 2 of field tags of Profile
    // renders as Profile.tags[2].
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
    // Each value is read under the path of its key, and the input's key order is kept.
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
    // Keys are emitted in the map's own order.
    for (const auto& [k, x] : v) obj.emplace_back(k, JsonCodec<X>::write(x));
    return o;
  }
};

}  // namespace rec

// ---------------------------------------------------------------- public API

// Reads a record; throws ReadError naming the JSON path of the first fault.
template <rec::Record T, class J = ojson>
T fromJson(const J& j) {
  // The record's kName is the path's root, so every error message starts with it.
  const rec::PathNode root{nullptr, T::kName, -1};
  return rec::readRecord<T>(j, root);
}

// Reads a record; missing (null) or malformed input gives the fallback (the default record).
template <rec::Record T, class J = ojson>
T safeFromJson(const J& j, const T& fallback = T{}) {
  // Null returns the fallback without reading, even when the record has kRequired fields.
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
  // With exceptions off, a malformed text gives a discarded value instead of a throw.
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
  // Compact text through safeDump, as the comment above states.
  return safeDump(toJson(r));
}
