#include "models/record_simd.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace rec::simd {

ojson toJson(dom::element v, std::size_t depth) {
  switch (v.type()) {
    case dom::element_type::ARRAY: {
      if (depth > kMaxJsonDepth) throw Reject{};
      const dom::array a = take(v.get_array());
      ojson out = ojson::array();
      auto& items = out.get_ref<ojson::array_t&>();
      items.reserve(a.size());
      for (dom::element e : a) items.push_back(toJson(e, depth + 1));
      return out;
    }
    case dom::element_type::OBJECT: {
      if (depth > kMaxJsonDepth) throw Reject{};
      // Gathered first, then moved into the map at its final size: the map's entries have
      // constant keys, so its growth would copy every value read so far (whole sections of a
      // configuration).
      std::vector<std::pair<std::string, ojson>> entries;
      // A repeated key keeps its first place and takes the last value, as nlohmann's parser does.
      // Keys are compared as the parser's views (its buffer outlives this call): by a scan while
      // few, then through an index.
      std::vector<std::string_view> keys;
      std::unordered_map<std::string_view, std::size_t> index;
      constexpr std::size_t kLinear = 16;
      for (const dom::key_value_pair field : take(v.get_object())) {
        const std::string_view key = field.key;
        ojson value = toJson(field.value, depth + 1);
        std::size_t at = keys.size();
        if (keys.size() <= kLinear) {
          for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) at = i;
        } else {
          if (index.empty())
            for (std::size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i], i);
          if (auto it = index.find(key); it != index.end())
            at = it->second;
          else
            index.emplace(key, keys.size());
        }
        if (at < keys.size()) {
          (entries.begin() + static_cast<std::ptrdiff_t>(at))->second = std::move(value);
        } else {
          keys.push_back(key);
          entries.emplace_back(std::string(key), std::move(value));
        }
      }
      ojson out = ojson::object();
      auto& map = out.get_ref<ojson::object_t&>();
      map.reserve(entries.size());
      for (auto& [key, value] : entries) map.emplace_back(std::move(key), std::move(value));
      return out;
    }
    case dom::element_type::INT64: {
      const std::int64_t x = take(v.get_int64());
      if (x >= 0) return ojson(static_cast<std::uint64_t>(x));
      return ojson(x);
    }
    case dom::element_type::UINT64:
      return ojson(take(v.get_uint64()));
    case dom::element_type::DOUBLE:
      return ojson(take(v.get_double()));
    case dom::element_type::STRING:
      return ojson(std::string(take(v.get_string())));
    case dom::element_type::BOOL:
      return ojson(take(v.get_bool()));
    case dom::element_type::NULL_VALUE:
      return ojson(nullptr);
  }
  throw Reject{};
}

dom::parser& threadParser() {
  thread_local dom::parser parser;
  return parser;
}

PaddedText& threadBuffer() {
  thread_local PaddedText buffer;
  return buffer;
}

void trimThreadParser(std::size_t textSize) {
  constexpr std::size_t kKeep = 1024 * 1024;
  if (textSize <= kKeep) return;
  threadParser() = dom::parser{};
  threadBuffer().release();
}

}  // namespace rec::simd
