#pragma once

// The second reader of the record field tables, over simdjson's DOM parser: a JSON text is
// checked whole and laid out as its tape in one pass (on the best kernel of the processor,
// chosen at run time), then read straight into records, fields in document order, without
// building a JSON tree. It is meant for large engine replies and events; stored documents keep
// the order-keeping reader (record.h), which is also the judge: whatever this reader does not
// accept (a wrong type, a missing field, a number or nesting it does not take, a malformed
// text) is read again by that reader, so both give the same record or the same first fault
// with its JSON path. The parser refuses a malformed value anywhere in the text, read or not,
// so a text this reader takes is always one that reader takes too.

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "models/record.h"

namespace rec::simd {

namespace dom = simdjson::dom;

// Raised inside this reader for anything it does not take; the caller falls back.
struct Reject {};

inline void check(simdjson::error_code e) {
  if (e != simdjson::SUCCESS) throw Reject{};
}

template <class T>
T take(simdjson::simdjson_result<T>&& r) {
  T v{};
  check(std::move(r).get(v));
  return v;
}

// A reusable buffer with the spare bytes that the parser reads past the end of its input.
class PaddedText {
 public:
  std::size_t capacity() const { return buf_.size(); }
  std::string_view copy(std::string_view text) {
    if (buf_.size() < text.size() + simdjson::SIMDJSON_PADDING)
      buf_.resize(text.size() + simdjson::SIMDJSON_PADDING);
    std::copy(text.begin(), text.end(), buf_.begin());
    return std::string_view(buf_.data(), text.size());
  }
  // Frees the copy (assigning an empty text would keep the allocation).
  void release() { std::string().swap(buf_); }

 private:
  std::string buf_;
};

// The document's root; Reject when the parser refuses the text (any malformed value, trailing
// bytes, nesting beyond the parser's depth, a number beyond 64 bits). `text` must be followed
// by SIMDJSON_PADDING readable bytes (PaddedText).
inline dom::element parse(dom::parser& parser, std::string_view text) {
  return take(parser.parse(text.data(), text.size(), false));
}

// ---------------------------------------------------------------- free-form values

// The value as the order-keeping JSON type, typed as nlohmann's parser types it (a
// non-negative integer is unsigned); structures nested deeper than kMaxJsonDepth are refused.
ojson toJson(dom::element v, std::size_t depth = 1);

// ---------------------------------------------------------------- typed values

template <class M>
void readInto(dom::element v, M& out);

// Kept out of line: a record inlined into every record that holds it makes the deep ones
// (the configuration) expensive to compile for nothing.
template <Record T>
[[gnu::noinline]] void readRecordInto(dom::element v, T& r);

template <class I>
I readInteger(dom::element v) {
  using L = std::numeric_limits<I>;
  switch (v.type()) {
    case dom::element_type::INT64: {
      const std::int64_t x = take(v.get_int64());
      if constexpr (std::is_signed_v<I>) {
        if (x < static_cast<std::int64_t>(L::min()) || x > static_cast<std::int64_t>(L::max()))
          throw Reject{};
      } else {
        if (x < 0 || static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(L::max())) throw Reject{};
      }
      return static_cast<I>(x);
    }
    case dom::element_type::UINT64: {
      const std::uint64_t x = take(v.get_uint64());
      if (x > static_cast<std::uint64_t>(L::max())) throw Reject{};
      return static_cast<I>(x);
    }
    case dom::element_type::DOUBLE: {
      const double d = std::trunc(take(v.get_double()));
      const double lo = static_cast<double>(L::min());
      const double hi = std::is_signed_v<I> ? -lo : 2.0 * (static_cast<double>(L::max() / 2) + 1.0);
      if (!std::isfinite(d) || d < lo || d >= hi) throw Reject{};
      return static_cast<I>(d);
    }
    default:
      throw Reject{};
  }
}

// A text as the parser unescaped it; the view lives as long as the parser's document.
inline std::string_view readText(dom::element v) {
  return take(v.get_string());
}

template <class M>
void readInto(dom::element v, M& out) {
  if constexpr (std::is_same_v<M, bool>) {
    out = take(v.get_bool());
  } else if constexpr (std::is_integral_v<M>) {
    out = readInteger<M>(v);
  } else if constexpr (std::is_same_v<M, double>) {
    out = take(v.get_double());
  } else if constexpr (std::is_same_v<M, std::string>) {
    out.assign(readText(v));
  } else if constexpr (std::is_same_v<M, JsonValue>) {
    out = JsonValue(toJson(v));
  } else if constexpr (std::is_same_v<M, DateTime>) {
    auto d = DateTime::parse(readText(v));
    if (!d) throw Reject{};
    out = *d;
  } else if constexpr (std::is_same_v<M, std::chrono::microseconds>) {
    out = std::chrono::microseconds(readInteger<std::int64_t>(v));
  } else if constexpr (TableEnum<M>) {
    auto e = fromWire<M>(readText(v));
    if (!e) throw Reject{};
    out = *e;
  } else if constexpr (Record<M>) {
    out = M{};  // a repeated key starts again from the defaults
    readRecordInto(v, out);
  } else if constexpr (is_optional<M>::value) {
    if (v.is_null()) {
      out.reset();
    } else {
      typename M::value_type x{};
      readInto(v, x);
      out = std::move(x);
    }
  } else if constexpr (is_vector<M>::value) {
    const dom::array a = take(v.get_array());
    out.clear();
    out.reserve(a.size());
    for (dom::element e : a) {
      typename M::value_type x{};
      readInto(e, x);
      out.push_back(std::move(x));
    }
  } else if constexpr (is_ordered_set<M>::value) {
    const dom::array a = take(v.get_array());
    M set;
    for (dom::element e : a) {
      std::decay_t<decltype(*set.begin())> x{};
      readInto(e, x);
      set.insert(std::move(x));
    }
    out = std::move(set);
  } else if constexpr (is_ordered_map<M>::value) {
    static_assert(std::is_same_v<typename M::value_type::first_type, std::string>, "text keys only");
    const dom::object o = take(v.get_object());
    M map;
    std::unordered_set<std::string_view> keys;
    for (const dom::key_value_pair field : o) {
      typename M::value_type::second_type x{};
      readInto(field.value, x);
      // A repeated key keeps its first place and takes the last value, as nlohmann's parser does.
      if (keys.insert(field.key).second)
        map.appendUnchecked(std::string(field.key), std::move(x));
      else
        map.set(std::string(field.key), std::move(x));
    }
    out = std::move(map);
  } else {
    static_assert(sizeof(M) == 0, "no fast reader for this type");
  }
}

// ---------------------------------------------------------------- records

template <Record T>
struct FieldIndex {
  using Fields = std::decay_t<decltype(kFieldsOf<T>)>;
  static constexpr std::size_t kCount = std::tuple_size_v<Fields>;
  using Reader = void (*)(dom::element, T&);
  using Resetter = void (*)(T&);

  template <std::size_t I>
  static constexpr bool readable() {
    return !(std::get<I>(kFieldsOf<T>).flags & (kNoJson | kNoRead));
  }

  template <std::size_t I>
  static void read(dom::element v, T& r) {
    constexpr auto f = std::get<I>(kFieldsOf<T>);
    using F = std::decay_t<decltype(f)>;
    using C = typename F::Codec;
    using M = typename F::Member;
    if constexpr (std::is_same_v<C, JsonCodec<M>>) {
      readInto(v, r.*(f.ptr));
    } else {
      // A codec of its own is written for the order-keeping type: hand it that.
      const ojson j = toJson(v);
      try {
        r.*(f.ptr) = C::read(j, PathNode{nullptr, T::kName, -1}.child(f.key));
      } catch (const ReadError&) {
        throw Reject{};
      }
    }
  }

  template <std::size_t I>
  static void reset(T& r) {
    static const T defaults{};
    constexpr auto f = std::get<I>(kFieldsOf<T>);
    r.*(f.ptr) = defaults.*(f.ptr);
  }

  template <std::size_t... I>
  static constexpr auto build(std::index_sequence<I...>) {
    struct Tables {
      std::array<std::string_view, kCount> keys;
      std::array<bool, kCount> readable;
      std::array<bool, kCount> required;
      std::array<Reader, kCount> readers;
      std::array<Resetter, kCount> resetters;
    };
    return Tables{{std::get<I>(kFieldsOf<T>).key...},
                  {readable<I>()...},
                  {(readable<I>() && (std::get<I>(kFieldsOf<T>).flags & kRequired) != 0)...},
                  {&read<I>...},
                  {&reset<I>...}};
  }
  static constexpr auto kTables = build(std::make_index_sequence<kCount>{});

  static constexpr bool uniqueKeys() {
    for (std::size_t i = 0; i < kCount; ++i)
      for (std::size_t j = i + 1; j < kCount; ++j)
        if (kTables.readable[i] && kTables.readable[j] && kTables.keys[i] == kTables.keys[j]) return false;
    return true;
  }
  static_assert(uniqueKeys(), "one field per key: the other reader reads a key into every field that has it");

  // Keys are looked up by a small hash of their length and end bytes: a record reads a few of
  // the many keys the engine sends, and most of the others then cost no comparison at all.
  static constexpr std::size_t kBuckets = 64;
  static constexpr std::size_t bucket(std::string_view key) {
    if (key.empty()) return 0;
    return (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 +
            static_cast<unsigned char>(key.back())) %
           kBuckets;
  }
  // Per bucket 1 + the field whose key falls in it, or 0; nullopt when two keys share one
  // (that record is looked up key by key instead).
  static constexpr std::optional<std::array<std::uint8_t, kBuckets>> buildBuckets() {
    std::array<std::uint8_t, kBuckets> out{};
    if (kCount >= 255) return std::nullopt;
    for (std::size_t i = 0; i < kCount; ++i) {
      if (!kTables.readable[i]) continue;
      auto& slot = out[bucket(kTables.keys[i])];
      if (slot != 0) return std::nullopt;
      slot = static_cast<std::uint8_t>(i + 1);
    }
    return out;
  }
  static constexpr auto kBucketTable = buildBuckets();

  // The field read under `key`; kCount when no field reads it.
  static std::size_t find(std::string_view key, std::size_t& cursor) {
    if constexpr (kBucketTable.has_value()) {
      (void)cursor;
      const std::size_t slot = (*kBucketTable)[bucket(key)];
      if (slot == 0 || kTables.keys[slot - 1] != key) return kCount;
      return slot - 1;
    } else {
      // Trying the one after the previous hit first (inputs usually follow the table's order).
      if (cursor < kCount && kTables.readable[cursor] && kTables.keys[cursor] == key) return cursor++;
      for (std::size_t i = 0; i < kCount; ++i)
        if (kTables.readable[i] && kTables.keys[i] == key) {
          cursor = i + 1;
          return i;
        }
      return kCount;
    }
  }
};

template <Record T>
[[gnu::noinline]] void readRecordInto(dom::element v, T& r) {
  using Index = FieldIndex<T>;
  const dom::object o = take(v.get_object());
  std::bitset<Index::kCount> present;
  std::size_t cursor = 0;
  for (const dom::key_value_pair field : o) {
    const std::size_t i = Index::find(field.key, cursor);
    if (i == Index::kCount) continue;  // the parser has checked it; nothing reads it
    // Missing and null are the same; with a repeated key the last one counts.
    if (field.value.is_null()) {
      Index::kTables.resetters[i](r);
      present.reset(i);
      continue;
    }
    Index::kTables.readers[i](field.value, r);
    present.set(i);
  }
  for (std::size_t i = 0; i < Index::kCount; ++i)
    if (Index::kTables.required[i] && !present.test(i)) throw Reject{};
  if constexpr (requires { T::afterRead(r); }) T::afterRead(r);
}

dom::parser& threadParser();
PaddedText& threadBuffer();
// Gives back the buffers of this thread's parser after a large text.
void trimThreadParser(std::size_t textSize);

// The record, or nullopt for any text this reader does not take.
template <Record T>
std::optional<T> tryRead(std::string_view text) {
  std::optional<T> out;
  try {
    const dom::element root = parse(threadParser(), threadBuffer().copy(text));
    T r{};
    readRecordInto(root, r);
    out = std::move(r);
  } catch (const Reject&) {
  }
  trimThreadParser(text.size());
  return out;
}

}  // namespace rec::simd

// Reads a record from a JSON text with the fast reader: the same record, or the same
// ReadError, as fromJsonText.
template <rec::Record T>
T fromJsonTextFast(std::string_view text) {
  if (auto r = rec::simd::tryRead<T>(text)) return std::move(*r);
  return fromJsonText<T>(text);
}

// As safeFromJson over a text: "null", a malformed text or a fault gives the fallback.
template <rec::Record T>
T safeFromJsonTextFast(std::string_view text, const T& fallback = T{}) {
  if (auto r = rec::simd::tryRead<T>(text)) return std::move(*r);
  const ojson j = ojson::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return fallback;
  return safeFromJson<T>(j, fallback);
}
