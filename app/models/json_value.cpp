/*
 * Provides JSON helpers: a dump that does not throw on bad UTF-8, and structural equality plus a
 * matching hash for ordered JSON. Equality and hash both ignore object key order and compare
 * numbers by value, so values equal under jsonDeepEqual hash alike.
 */
#include "models/json_value.h"

#include <functional>

std::string safeDump(const ojson& j, int indent) {
  // ensure_ascii is false, so non-ASCII text stays as UTF-8, and only invalid bytes are replaced.
  return j.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

bool jsonDeepEqual(const ojson& a, const ojson& b) {
  if (a.is_object() && b.is_object()) {
    // Equal sizes plus every key of a being found in b with an equal value means both objects hold
    // the same entries.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !jsonDeepEqual(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!jsonDeepEqual(a[i], b[i])) return false;
    return true;
  }
  // Scalars and mixed kinds fall through to operator==, which compares integers and floats by
  // value (1 == 1.0) and gives false for an object against an array.
  return a == b;
}

namespace {
std::size_t mix(std::size_t seed, std::size_t v) {
  return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}
}  // namespace

std::size_t jsonDeepHash(const ojson& j) {
  switch (j.type()) {
    case ojson::value_t::object: {
      // Addition is order-free, so key order cannot change the sum. Each key is mixed with its
      // value, so {"a":1,"b":2} and {"a":2,"b":1} differ.
      std::size_t sum = 0x51ed27;  // order-free: sum of entry hashes
      for (auto it = j.begin(); it != j.end(); ++it)
        sum += mix(std::hash<std::string>{}(it.key()), jsonDeepHash(it.value()));
      return sum;
    }
    case ojson::value_t::array: {
      std::size_t h = 0xa11a7;
      for (const auto& e : j) h = mix(h, jsonDeepHash(e));
      return h;
    }
    case ojson::value_t::number_integer:
    case ojson::value_t::number_unsigned:
    case ojson::value_t::number_float:
      // 1 and 1.0 are equal, so hash every number by its double value.
      return std::hash<double>{}(j.get<double>());
    case ojson::value_t::string:
      return std::hash<std::string>{}(j.get_ref<const std::string&>());
    case ojson::value_t::boolean:
      return j.get<bool>() ? 0xb1 : 0xb0;
    default:
      return 0x6e;
  }
}
