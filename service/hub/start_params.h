#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace brisolan {

// Body of "/start": the engine's path and its one argument.
struct StartParams {
  std::string path;
  std::string arg;
  bool operator==(const StartParams&) const = default;
};

struct StartParamsError {
  std::string message;  // ends with " at line L column C"
};

// Strict reader: an object with the string fields `path` and `arg` (other keys ignored, the two
// named keys at most once) or an array of exactly two strings, surrounded only by JSON white
// space. Errors name the fault and the position where reading stopped.
std::variant<StartParams, StartParamsError> parse_start_params(std::string_view text);

}  // namespace brisolan
