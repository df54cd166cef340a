#pragma once

// Launch at login for the current user. Qt-free so the Windows implementation compiles with
// the mingw cross compiler.

#include <string>

namespace velmora::platform {

// True only when an entry under `name` starts exactly `command` (an executable path without
// arguments) and the user has not switched it off in the desktop's start-up settings.
// Windows: the Run key of the current user (the quoted path, or an older unquoted one) and
// its StartupApproved entry. Linux: $XDG_CONFIG_HOME/autostart/<name>.desktop.
bool isAutostartEnabled(const std::string& name, const std::string& command);
// Registers `command` under `name` (allowed to run); true when done. An entry that already
// says the same is not rewritten.
bool enableAutostart(const std::string& name, const std::string& command);
// Removes the entry; true when done (also when there was none).
bool disableAutostart(const std::string& name);

}  // namespace velmora::platform
