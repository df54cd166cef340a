#pragma once

#include <optional>
#include <string>

namespace brisolan {

// Quotes one argument so that the Windows command-line splitter (CommandLineToArgvW and the
// C runtime) hands it back unchanged.
std::string quote_argument(const std::string& arg);

// The command line the engine is created with: the path in double quotes, a blank, the
// quoted argument. std::nullopt when `arg` holds a NUL byte, which no command line can carry.
std::optional<std::string> build_command_line(const std::string& path, const std::string& arg);

inline constexpr const char* kNulByteError = "nul byte found in provided data";

}  // namespace brisolan
