/*
 * Parses the start request's JSON body into a StartParams path and arg, and reports errors with
 * line and column. Reader walks the text once. readTop accepts either an object with string fields
 * "path" and "arg" (other keys are skipped) or a two-element array of strings. readValue checks
 * arbitrary JSON, either to skip an unknown field or to name the kind of a wrongly typed value,
 * and its nesting is bounded by kMaxDepth. Every error is thrown as Failure by fail(), and
 * parse_start_params turns it into a StartParamsError.
 */
#include "start_params.h"

#include <cstdint>
#include <optional>

namespace brisolan {
namespace {

// readValue fails with "recursion limit exceeded" past this depth instead of recursing further,
// which bounds its stack use.
constexpr int kMaxDepth = 128;

struct Failure {
  std::string message;
};

// What a parsed value looked like, for "invalid type" messages.
struct Scalar {
  // Map and Seq carry no text; describe() only needs their kind.
  enum Kind { String, Integer, Float, Bool, Null, Map, Seq } kind;
  std::string text;  // string contents or number/bool literal
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  StartParams readTop() {
    skipWs();
    if (atEnd()) fail("EOF while parsing a value");
    StartParams out;
    const char c = peek();
    if (c == '{') {
      out = readObject();
    } else if (c == '[') {
      out = readArray();
    } else {
      const Scalar s = readValue(0);
      fail("invalid type: " + describe(s) + ", expected struct StartParams");
    }
    // Only whitespace may follow the value. The first extra character is taken before failing, so
    // the reported column is that character's.
    skipWs();
    if (!atEnd()) {
      take();
      fail("trailing characters");
    }
    return out;
  }

  // Line counts from 1. Column is the position of the last byte taken on the current line, so it
  // points at the offending byte when that byte was consumed first.
  [[noreturn]] void fail(const std::string& what) const {
    throw Failure{what + " at line " + std::to_string(line_) + " column " + std::to_string(column_)};
  }

 private:
  bool atEnd() const { return pos_ >= in_.size(); }
  char peek() const { return in_[pos_]; }
  // Columns count bytes, so a multi-byte UTF-8 character moves the column by its byte length. A
  // newline resets the column to 0, which makes the first byte of the next line column 1.
  char take() {
    const char c = in_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    return c;
  }
  void skipWs() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) take();
  }
  // Reads one character where end of input is an error, and names the context in the message, e.g.
  // "EOF while parsing an object".
  char next(const char* eofWhat) {
    if (atEnd()) fail(eofWhat);
    return take();
  }

  static std::string describe(const Scalar& s) {
    switch (s.kind) {
      case Scalar::String:
        return "string \"" + s.text + "\"";
      case Scalar::Integer:
        return "integer `" + s.text + "`";
      case Scalar::Float:
        return "floating point `" + s.text + "`";
      case Scalar::Bool:
        return "boolean `" + s.text + "`";
      case Scalar::Null:
        return "null";
      case Scalar::Map:
        return "map";
      case Scalar::Seq:
        return "sequence";
    }
    return "value";
  }

  // A non-string is parsed in full before failing so the message names it. Example: "arg": true
  // gives "invalid type: boolean `true`, expected a string".
  std::string readStringField() {
    skipWs();
    if (atEnd()) fail("EOF while parsing a value");
    if (peek() != '"') {
      const Scalar s = readValue(1);
      fail("invalid type: " + describe(s) + ", expected a string");
    }
    take();
    return readStringBody();
  }

  // Unknown keys are accepted and their values skipped. A repeated "path" or "arg" fails, but
  // repeated unknown keys do not. Missing fields are checked after the closing brace, "path"
  // first, so {} reports "missing field `path`".
  StartParams readObject() {
    take();  // '{'
    std::optional<std::string> path, arg;
    skipWs();
    if (!atEnd() && peek() == '}') {
      take();
    } else {
      for (;;) {
        skipWs();
        const char q = next("EOF while parsing an object");
        if (q != '"') fail("key must be a string");
        const std::string key = readStringBody();
        // slot points at the optional for a known key; nullptr means the value is read and
        // discarded.
        std::optional<std::string>* slot = key == "path" ? &path : key == "arg" ? &arg : nullptr;
        if (slot && slot->has_value()) fail("duplicate field `" + key + "`");
        skipWs();
        if (next("EOF while parsing an object") != ':') fail("expected `:`");
        if (slot) {
          *slot = readStringField();
        } else {
          readValue(1);
        }
        skipWs();
        const char c = next("EOF while parsing an object");
        if (c == '}') break;
        if (c != ',') fail("expected `,` or `}`");
        skipWs();
        // The '}' after a comma is taken before failing, so the position points at it.
        if (!atEnd() && peek() == '}') {
          take();
          fail("trailing comma");
        }
      }
    }
    if (!path) fail("missing field `path`");
    if (!arg) fail("missing field `arg`");
    return StartParams{std::move(*path), std::move(*arg)};
  }

  // Positional form: the first element is path and the second is arg, and both must be strings.
  // Further elements are still read and counted so the message gives the real length. Example:
  // ["a","b","c"] gives "invalid length 3, expected struct StartParams with 2 elements", and []
  // gives length 0.
  StartParams readArray() {
    take();  // '['
    std::string fields[2];
    std::size_t count = 0;
    skipWs();
    if (!atEnd() && peek() == ']') {
      take();
    } else {
      for (;;) {
        if (count < 2) {
          fields[count] = readStringField();
        } else {
          readValue(1);
        }
        ++count;
        skipWs();
        const char c = next("EOF while parsing a list");
        if (c == ']') break;
        if (c != ',') fail("expected `,` or `]`");
        skipWs();
        if (!atEnd() && peek() == ']') {
          take();
          fail("trailing comma");
        }
      }
    }
    if (count != 2)
      fail("invalid length " + std::to_string(count) + ", expected struct StartParams with 2 elements");
    return StartParams{std::move(fields[0]), std::move(fields[1])};
  }

  // Any JSON value, checked for syntax; returns its kind (and text for scalars).
  Scalar readValue(int depth) {
    if (depth > kMaxDepth) fail("recursion limit exceeded");
    skipWs();
    const char c = next("EOF while parsing a value");
    switch (c) {
      case '"':
        return {Scalar::String, readStringBody()};
      case '{': {
        skipWs();
        if (!atEnd() && peek() == '}') {
          take();
          return {Scalar::Map, {}};
        }
        for (;;) {
          skipWs();
          if (next("EOF while parsing an object") != '"') fail("key must be a string");
          readStringBody();
          skipWs();
          if (next("EOF while parsing an object") != ':') fail("expected `:`");
          readValue(depth + 1);
          skipWs();
          const char e = next("EOF while parsing an object");
          if (e == '}') return {Scalar::Map, {}};
          if (e != ',') fail("expected `,` or `}`");
        }
      }
      case '[': {
        skipWs();
        if (!atEnd() && peek() == ']') {
          take();
          return {Scalar::Seq, {}};
        }
        for (;;) {
          readValue(depth + 1);
          skipWs();
          const char e = next("EOF while parsing a list");
          if (e == ']') return {Scalar::Seq, {}};
          if (e != ',') fail("expected `,` or `]`");
        }
      }
      case 't':
        expectWord("rue");
        return {Scalar::Bool, "true"};
      case 'f':
        expectWord("alse");
        return {Scalar::Bool, "false"};
      case 'n':
        expectWord("ull");
        return {Scalar::Null, {}};
      default:
        // Any other starting character ends in fail(), which is [[noreturn]], so no value is
        // returned on that path.
        if (c == '-' || (c >= '0' && c <= '9')) return readNumber(c);
        fail("expected value");
    }
  }

  void expectWord(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      if (atEnd()) fail("EOF while parsing a value");
      if (take() != *p) fail("expected ident");
    }
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  // Follows the JSON number grammar: an optional '-', then '0' or a run of digits not starting
  // with 0, then an optional fraction and exponent, each needing at least one digit. Examples:
  // "01" fails with "invalid number", "1.x" fails with "invalid number", and "1e+5" gives Float
  // with text "1e+5". The text is kept only for messages.
  Scalar readNumber(char first) {
    std::string text(1, first);
    bool isFloat = false;
    auto digits = [&] {
      if (atEnd() || !isDigit(peek())) {
        if (!atEnd()) take();
        fail(atEnd() ? "EOF while parsing a value" : "invalid number");
      }
      while (!atEnd() && isDigit(peek())) text += take();
    };
    if (first == '-') {
      if (atEnd() || !isDigit(peek())) {
        if (!atEnd()) take();
        fail(atEnd() ? "EOF while parsing a value" : "invalid number");
      }
      first = take();
      text += first;
    }
    // Here first is the leading digit, taken after any '-'.
    if (first != '0') {
      while (!atEnd() && isDigit(peek())) text += take();
    } else if (!atEnd() && isDigit(peek())) {
      take();
      fail("invalid number");
    }
    if (!atEnd() && peek() == '.') {
      isFloat = true;
      text += take();
      digits();
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      isFloat = true;
      text += take();
      if (!atEnd() && (peek() == '+' || peek() == '-')) text += take();
      digits();
    }
    return {isFloat ? Scalar::Float : Scalar::Integer, text};
  }

  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = next("EOF while parsing a string");
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= unsigned(c - 'A' + 10);
      else
        fail("invalid escape");
    }
    return v;
  }

  // Callers pass at most 0x10FFFF (hex4 gives at most 0xFFFF, a surrogate pair at most 0x10FFFF),
  // so the four-byte branch covers the rest. Example: 0xE9 gives the bytes C3 A9.
  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // One UTF-8 sequence that starts with `lead` (already taken), checked strictly.
  void takeUtf8(std::string& out, unsigned char lead) {
    int extra;
    std::uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07;
    } else
      fail("invalid unicode code point");
    out += char(lead);
    for (int i = 0; i < extra; ++i) {
      if (atEnd()) fail("EOF while parsing a string");
      const unsigned char b = static_cast<unsigned char>(peek());
      if ((b & 0xC0) != 0x80) fail("invalid unicode code point");
      cp = (cp << 6) | (b & 0x3F);
      out += take();
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      fail("invalid unicode code point");
  }

  // After the opening quote, up to and including the closing one.
  std::string readStringBody() {
    std::string out;
    for (;;) {
      const char c = next("EOF while parsing a string");
      const auto u = static_cast<unsigned char>(c);
      if (c == '"') return out;
      // Raw bytes below 0x20, newline and tab included, must arrive escaped.
      if (u < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (u >= 0x80) {
        takeUtf8(out, u);
        continue;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = next("EOF while parsing a string");
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (next("EOF while parsing a string") != '\\' || next("EOF while parsing a string") != 'u')
              fail("unexpected end of hex escape");
            const std::uint32_t lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          fail("invalid escape");
      }
    }
  }

  // in_ is a view into the caller's text, which outlives the Reader because the Reader lives only
  // inside parse_start_params.
  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
};

}  // namespace

// Only Failure is caught; the Reader reports every syntax and type error through it.
std::variant<StartParams, StartParamsError> parse_start_params(std::string_view text) {
  try {
    Reader reader(text);
    return reader.readTop();
  } catch (const Failure& f) {
    return StartParamsError{f.message};
  }
}

}  // namespace brisolan
