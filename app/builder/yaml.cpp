#include "builder/yaml.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "models/packed_names.h"

namespace velmora {

namespace {

using Json = nlohmann::ordered_json;
using packed::isPackedNames;

// A list written one entry a line: a non-empty list, or a packed list of names (written as the
// list of texts it stands for).
bool isList(const Json& v) {
  return (v.is_array() && !v.empty()) || isPackedNames(v);
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is malformed.
std::size_t utf8At(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Characters a YAML reader would fold, drop or reject when they appear raw.
bool isSpecialCodePoint(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || cp == 0xFFFE ||
         cp == 0xFFFF;
}

// True when the text holds nothing a YAML scalar must escape besides '\n'.
// Tabs, carriage returns, other control characters, a few Unicode line and
// byte-order marks, and malformed UTF-8 all make it false.
bool plainPrintable(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = utf8At(s, i, cp);
    if (n == 0 || isSpecialCodePoint(cp)) return false;
    i += n;
  }
  return true;
}

void appendHex(std::string& out, const char* prefix, unsigned v, int digits) {
  static const char* hex = "0123456789ABCDEF";
  out += prefix;
  for (int d = digits - 1; d >= 0; --d) out += hex[(v >> (d * 4)) & 0xF];
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t runStart = 0;
  auto flush = [&](std::size_t end) {
    if (end > runStart) out.append(s.data() + runStart, end - runStart);
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c < 0x80) {
      flush(i);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\0':
          out += "\\0";
          break;
        default:
          appendHex(out, "\\x", c, 2);
          break;
      }
      runStart = ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = utf8At(s, i, cp);
    if (n == 0) {
      flush(i);
      out += "\\uFFFD";  // malformed byte: the replacement character
      runStart = ++i;
      continue;
    }
    if (isSpecialCodePoint(cp)) {
      flush(i);
      appendHex(out, "\\u", cp, 4);  // short x and N escapes come back as raw bytes from some readers
      runStart = i + n;
    }
    i += n;
  }
  flush(s.size());
  out += '"';
}

// Unicode blanks beyond ASCII; a key holding one is quoted, so that no reader can
// take it for indentation or separation.
bool hasWideBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = utf8At(s, i, cp);
    if (n == 0) return true;
    if (cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
        cp == 0x3000)
      return true;
    i += n;
  }
  return false;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A text that a YAML 1.1 or 1.2 resolver would read as a number of any form.
bool looksNumeric(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::string_view r = s.substr(i);
  if (r.empty()) return false;
  if (equalsIgnoreCase(r, ".inf") || equalsIgnoreCase(r, ".nan")) return true;
  if (r.size() > 2 && r[0] == '0' &&
      (r[1] == 'x' || r[1] == 'X' || r[1] == 'o' || r[1] == 'O' || r[1] == 'b' || r[1] == 'B'))
    return true;
  bool digits = false, dot = false;
  std::size_t k = 0;
  for (; k < r.size(); ++k) {
    if (isDigit(r[k]) || r[k] == '_')
      digits = digits || isDigit(r[k]);
    else if (r[k] == '.' && !dot)
      dot = true;
    else if (r[k] == ':')
      continue;  // sexagesimal forms of YAML 1.1
    else
      break;
  }
  if (!digits) return false;
  if (k == r.size()) return true;
  if (r[k] != 'e' && r[k] != 'E') return false;
  ++k;
  if (k < r.size() && (r[k] == '-' || r[k] == '+')) ++k;
  if (k == r.size()) return false;
  for (; k < r.size(); ++k)
    if (!isDigit(r[k])) return false;
  return true;
}

bool looksReserved(std::string_view s) {
  static constexpr std::string_view words[] = {"true", "false", "null", "yes", "no",
                                               "on",   "off",   "y",    "n",   "~"};
  for (auto w : words)
    if (equalsIgnoreCase(s, w)) return true;
  return s == "<<" || s == "=";
}

class Emitter {
 public:
  explicit Emitter(std::string& out, const std::function<void(std::string_view)>* sink = nullptr,
                   std::size_t piece = 0)
      : m_out(out), m_sink(sink), m_piece(piece) {}

  // Hands what is written so far to the sink once it has a piece's worth; only between entries,
  // where nothing written is changed again.
  void flush(bool all = false) {
    if (!m_sink || m_out.empty() || (!all && m_out.size() < m_piece)) return;
    (*m_sink)(m_out);
    m_out.clear();
  }

  void value(const Json& v, int indent, bool inlineFirst) {
    if (v.is_object() && !v.empty())
      map(v, indent, inlineFirst);
    else if (isList(v))
      list(v, indent, inlineFirst);
    else {
      if (!inlineFirst) pad(indent);
      scalar(v, indent);
    }
  }

 private:
  void pad(int n) { m_out.append(static_cast<std::size_t>(n), ' '); }

  void map(const Json& m, int indent, bool inlineFirst) {
    bool first = true;
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (!first || !inlineFirst) pad(indent);
      first = false;
      key(it.key(), indent);
      const Json& v = it.value();
      if ((v.is_object() && !v.empty()) || isList(v)) {
        m_out += ":\n";
        if (v.is_object())
          map(v, indent + 2, false);
        else
          list(v, indent + 2, false);
      } else {
        m_out += ": ";
        scalar(v, indent + 2);
      }
      flush();
    }
  }

  void list(const Json& a, int indent, bool inlineFirst) {
    bool first = true;
    if (isPackedNames(a)) {
      packed::forEachPackedName(a, [&](std::string_view name) {
        if (!first || !inlineFirst) pad(indent);
        first = false;
        m_out += "- ";
        text(name, indent + 2);
        flush();
      });
      return;
    }
    for (const Json& item : a) {
      if (!first || !inlineFirst) pad(indent);
      first = false;
      m_out += "- ";
      if (item.is_object() && !item.empty())
        map(item, indent + 2, true);
      else if (isList(item))
        list(item, indent + 2, true);
      else
        scalar(item, indent + 2);
      flush();
    }
  }

  // YAML limits an implicit key ("key: value") to 1,024 characters, quotes included; a
  // longer key takes the explicit form: "? key" on a line of its own, then ": value" below it.
  void key(const std::string& k, int indent) {
    constexpr std::size_t kMaxImplicitKey = 1024;
    const std::size_t start = m_out.size();
    if (Yaml::keyNeedsQuotes(k))
      appendQuoted(m_out, k);
    else
      m_out += k;
    if (m_out.size() - start <= kMaxImplicitKey) return;
    m_out.insert(start, "? ");
    m_out += '\n';
    pad(indent);
  }

  // Writes one scalar (or an empty container) and its line break(s); the lines of
  // a block text after the first are indented by `contIndent`.
  void scalar(const Json& v, int contIndent) {
    switch (v.type()) {
      case Json::value_t::null:
        m_out += "null\n";
        return;
      case Json::value_t::boolean:
        m_out += v.get<bool>() ? "true\n" : "false\n";
        return;
      case Json::value_t::number_integer:
        m_out += std::to_string(v.get<std::int64_t>());
        break;
      case Json::value_t::number_unsigned:
        m_out += std::to_string(v.get<std::uint64_t>());
        break;
      case Json::value_t::number_float: {
        const double d = v.get<double>();
        if (std::isnan(d))
          m_out += ".nan";
        else if (std::isinf(d))
          m_out += d > 0 ? ".inf" : "-.inf";
        else
          m_out += v.dump();
        break;
      }
      case Json::value_t::object:
        m_out += "{}";
        break;
      case Json::value_t::array:
        m_out += "[]";
        break;
      case Json::value_t::string:
        text(v.get_ref<const std::string&>(), contIndent);
        return;
      default:
        m_out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
        break;  // binary and the like
    }
    m_out += '\n';
  }

  void text(std::string_view s, int contIndent) {
    if (s.empty()) {
      m_out += "\"\"\n";
      return;
    }
    if (contIndent > 0 && s.find('\n') != std::string::npos && blockSafe(s)) {
      std::string_view body(s);
      const bool keep = body.back() == '\n';
      if (keep) body.remove_suffix(1);
      m_out += keep ? "|\n" : "|-\n";
      std::size_t start = 0;
      while (true) {
        const std::size_t nl = body.find('\n', start);
        const std::string_view line =
            body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        pad(contIndent);
        m_out.append(line.data(), line.size());
        m_out += '\n';
        if (nl == std::string_view::npos) break;
        start = nl + 1;
      }
      return;
    }
    appendQuoted(m_out, s);
    m_out += '\n';
  }

  // A literal block reproduces the text exactly only when: nothing in it needs an
  // escape, its first non-empty line does not start with a blank (that would set
  // the block's indentation), and it ends in at most one line break (the block
  // keeps exactly one).
  static bool blockSafe(std::string_view s) {
    if (!plainPrintable(s)) return false;
    if (s.size() >= 2 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') return false;
    const std::size_t firstContent = s.find_first_not_of('\n');
    if (firstContent == std::string_view::npos) return false;
    return s[firstContent] != ' ';
  }

  std::string& m_out;
  const std::function<void(std::string_view)>* m_sink;
  std::size_t m_piece;
};

}  // namespace

bool Yaml::keyNeedsQuotes(const std::string& k) {
  if (k.empty()) return true;
  const char f = k.front();
  if (k == "true" || k == "false" || k == "null" || k == "~" || k == "?" || k == ":" || k == "-") return true;
  if (isBlank(f) || isBlank(k.back())) return true;
  if (std::strchr("{}[]>,&*#|@%!'\"`", f) != nullptr) return true;
  if (k.size() >= 2 && (f == '-' || f == '?') && k[1] == ' ') return true;
  if (k.compare(0, 3, "---") == 0 || k.compare(0, 3, "...") == 0) return true;
  if (looksNumeric(k) || looksReserved(k)) return true;
  if (k.back() == ':') return true;
  for (std::size_t i = 0; i + 1 < k.size(); ++i) {
    if (k[i] == ':' && isBlank(k[i + 1])) return true;
    if (isBlank(k[i]) && k[i + 1] == '#') return true;
  }
  for (const char c : k)
    if (c == '\n' || c == '\r') return true;
  return !plainPrintable(k) || k.find('\t') != std::string::npos || hasWideBlank(k);
}

namespace {
void encodeInto(std::string& out, const Json& value, const std::function<void(std::string_view)>* sink,
                std::size_t piece) {
  Emitter e(out, sink, piece);
  if (value.is_object() || value.is_array())
    e.value(value, 0, false);
  else if (value.is_string()) {
    appendQuoted(out, value.get_ref<const std::string&>());
    out += '\n';
  } else {
    e.value(value, 0, false);
  }
  e.flush(true);
}
}  // namespace

std::string Yaml::encode(const nlohmann::ordered_json& value) {
  std::string out;
  out.reserve(4096);
  encodeInto(out, value, nullptr, 0);
  return out;
}

void Yaml::encode(const nlohmann::ordered_json& value, const std::function<void(std::string_view)>& sink,
                  std::size_t piece) {
  std::string out;
  out.reserve(std::min<std::size_t>(piece, 1024 * 1024) + 4096);
  encodeInto(out, value, &sink, piece);
}

const Yaml& yaml() {
  static const Yaml instance;
  return instance;
}

}  // namespace velmora
