/*
 * Builds the text handed to the operating system when the helper service is installed: the cmd.exe
 * parameters on Windows, the systemd unit on Linux, and the log line of an elevated run. Each
 * builder checks the helper path first and returns nullopt when the path cannot be embedded
 * literally.
 */
#include "platform/service_installer_common.h"

#include <vector>

namespace velmora::platform {

// Bytes are read as unsigned, so values of 0x80 and above, as in UTF-8 paths, pass instead of
// counting as control characters.
bool isSafeWindowsServicePath(const std::string& path) {
  if (path.empty()) return false;
  for (const unsigned char c : path) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '%' || c == '^' || c == '!') return false;
  }
  return true;
}

std::optional<std::string> buildRegisterServiceParameters(bool present, const std::string& helperPath) {
  if (!isSafeWindowsServicePath(helperPath)) return std::nullopt;
  const std::string name = kHelperServiceName;
  std::vector<std::string> items{"/c"};
  // When the service is present, the command first kills its process and deletes it. '&' runs the
  // next command whatever the previous result, so a process that is not running does not stop the
  // rest.
  if (present) {
    for (const std::string& item : {std::string("taskkill"), std::string("/F"), std::string("/IM"),
                                    name + ".exe & sc", std::string("delete"), name, std::string("&")})
      items.push_back(item);
  }
  // The path sits in double quotes after "binPath= ". The '&&' starts the service only when
  // creating it succeeded.
  for (const std::string& item :
       {std::string("sc"), std::string("create"), name, "binPath= \"" + helperPath + "\"",
        std::string("start= auto"), std::string("&&"), std::string("sc"), std::string("start"), name})
    items.push_back(item);
  std::string text;
  for (const auto& item : items) {
    if (!text.empty()) text += ' ';
    text += item;
  }
  return text;
}

std::optional<std::string> buildSystemdUnit(const std::string& helperPath) {
  if (helperPath.empty() || helperPath.front() != '/') return std::nullopt;
  std::string quoted;
  for (const unsigned char c : helperPath) {
    // Backslash and '"' are refused rather than escaped, so the quoted ExecStart needs no escape
    // processing. For example, "/opt/a%b" becomes "/opt/a%%b".
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return std::nullopt;
    // '%' starts a unit specifier and '$' a variable: both are doubled to stay literal.
    if (c == '%' || c == '$') quoted += static_cast<char>(c);
    quoted += static_cast<char>(c);
  }
  return std::string(
             "[Unit]\n"
             "Description=Brisolan helper service\n"
             "After=network.target\n"
             "\n"
             "[Service]\n"
             "Type=simple\n"
             "ExecStart=\"") +
         quoted +
         "\"\n"
         "Restart=on-failure\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string runasLogLine(const std::string& prefix, const std::string& program, const std::string& parameters,
                         long long code) {
  return prefix + " runas: " + program + " " + parameters + " resultCode:" + std::to_string(code);
}

}  // namespace velmora::platform
