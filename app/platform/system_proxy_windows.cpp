// The system proxy on Windows: the current user's WinINet connection settings, after which
// running programs are told to read them again.

#include "platform/system_proxy.h"

#include <windows.h>
#include <wininet.h>

#include <string>

#include "platform/windows_text.h"

namespace velmora::platform {

using win::widen;

namespace {

// Writes the options for the LAN settings, then tells WinINet that settings changed and to
// refresh. Only the write decides success; the results of those two notices are ignored.
bool setOptions(INTERNET_PER_CONN_OPTIONW* options, DWORD count) {
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof(list);
  list.pszConnection = nullptr;  // the LAN settings
  list.dwOptionCount = count;
  list.pOptions = options;
  if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof(list))) return false;
  InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  return true;
}

class WinInetProxySetting final : public SystemProxySetting {
 public:
  bool apply(int port, const std::vector<std::string>& bypass) override {
    std::wstring server = L"127.0.0.1:" + std::to_wstring(port);
    std::wstring exceptions;
    for (const std::string& entry : bypass) {
      if (!exceptions.empty()) exceptions += L';';
      exceptions += widen(entry);
    }
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    // localPort tests only the PROXY bit of these flags.
    options[0].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    // The options point into the buffers of server and exceptions, so both must live until
    // setOptions returns.
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = exceptions.data();
    return setOptions(options, 3);
  }

  bool clear() override {
    INTERNET_PER_CONN_OPTIONW options[1]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    // Only the flags are written; the stored server and bypass strings remain.
    options[0].Value.dwValue = PROXY_TYPE_DIRECT;
    return setOptions(options, 1);
  }

  std::optional<int> localPort() override {
    INTERNET_PER_CONN_OPTIONW options[2]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof(list);
    list.pszConnection = nullptr;
    list.dwOptionCount = 2;
    list.pOptions = options;
    DWORD size = sizeof(list);
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
      return std::nullopt;
    // The server string returned by the query is copied, then freed with GlobalFree before any
    // return.
    std::wstring server = options[1].Value.pszValue ? options[1].Value.pszValue : L"";
    if (options[1].Value.pszValue) GlobalFree(options[1].Value.pszValue);
    if (!(options[0].Value.dwValue & PROXY_TYPE_PROXY)) return std::nullopt;
    const std::wstring prefix = L"127.0.0.1:";
    if (server.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    int port = 0;
    for (std::size_t i = prefix.size(); i < server.size(); ++i) {
      if (server[i] < L'0' || server[i] > L'9' || port > 65535) return std::nullopt;
      port = port * 10 + int(server[i] - L'0');
    }
    if (port <= 0 || port > 65535) return std::nullopt;
    return port;
  }
};

}  // namespace

std::unique_ptr<SystemProxySetting> makeSystemProxySetting() {
  return std::make_unique<WinInetProxySetting>();
}

}  // namespace velmora::platform
