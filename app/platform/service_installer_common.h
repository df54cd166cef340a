#pragma once

// Installing and querying the privileged helper service through the operating system's
// service manager. Free of Qt so that the Windows side compiles with the cross compiler.

#include <memory>
#include <optional>
#include <string>

namespace velmora::platform {

inline constexpr const char* kHelperServiceName = "Brisolan";

// What the service manager says about the helper service.
struct ServiceQuery {
  bool installed = false;
  bool running = false;  // the manager reports it as running (Windows: "RUNNING")
  std::string error;     // non-empty when the query program itself could not run
};

// The outcome of an elevated run: `ok` when the elevated program was started (and, for an
// installation, finished within the wait); `logLine` is logged by the caller at warning level.
struct ElevatedRun {
  bool ok = false;
  long long resultCode = 0;
  std::string logLine;
};

class ServiceInstaller {
 public:
  virtual ~ServiceInstaller() = default;
  // Blocking; run it off the user-interface thread.
  virtual ServiceQuery query() = 0;
  // Creates (or, when `present`, replaces) the helper service for the executable at
  // `helperPath` and starts it. Waits a bounded time for the elevated step.
  virtual ElevatedRun install(bool present, const std::string& helperPath) = 0;
  // Starts `program` with `parameters` elevated; does not wait for it.
  virtual ElevatedRun runas(const std::string& program, const std::string& parameters) = 0;
};

// The installer of this operating system.
std::unique_ptr<ServiceInstaller> makeServiceInstaller();

// A path that cmd.exe passes on unchanged inside double quotes: no '"', '%' (expanded even
// inside quotes), '^', '!' or control characters, and not empty.
bool isSafeWindowsServicePath(const std::string& path);

// The parameter text of the elevated "cmd.exe" that (re)creates and starts the service;
// nullopt when the path cannot be quoted safely.
std::optional<std::string> buildRegisterServiceParameters(bool present, const std::string& helperPath);

// The systemd unit that runs the helper; nullopt for a path that is not absolute or that the
// unit syntax cannot carry safely ('"', '\\', control characters).
std::optional<std::string> buildSystemdUnit(const std::string& helperPath);

// "<prefix> runas: <program> <parameters> resultCode:<code>".
std::string runasLogLine(const std::string& prefix, const std::string& program, const std::string& parameters,
                         long long code);

}  // namespace velmora::platform
