#include "models/record_simd.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace rec::simd {

ojson toJson(od::value v, std::size_t depth) {
  switch (take(v.type())) {
    case od::json_type::array: {
      if (depth > kMaxJsonDepth) throw Reject{};
      ojson out = ojson::array();
      auto& items = out.get_ref<ojson::array_t&>();
      for (auto e : take(v.get_array())) items.push_back(toJson(take(std::move(e)), depth + 1));
      return out;
    }
    case od::json_type::object: {
      if (depth > kMaxJsonDepth) throw Reject{};
      // Gathered first, then moved into the map at its final size: the map's entries have
      // constant keys, so its growth would copy every value read so far (whole sections of a
      // configuration).
      std::vector<std::pair<std::string, ojson>> entries;
      // A repeated key keeps its first place and takes the last value, as nlohmann's parser does.
      std::unordered_map<std::string, std::size_t> index;
      constexpr std::size_t kLinear = 16;
      for (auto f : take(v.get_object())) {
        od::field field = take(std::move(f));
        std::string key(take(field.unescaped_key()));
        ojson value = toJson(field.value(), depth + 1);
        std::size_t at = entries.size();
        if (entries.size() <= kLinear) {
          for (std::size_t i = 0; i < entries.size(); ++i)
            if ((entries.begin() + static_cast<std::ptrdiff_t>(i))->first == key) at = i;
        } else {
          if (index.empty())
            for (std::size_t i = 0; i < entries.size(); ++i)
              index.emplace((entries.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
          if (auto it = index.find(key); it != index.end())
            at = it->second;
          else
            index.emplace(key, entries.size());
        }
        if (at < entries.size())
          (entries.begin() + static_cast<std::ptrdiff_t>(at))->second = std::move(value);
        else
          entries.emplace_back(std::move(key), std::move(value));
      }
      ojson out = ojson::object();
      auto& map = out.get_ref<ojson::object_t&>();
      map.reserve(entries.size());
      for (auto& [key, value] : entries) map.emplace_back(std::move(key), std::move(value));
      return out;
    }
    case od::json_type::number:
      switch (take(v.get_number_type())) {
        case od::number_type::signed_integer: {
          const std::int64_t x = take(v.get_int64());
          if (x >= 0) return ojson(static_cast<std::uint64_t>(x));
          return ojson(x);
        }
        case od::number_type::unsigned_integer:
          return ojson(take(v.get_uint64()));
        case od::number_type::floating_point_number:
          return ojson(take(v.get_double()));
        default:
          throw Reject{};  // beyond 64 bits: nlohmann makes a double of it
      }
    case od::json_type::string:
      return ojson(std::string(take(v.get_string())));
    case od::json_type::boolean:
      return ojson(take(v.get_bool()));
    case od::json_type::null:
      if (!take(v.is_null())) throw Reject{};
      return ojson(nullptr);
  }
  throw Reject{};
}

namespace {

// The parser's first pass has already refused raw control characters and malformed UTF-8
// anywhere in the document, so a text without a backslash is well formed as it stands.
bool hasEscape(std::string_view token) {
  return token.find('\\') != std::string_view::npos;
}

}  // namespace

void checkValue(od::value v, std::size_t depth) {
  switch (take(v.type())) {
    case od::json_type::array:
      if (depth > kMaxJsonDepth) throw Reject{};
      for (auto e : take(v.get_array())) checkValue(take(std::move(e)), depth + 1);
      return;
    case od::json_type::object:
      if (depth > kMaxJsonDepth) throw Reject{};
      for (auto f : take(v.get_object())) {
        od::field field = take(std::move(f));
        (void)take(field.unescaped_key());
        checkValue(field.value(), depth + 1);
      }
      return;
    case od::json_type::number:
      // Beyond 64 bits is refused here too (nlohmann's reader takes it as a double).
      (void)take(v.get_number());
      return;
    case od::json_type::string:
      // Taken past without unescaping when there is nothing to unescape. Every value is read
      // through (never left for the parser to skip): skipping counts brackets only, so a
      // missing comma or a stray colon after a value left unread would go unnoticed.
      if (hasEscape(v.raw_json_token()))
        (void)take(v.get_string());
      else
        (void)take(v.get_raw_json_string());
      return;
    case od::json_type::boolean:
      (void)take(v.get_bool());
      return;
    case od::json_type::null:
      if (!take(v.is_null())) throw Reject{};
      return;
  }
  throw Reject{};
}

od::parser& threadParser() {
  thread_local od::parser parser;
  return parser;
}

PaddedText& threadBuffer() {
  thread_local PaddedText buffer;
  return buffer;
}

void trimThreadParser(std::size_t textSize) {
  constexpr std::size_t kKeep = 1024 * 1024;
  if (textSize <= kKeep) return;
  threadParser() = od::parser{};
  threadBuffer().release();
}

}  // namespace rec::simd
