// The YAML writer against yaml-cpp: a configuration tree built from the input is written and
// parsed back; it must give the same tree with the same key order, texts must stay texts
// (never turned into numbers, booleans or null), and numbers, booleans and null stay what they are.
// The same tree with its lists of texts packed is written to the same text.

#include "builder/yaml.h"
#include "fuzz/check.h"
#include "models/packed_names.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

// Declared here because makeText uses it and its definition comes later.
std::string wellFormed(const std::string& s);

std::string makeText(FuzzedDataProvider& in) {
  // Every generated text, whether key or value, passes through wellFormed, so the tree holds only
  // valid UTF-8 and the round trip can compare characters exactly.
  std::string s = wellFormed(in.ConsumeRandomLengthString(64));
  // Now and then a long text (keys past the implicit-key limit, long lines) from a short input.
  if (!s.empty() && in.ConsumeIntegralInRange(0, 15) == 0) {
    // The bound lets the result pass about 2100 bytes: a 10-byte text gets at most 2100/10+1 = 211
    // repeats, which is 2110 bytes.
    const std::size_t times = in.ConsumeIntegralInRange<std::size_t>(1, 2100 / s.size() + 1);
    std::string r;
    for (std::size_t i = 0; i < times; ++i) r += s;
    s = std::move(r);
  }
  return s;
}

Json makeValue(FuzzedDataProvider& in, int depth) {
  // depth limits nesting: past depth 6 only cases 0 to 5, all scalars, can be drawn. Values
  // directly under the root start at depth 1.
  switch (in.ConsumeIntegralInRange(0, depth > 6 ? 5 : 7)) {
    case 0:
      return nullptr;
    case 1:
      return in.ConsumeBool();
    case 2:
      return in.ConsumeIntegral<std::int64_t>();
    case 3:
      // Unsigned values above INT64_MAX reach the writer as well as signed ones.
      return in.ConsumeIntegral<std::uint64_t>();
    case 4: {
      const double d = in.ConsumeFloatingPoint<double>();
      // Infinities and NaN become 0.5, so every float in the tree is finite and can be compared
      // with == after strtod.
      return std::isfinite(d) ? Json(d) : Json(0.5);
    }
    case 5:
      return makeText(in);
    case 6: {
      Json map = Json::object();
      const int n = in.ConsumeIntegralInRange(0, 5);
      // A duplicate key overwrites the earlier value in the ordered map and keeps its first
      // position, so n is only an upper bound on the entry count.
      for (int i = 0; i < n; ++i) map[makeText(in)] = makeValue(in, depth + 1);
      return map;
    }
    default: {
      Json list = Json::array();
      const int n = in.ConsumeIntegralInRange(0, 5);
      for (int i = 0; i < n; ++i) list.push_back(makeValue(in, depth + 1));
      return list;
    }
  }
}

// What a YAML 1.1 or 1.2 resolver could take for something other than a text.
bool resolvesToNonText(std::string_view s) {
  // Plain scalars that a YAML 1.1 or 1.2 resolver reads as null or as a boolean; the empty string
  // counts as null.
  static constexpr std::string_view words[] = {"",     "~",    "null",  "Null",  "NULL",  "y",   "Y",  "yes",
                                               "Yes",  "YES",  "n",     "N",     "no",    "No",  "NO", "true",
                                               "True", "TRUE", "false", "False", "FALSE", "on",  "On", "ON",
                                               "off",  "Off",  "OFF",   ".nan",  ".NaN",  ".NAN"};
  for (const auto w : words)
    if (s == w) return true;
  std::string_view r = s;
  // One leading sign is dropped, so "+.inf", "-12" and "-0x1F" are checked by the same rules as
  // the unsigned forms.
  if (!r.empty() && (r[0] == '+' || r[0] == '-')) r.remove_prefix(1);
  if (r == ".inf" || r == ".Inf" || r == ".INF") return true;
  auto all = [](std::string_view t, std::string_view set) {
    return !t.empty() && t.find_first_not_of(set) == std::string_view::npos;
  };
  // "0x1F", "0o17" and "0b101" count when every character after the prefix is a hex digit or "_".
  // The same broad set is accepted for all three prefixes.
  if (r.size() > 2 && r[0] == '0' && (r[1] == 'x' || r[1] == 'o' || r[1] == 'b'))
    return all(r.substr(2), "0123456789abcdefABCDEF_");
  // Decimal forms: digits with "_" and ":" (base 60), at most one ".", then an optional exponent.
  std::size_t k = 0;
  // digit records that at least one digit was seen, so "_", ":" or "." alone is not taken for a
  // number.
  bool digit = false, dot = false;
  for (; k < r.size(); ++k) {
    const char c = r[k];
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '_' || c == ':')
      continue;
    else if (c == '.' && !dot)
      dot = true;
    else
      break;
  }
  // Example: "1_000.5e+3" stops at "e" with k=7 and digit set. The sign of "+3" is dropped and "3"
  // is all digits, so the text counts as numeric.
  if (!digit) return false;
  if (k == r.size()) return true;
  // Any other stopping character, such as a letter or a second ".", leaves a text; "12abc" stops
  // at "a" and is a text.
  if (r[k] != 'e' && r[k] != 'E') return false;
  std::string_view e = r.substr(k + 1);
  if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
  // all needs a non-empty rest, so "12e" stays a text.
  return all(e, "0123456789");
}

// Malformed UTF-8 is replaced by the writer; the configuration texts it gets are well formed.
std::string wellFormed(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx
    // three and 11110xxx four. Anything else, including a stray continuation byte, gets 0 and is
    // replaced.
    std::size_t len = b < 0x80             ? 1
                      : (b & 0xE0) == 0xC0 ? 2
                      : (b & 0xF0) == 0xE0 ? 3
                      : (b & 0xF8) == 0xF0 ? 4
                                           : 0;
    // The lead byte's payload bits start the code point, and each continuation byte below shifts
    // in six more.
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the string fails here, before any byte past the end is
    // read.
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by length, these are the smallest code points each length may encode; anything lower
    // is an overlong encoding and is rejected.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates from U+D800 to U+DFFF and values above U+10FFFF are replaced as well.
    ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(s, i, len);
      i += len;
    } else {
      // Only the lead byte is replaced and scanning resumes at the next byte, so a bad four-byte
      // sequence can turn into several "?" characters.
      out += '?';
      ++i;
    }
  }
  return out;
}

void same(const Json& want, const YAML::Node& got, bool isKey);

void sameText(const std::string& want, const YAML::Node& got) {
  FUZZ_CHECK(got.IsScalar(), "a text stays a scalar");
  FUZZ_CHECK(got.Scalar() == want, "a text keeps its characters");
  // A node tagged "!" was written non-plain and is kept as a text whatever it looks like. An
  // untagged plain scalar passes only when no resolver would read it as null, a boolean or a
  // number.
  FUZZ_CHECK(got.Tag() == "!" || !resolvesToNonText(got.Scalar()), "a text stays a text");
}

void same(const Json& want, const YAML::Node& got, bool isKey) {
  (void)isKey;
  switch (want.type()) {
    case Json::value_t::null:
      FUZZ_CHECK(got.IsNull(), "null stays null");
      return;
    case Json::value_t::boolean:
      // Tag "?" means the value was written plain, so a resolver reads it back as a boolean and
      // not as a quoted text.
      FUZZ_CHECK(got.IsScalar() && got.Tag() == "?" && got.as<bool>() == want.get<bool>(), "a boolean stays");
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      // The scalar must match the text that dump gives, e.g. 18446744073709551615 for the largest
      // unsigned value, so no sign, grouping or exponent may be added.
      FUZZ_CHECK(got.IsScalar() && got.Tag() == "?" && got.Scalar() == want.dump(), "an integer stays");
      return;
    case Json::value_t::number_float: {
      FUZZ_CHECK(got.IsScalar() && got.Tag() == "?", "a number is plain");
      // Floats are compared by value, so any spelling that strtod reads back to the same double
      // passes.
      FUZZ_CHECK(std::strtod(got.Scalar().c_str(), nullptr) == want.get<double>(),
                 "a number keeps its value");
      return;
    }
    case Json::value_t::string:
      sameText(want.get_ref<const std::string&>(), got);
      return;
    case Json::value_t::object: {
      if (want.empty()) {
        FUZZ_CHECK(got.IsMap() && got.size() == 0, "an empty map stays");
        return;
      }
      FUZZ_CHECK(got.IsMap() && got.size() == want.size(), "a map keeps its entries");
      auto it = got.begin();
      // Walking both maps in step checks key order as well as content: the ordered_json keeps
      // insertion order and the node iterates in document order.
      for (auto w = want.begin(); w != want.end(); ++w, ++it) {
        sameText(w.key(), it->first);
        same(w.value(), it->second, false);
      }
      return;
    }
    case Json::value_t::array: {
      FUZZ_CHECK(got.IsSequence() && got.size() == want.size(), "a list keeps its items");
      // Items are compared by position, so item order is checked too.
      for (std::size_t i = 0; i < want.size(); ++i) same(want[i], got[i], false);
      return;
    }
    default:
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Json tree = Json::object();
  const int n = in.ConsumeIntegralInRange(0, 8);
  // The root is always a map with at most 8 entries, fewer when keys repeat.
  for (int i = 0; i < n; ++i) tree[makeText(in)] = makeValue(in, 1);
  const std::string text = velmora::Yaml::encode(tree);
  // Packing the lists of texts must leave the output unchanged: the packed tree must encode to the
  // very same bytes.
  FUZZ_CHECK(velmora::Yaml::encode(velmora::packed::packTextLists(tree)) == text,
             "packed lists are written as the lists");
  YAML::Node back;
  try {
    // On a parse failure the parser's message and the written text are printed before the check
    // fails, so the failing output can be seen.
    back = YAML::Load(text);
  } catch (const YAML::Exception& e) {
    std::fprintf(stderr, "%s\n--- written:\n%s\n", e.what(), text.c_str());
    FUZZ_CHECK(false, "the written configuration parses");
  }
  // An empty tree only has to parse; its shape is not compared.
  if (tree.empty()) return 0;  // an empty map is written as "{}"
  same(tree, back, false);
  return 0;
}
