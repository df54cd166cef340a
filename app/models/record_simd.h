#pragma once

// The second reader of the record field tables, over simdjson On-Demand: a JSON text is read
// straight into records, fields in document order, without building a JSON tree. It is meant
// for large engine replies and events; stored documents keep the order-keeping reader
// (record.h), which is also the judge: whatever this reader does not accept (a wrong type, a
// missing field, bad nesting, a malformed text) is read again by that reader, so both give
// the same record or the same first fault with its JSON path. Values under keys that no field
// reads are checked as closely as the read ones (checkValue), so a text this reader takes is
// always one that reader takes too.

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "models/record.h"

namespace rec::simd {

namespace od = simdjson::ondemand;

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

// A reusable buffer with the spare bytes that On-Demand reads past the end of its input.
class PaddedText {
 public:
  std::size_t capacity() const { return buf_.size(); }
  simdjson::padded_string_view view(std::string_view text) {
    if (buf_.size() < text.size() + simdjson::SIMDJSON_PADDING)
      buf_.resize(text.size() + simdjson::SIMDJSON_PADDING);
    std::copy(text.begin(), text.end(), buf_.begin());
    return simdjson::padded_string_view(buf_.data(), text.size(), buf_.size());
  }
  // Frees the copy (assigning an empty text would keep the allocation).
  void release() { std::string().swap(buf_); }

 private:
  std::string buf_;
};

// ---------------------------------------------------------------- free-form values

// The value as the order-keeping JSON type, typed as nlohmann's parser types it (a
// non-negative integer is unsigned); structures nested deeper than kMaxJsonDepth are refused.
ojson toJson(od::value v, std::size_t depth = 1);
// Walks the whole value and keeps nothing: a malformed literal, number or string, a missing
// comma or colon, a mismatched bracket anywhere inside it is a Reject.
void checkValue(od::value v, std::size_t depth = 1);

// ---------------------------------------------------------------- typed values

template <class M>
void readInto(od::value v, M& out);

// Kept out of line: a record inlined into every record that holds it makes the deep ones
// (the configuration) expensive to compile for nothing.
template <Record T>
[[gnu::noinline]] void readRecordInto(od::value v, T& r);

template <class I>
I readInteger(od::value v) {
  using L = std::numeric_limits<I>;
  switch (take(v.get_number_type())) {
    case od::number_type::signed_integer: {
      const std::int64_t x = take(v.get_int64());
      if constexpr (std::is_signed_v<I>) {
        if (x < static_cast<std::int64_t>(L::min()) || x > static_cast<std::int64_t>(L::max()))
          throw Reject{};
      } else {
        if (x < 0 || static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(L::max())) throw Reject{};
      }
      return static_cast<I>(x);
    }
    case od::number_type::unsigned_integer: {
      const std::uint64_t x = take(v.get_uint64());
      if (x > static_cast<std::uint64_t>(L::max())) throw Reject{};
      return static_cast<I>(x);
    }
    case od::number_type::floating_point_number: {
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

// A text without escapes is taken as it stands in the document (the parser's first pass has
// checked its bytes), sparing the copy into the parser's text buffer; the view lives as long
// as the document. The value is still read through the parser (get_raw_json_string), so that
// what follows it is checked: a value left unread is skipped by its brackets alone.
inline std::string_view readText(od::value v) {
  const std::string_view token = v.raw_json_token();
  if (!token.empty() && token.front() == '"') {
    const std::size_t end = token.find_last_of('"');  // blanks may follow the closing quote
    if (end > 0) {
      const std::string_view body = token.substr(1, end - 1);
      if (body.find('\\') == std::string_view::npos) {
        (void)take(v.get_raw_json_string());
        return body;
      }
    }
  }
  return take(v.get_string());
}

template <class M>
void readInto(od::value v, M& out) {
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
    if (take(v.is_null())) {
      out.reset();
    } else {
      typename M::value_type x{};
      readInto(v, x);
      out = std::move(x);
    }
  } else if constexpr (is_vector<M>::value) {
    od::array a = take(v.get_array());
    out.clear();
    for (auto e : a) {
      typename M::value_type x{};
      readInto(take(std::move(e)), x);
      out.push_back(std::move(x));
    }
  } else if constexpr (is_ordered_set<M>::value) {
    od::array a = take(v.get_array());
    M set;
    for (auto e : a) {
      std::decay_t<decltype(*set.begin())> x{};
      readInto(take(std::move(e)), x);
      set.insert(std::move(x));
    }
    out = std::move(set);
  } else if constexpr (is_ordered_map<M>::value) {
    static_assert(std::is_same_v<typename M::value_type::first_type, std::string>, "text keys only");
    od::object o = take(v.get_object());
    M map;
    std::unordered_set<std::string> keys;
    for (auto f : o) {
      od::field field = take(std::move(f));
      std::string key(take(field.unescaped_key()));
      typename M::value_type::second_type x{};
      readInto(field.value(), x);
      // A repeated key keeps its first place and takes the last value, as nlohmann's parser does.
      if (keys.insert(key).second)
        map.appendUnchecked(std::move(key), std::move(x));
      else
        map.set(key, std::move(x));
    }
    out = std::move(map);
  } else if constexpr (requires { typename M::Plain; }) {  // held in another form, read as its plain one
    typename M::Plain plain{};
    readInto(v, plain);
    out = M(std::move(plain));
  } else {
    static_assert(sizeof(M) == 0, "no fast reader for this type");
  }
}

// ---------------------------------------------------------------- records

template <Record T>
struct FieldIndex {
  using Fields = std::decay_t<decltype(kFieldsOf<T>)>;
  static constexpr std::size_t kCount = std::tuple_size_v<Fields>;
  using Reader = void (*)(od::value, T&);
  using Resetter = void (*)(T&);

  template <std::size_t I>
  static constexpr bool readable() {
    return !(std::get<I>(kFieldsOf<T>).flags & (kNoJson | kNoRead));
  }

  template <std::size_t I>
  static void read(od::value v, T& r) {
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

  // The field read under `key`, trying the one after the previous hit first (inputs usually
  // follow the table's order); kCount when no field reads it.
  static std::size_t find(std::string_view key, std::size_t& cursor) {
    if (cursor < kCount && kTables.readable[cursor] && kTables.keys[cursor] == key) return cursor++;
    for (std::size_t i = 0; i < kCount; ++i)
      if (kTables.readable[i] && kTables.keys[i] == key) {
        cursor = i + 1;
        return i;
      }
    return kCount;
  }

  static constexpr bool plainKeys() {
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::string_view k = kTables.keys[i];
      if (kTables.readable[i] && (k.empty() || k.size() >= simdjson::SIMDJSON_PADDING ||
                                  k.find_first_of("\"\\") != std::string_view::npos))
        return false;
    }
    return true;
  }
  static_assert(plainKeys(), "keys are compared with the document's bytes");

  // As find, over a key still as written in the document (`raw` starts after its opening
  // quote; the parser's buffer is padded, so reading a few bytes past a short key is safe):
  // a table key matches when the bytes are equal and the closing quote follows. A key
  // written with escapes matches nothing here; `escaped` then says the caller must read it
  // unescaped.
  static std::size_t findRaw(const char* raw, std::size_t& cursor, bool& escaped) {
    auto is = [raw](std::string_view k) {
      return raw[0] == k[0] && std::memcmp(raw, k.data(), k.size()) == 0 && raw[k.size()] == '"';
    };
    escaped = false;
    if (cursor < kCount && kTables.readable[cursor] && is(kTables.keys[cursor])) return cursor++;
    for (std::size_t i = 0; i < kCount; ++i)
      if (kTables.readable[i] && is(kTables.keys[i])) {
        cursor = i + 1;
        return i;
      }
    for (const char* p = raw; *p != '"'; ++p)
      if (*p == '\\') {
        escaped = true;
        break;
      }
    return kCount;
  }
};

template <Record T>
[[gnu::noinline]] void readRecordInto(od::value v, T& r) {
  using Index = FieldIndex<T>;
  od::object o = take(v.get_object());
  std::bitset<Index::kCount> present;
  std::size_t cursor = 0;
  for (auto f : o) {
    od::field field = take(std::move(f));
    bool escaped = false;
    std::size_t i = Index::findRaw(field.key().raw(), cursor, escaped);
    if (escaped) i = Index::find(take(field.unescaped_key()), cursor);
    if (i == Index::kCount) {
      checkValue(field.value());
      continue;
    }
    od::value value = field.value();
    // Missing and null are the same; with a repeated key the last one counts.
    if (take(value.is_null())) {
      Index::kTables.resetters[i](r);
      present.reset(i);
      continue;
    }
    Index::kTables.readers[i](value, r);
    present.set(i);
  }
  for (std::size_t i = 0; i < Index::kCount; ++i)
    if (Index::kTables.required[i] && !present.test(i)) throw Reject{};
  if constexpr (requires { T::afterRead(r); }) T::afterRead(r);
}

// Reads a whole document as T; Reject for anything not taken, trailing bytes included.
template <Record T>
T readDocument(od::parser& parser, simdjson::padded_string_view text) {
  od::document doc = take(parser.iterate(text));
  T r{};
  od::value root = take(doc.get_value());
  readRecordInto(root, r);
  // Anything but blanks after the value.
  const char* rest = nullptr;
  if (doc.current_location().get(rest) == simdjson::SUCCESS) throw Reject{};
  return r;
}

od::parser& threadParser();
PaddedText& threadBuffer();
// Gives back the buffers of this thread's parser after a large text.
void trimThreadParser(std::size_t textSize);

// The record, or nullopt for any text this reader does not take.
template <Record T>
std::optional<T> tryRead(std::string_view text) {
  std::optional<T> out;
  try {
    out = readDocument<T>(threadParser(), threadBuffer().view(text));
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
