#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmora {

// Writes a configuration map as YAML text for the engine and the preview.
// Indentation is two spaces; one-line texts are always double-quoted; texts with
// line breaks become literal blocks when that keeps them exact; keys stay bare
// unless a YAML reader could misread them. The output always parses back to the
// same tree.
class Yaml {
 public:
  static std::string encode(const nlohmann::ordered_json& value);
  // The same text handed to `sink` in pieces of about `piece` bytes (each ends with a whole
  // entry), so a large configuration is written out without being held whole as text.
  static void encode(const nlohmann::ordered_json& value, const std::function<void(std::string_view)>& sink,
                     std::size_t piece);

  // Exposed for tests: whether a map key is written double-quoted.
  static bool keyNeedsQuotes(const std::string& key);
};

// The process-wide instance.
const Yaml& yaml();

}  // namespace velmora
