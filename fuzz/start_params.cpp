// The helper's "/start" body reader against nlohmann's JSON reader: the same texts are taken
// (an object with texts "path" and "arg", each once, or an array of exactly two texts), with
// the same fields, NUL bytes and all; refusals name a position.

#include "hub/start_params.h"
#include "fuzz/check.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace {

using Json = nlohmann::json;

// Records the shape of the top-level value while nlohmann reads it.
struct Shape : nlohmann::json_sax<Json> {
  int depth = 0;
  int maxDepth = 0;
  char top = 0;  // '{', '[' or 's' (scalar)
  int pathCount = 0, argCount = 0;
  std::optional<std::string> path, arg;  // top-level object fields that are texts
  std::string lastKey;
  int elements = 0;  // top-level array
  std::optional<std::string> items[2];

  void scalar(const std::string* text) {
    if (depth == 0) {
      top = 's';
      return;
    }
    if (depth != 1) return;
    if (top == '{') {
      if (lastKey == "path") path = text ? std::optional(*text) : std::nullopt;
      if (lastKey == "arg") arg = text ? std::optional(*text) : std::nullopt;
    } else if (top == '[') {
      if (elements < 2) items[elements] = text ? std::optional(*text) : std::nullopt;
      ++elements;
    }
  }
  void open(char kind) {
    if (depth == 0)
      top = kind;
    else if (depth == 1)
      scalar(nullptr);
    maxDepth = std::max(maxDepth, ++depth);
  }

  bool null() override { return scalar(nullptr), true; }
  bool boolean(bool) override { return scalar(nullptr), true; }
  bool number_integer(number_integer_t) override { return scalar(nullptr), true; }
  bool number_unsigned(number_unsigned_t) override { return scalar(nullptr), true; }
  bool number_float(number_float_t, const string_t&) override { return scalar(nullptr), true; }
  bool string(string_t& s) override { return scalar(&s), true; }
  bool binary(binary_t&) override { return scalar(nullptr), true; }
  bool start_object(std::size_t) override { return open('{'), true; }
  bool key(string_t& k) override {
    if (depth == 1) {
      lastKey = k;
      pathCount += k == "path";
      argCount += k == "arg";
    }
    return true;
  }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return open('['), true; }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ours = brisolan::parse_start_params(text);

  Shape shape;
  const bool json =
      Json::sax_parse(text.begin(), text.end(), &shape, nlohmann::detail::input_format_t::json, true);
  if (json && shape.maxDepth > 120) return 0;  // the reader stops deep nesting on purpose

  // nlohmann skips a leading byte-order mark and ends the text at a NUL byte, so that
  // "[...]\0junk" reads; a raw NUL can only lie outside a value, and the body reader, like
  // the JSON standard, takes neither.
  const bool foreign = text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos;
  std::optional<brisolan::StartParams> expected;
  if (!foreign && json && shape.top == '{' && shape.pathCount == 1 && shape.argCount == 1 && shape.path &&
      shape.arg)
    expected = brisolan::StartParams{*shape.path, *shape.arg};
  if (!foreign && json && shape.top == '[' && shape.elements == 2 && shape.items[0] && shape.items[1])
    expected = brisolan::StartParams{*shape.items[0], *shape.items[1]};

  if (const auto* error = std::get_if<brisolan::StartParamsError>(&ours)) {
    if (expected) std::fprintf(stderr, "refused: %s\n", error->message.c_str());
    FUZZ_CHECK(!expected, "a body nlohmann reads into the fields is taken");
    FUZZ_CHECK(error->message.find(" at line ") != std::string::npos, "a refusal names its position");
    return 0;
  }
  FUZZ_CHECK(json, "a taken body is JSON");
  FUZZ_CHECK(expected.has_value(), "a taken body has the fields, once each");
  FUZZ_CHECK(std::get<brisolan::StartParams>(ours) == *expected,
             "the fields are read as nlohmann reads them");
  return 0;
}
