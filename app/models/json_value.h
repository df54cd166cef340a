#pragma once

// JSON helpers shared by every record: the key-order-keeping JSON type, a
// free-form value with order-insensitive object equality, and a writer that
// never throws on invalid UTF-8.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

using ojson = nlohmann::ordered_json;

// Compact JSON text; invalid UTF-8 in texts is replaced (U+FFFD), never thrown.
std::string safeDump(const ojson& j, int indent = -1);

// Structural equality: objects by their entries whatever the key order, lists
// element by element in order, numbers by value (1 == 1.0).
bool jsonDeepEqual(const ojson& a, const ojson& b);
// Hash consistent with jsonDeepEqual.
std::size_t jsonDeepHash(const ojson& j);

// Any JSON value carried unchanged (engine data, expected-status, ...).
class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(ojson v) : value_(std::move(v)) {}  // NOLINT: implicit on purpose

  const ojson& json() const { return value_; }
  ojson& json() { return value_; }
  bool isNull() const { return value_.is_null(); }

  bool operator==(const JsonValue& other) const { return jsonDeepEqual(value_, other.value_); }
  std::size_t hash() const { return jsonDeepHash(value_); }

 private:
  ojson value_;
};
