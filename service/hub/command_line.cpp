#include "command_line.h"

namespace brisolan {

std::string quote_argument(const std::string& arg) {
  const bool enclose = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (enclose) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // n backslashes before a quote become 2n+1, the last one escaping the quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (enclose) {
    // Trailing backslashes are doubled so the closing quote stays a delimiter.
    out.append(2 * backslashes, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

std::optional<std::string> build_command_line(const std::string& path, const std::string& arg) {
  if (arg.find('\0') != std::string::npos) return std::nullopt;
  return '"' + path + "\" " + quote_argument(arg);
}

}  // namespace brisolan
