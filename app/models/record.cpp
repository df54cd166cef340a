/*
 * Renders the JSON path of a failed read, raises ReadError for the record readers and writes
 * doubles as text. A path is built only when a read fails: render walks the parent links back to
 * the root.
 */
#include "models/record.h"

#include <charconv>

namespace rec {

std::string PathNode::render() const {
  if (parent == nullptr) return std::string(key);
  std::string out = parent->render();
  if (index >= 0) {
    out += '[';
    out += std::to_string(index);
    out += ']';
  } else {
    out += '.';
    out += key;
  }
  return out;
}

void fail(const PathNode& at, const std::string& reason) {
  throw ReadError(at, reason);
}

void failTypeName(const PathNode& at, const char* expected, const char* got) {
  throw ReadError(at, std::string("expected ") + expected + ", got " + got);
}

void appendDouble(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  out += s;
  // Keeps the text a floating value. For example, to_chars gives "1" for 1.0, which becomes "1.0",
  // while "1e+20" already has an exponent and stays as it is.
  if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace rec

ReadError::ReadError(const rec::PathNode& at, const std::string& reason)
    : std::runtime_error(at.render() + ": " + reason) {}
