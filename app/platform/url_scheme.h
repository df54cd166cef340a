#pragma once

// Makes the running program the current user's handler of a URL scheme. Renewed at every
// start, so the registration follows the program when it is moved. Qt-free so the Windows
// implementation compiles with the mingw cross compiler.

#include <string>

namespace velmora::platform {

// Windows: HKCU\Software\Classes\<scheme> with an empty "URL Protocol" value and the command
// "<executable>" "%1" under shell\open\command. Linux: the program's handler desktop entry in
// $XDG_DATA_HOME/applications lists the scheme, and $XDG_CONFIG_HOME/mimeapps.list names that
// entry as the scheme's default; files whose content would not change are not rewritten.
// Gives an error text, empty on success.
std::string registerUrlScheme(const std::string& scheme, const std::string& executablePath);

}  // namespace velmora::platform
