// Stand-in engine for the helper's tests. It records its arguments (and how many engines it
// found still alive when it started) in $FAKE_ENGINE_DIR/<pid>.args, writes $FAKE_ENGINE_STDERR
// (with \n, \r, \\ and \xHH escapes) to standard error, then exits when $FAKE_ENGINE_EXIT is
// set or waits to be killed (at most two minutes, so a failed test leaves nothing behind).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "process_alive.h"

namespace fs = std::filesystem;

namespace {

long own_pid() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 1; i < n; ++i) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(len > 0 ? len - 1 : 0, '\0');
    if (len > 1) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, s.data(), len, nullptr, nullptr);
    out.push_back(s);
  }
  LocalFree(wargv);
#else
  for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
#endif
  return out;
}

std::string unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 >= in.size()) {
      out += in[i];
      continue;
    }
    const char e = in[++i];
    if (e == 'n')
      out += '\n';
    else if (e == 'r')
      out += '\r';
    else if (e == 'x' && i + 2 < in.size()) {
      out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else
      out += e;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("FAKE_ENGINE_DIR");
  const long pid = own_pid();
  if (dir && *dir) {
    int othersAlive = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().extension() != ".args") continue;
      const long other = std::atol(entry.path().stem().string().c_str());
      if (other != pid && process_alive(other)) ++othersAlive;
    }
    const fs::path file = fs::path(dir) / (std::to_string(pid) + ".args");
    {
      std::ofstream out(fs::path(file).replace_extension(".tmp"), std::ios::binary);
      out << "others_alive=" << othersAlive << "\n";
      for (const auto& a : arguments(argc, argv)) out << "arg=" << a << "\n";
    }
    fs::rename(fs::path(file).replace_extension(".tmp"), file, ec);
  }
#ifdef _WIN32
  _setmode(_fileno(stderr), _O_BINARY);  // the script's bytes exactly, no "\r" added
#endif
  if (const char* script = std::getenv("FAKE_ENGINE_STDERR")) {
    const std::string bytes = unescape(script);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
  }
  if (std::getenv("FAKE_ENGINE_EXIT")) return 0;
  for (int i = 0; i < 120; ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
  return 0;
}
