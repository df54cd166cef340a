/*
 * Builds a readable text form and a hash for record values, choosing each type's branch at compile
 * time. Records are walked field by field through forEachField: the text form skips fields flagged
 * kNoText, and the hash skips fields flagged kNoHash. Containers, optionals and pointers recurse
 * into their elements. In the hash, sequences are mixed in order while sets and maps are summed,
 * so iteration order does not matter for them. typeName gives the label that generic tuples use,
 * and textOf, hashOf and RecordHash are the entry points outside the namespace.
 */
#pragma once

// The text form and the hash of records from their field tables.

#include "models/record_json.h"

namespace rec {

// ---------------------------------------------------------------- text form

void appendDouble(std::string& out, double v);

// Declared ahead so that appendRecordText and appendText can call each other through records
// nested in record fields.
template <class T>
void appendText(std::string& out, const T& v);

// Produces "Name(f1: v1, f2: v2)". A field flagged kNoText returns before `first` is touched, so a
// skipped first field leaves no leading comma.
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
  // Branch order matters: bool is an integral type, so it must be tested before the integral
  // branch. Without that, true would print "1" instead of "true". Strings are appended raw,
  // without quotes.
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
    // Vectors and ordered sets share one loop and differ only in brackets: a vector of 1 and 2
    // gives "[1, 2]", and the same elements as a set give "{1, 2}".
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
    // The duration is cut to whole microseconds and split into hours, minutes, seconds and
    // microseconds. For example, -3723000001 µs gives "-1:02:03.000001". Hours are neither padded
    // nor wrapped at 24.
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
    // Owning pointers print the pointee, unlike raw pointers above, which only show presence.
    if (v)
      appendText(out, *v);
    else
      out += "null";
  } else {
    // The condition depends on T, so the assertion fires only when a type matching no branch is
    // instantiated.
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
}

// ---------------------------------------------------------------- type names

// Name of a value type as the text forms of generic records show it ("List<String>").
template <class T>
std::string typeName() {
  // All integer widths read "int" and all floating types "double". A vector of optional strings
  // reads "List<String?>". Types matched by no branch and lacking kName, std::set and std::map
  // included, read "Object".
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
  // The combine depends on order: mixing a then b generally gives a different seed than b then a.
  return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

template <class T>
std::size_t hashValue(const T& v) {
  // Sequences and records mix their parts in order, while sets and maps add per-element terms, so
  // any iteration order yields the same sum.
  if constexpr (std::is_same_v<T, std::string>) {
    return std::hash<std::string>{}(v);
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::hash<T>{}(v);
  } else if constexpr (std::is_enum_v<T>) {
    // Enums hash from their numeric value.
    return std::hash<std::size_t>{}(static_cast<std::size_t>(v)) ^ 0x3e;
  } else if constexpr (is_optional<T>::value) {
    // An empty optional gives a fixed value. A present one is mixed with its own seed, so it does
    // not simply reuse the bare value's hash.
    return v ? hashMix(0x0b, hashValue(*v)) : 0x0a;
  } else if constexpr (is_vector<T>::value) {
    // Order-sensitive: [1, 2] and [2, 1] hash differently.
    std::size_t h = 0x7e;
    for (const auto& e : v) h = hashMix(h, hashValue(e));
    return h;
  } else if constexpr (is_ordered_set<T>::value) {
    std::size_t h = 0x5e7;  // order-free
    // Addition on size_t wraps on overflow, and the total does not depend on the order in which
    // elements are visited.
    for (const auto& e : v) h += hashMix(0x11, hashValue(e));
    return h;
  } else if constexpr (is_std_set<T>::value) {
    std::size_t h = 0x5e7;  // order-free
    for (const auto& e : v) h += hashMix(0x11, hashValue(e));
    return h;
  } else if constexpr (is_ordered_map<T>::value || is_std_map<T>::value) {
    std::size_t h = 0x3a9;  // order-free
    // Each key is mixed with its own value before the pairs are summed, so swapping values between
    // keys changes the hash.
    for (const auto& [k, x] : v) h += hashMix(hashValue(k), hashValue(x));
    return h;
  } else if constexpr (Record<T>) {
    // The hash is seeded with the record's name, so two record types with identical field values
    // still start from different seeds.
    std::size_t h = std::hash<std::string_view>{}(T::kName);
    forEachField<T>([&](const auto& f) {
      if (!(f.flags & kNoHash)) h = hashMix(h, hashValue(v.*(f.ptr)));
    });
    return h;
  } else if constexpr (std::is_same_v<T, DateTime>) {
    // Mixes the microsecond instant with the utc member.
    return hashMix(std::hash<std::int64_t>{}(v.micros), v.utc);
  } else if constexpr (is_duration<T>::value) {
    // Hashes the microsecond count, so 1 s and 1000 ms hash alike and anything finer than a
    // microsecond is dropped.
    return std::hash<long long>{}(
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(v).count()));
  } else if constexpr (requires { v.hash(); }) {
    return v.hash();
  } else if constexpr (is_std_function<T>::value) {
    return v ? 0xf1 : 0xf0;  // callables compare by presence only
  } else if constexpr (std::is_pointer_v<T>) {
    // Raw pointers hash by address.
    return std::hash<T>{}(v);
  } else if constexpr (requires { v.get(); }) {  // smart pointers: identity
    return std::hash<const void*>{}(static_cast<const void*>(v.get()));
  } else {
    static_assert(sizeof(T) == 0, "no hash for this type");
  }
}

}  // namespace rec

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
  // The call operator is a template, so one hasher serves any key type that hashValue has a branch
  // for.
  template <class T>
  std::size_t operator()(const T& v) const {
    return rec::hashValue(v);
  }
};
