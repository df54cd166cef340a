#pragma once

// The few operating-system services the helper needs, one implementation per system
// (service/posix, service/windows).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "log_buffer.h"

namespace brisolan::platform {

// An opened engine file. The engine is hashed and started from this one handle; on Windows it
// denies writers and deleters while open, so the file cannot change between hash and start.
class OpenedFile {
 public:
  virtual ~OpenedFile() = default;
  // Bytes read, 0 at the end, negative on failure.
  virtual long read(char* buffer, std::size_t size) = 0;
};

// Opens `path` for reading; nullptr when it cannot be opened.
std::unique_ptr<OpenedFile> open_engine_file(const std::string& path);

// A started engine: owns its process handle(s).
class EngineProcess {
 public:
  virtual ~EngineProcess() = default;
  // Ends the process (a process that has already ended counts as ended) and waits for it.
  virtual void terminate_and_wait() = 0;
  virtual long pid() const = 0;
};

struct SpawnResult {
  std::unique_ptr<EngineProcess> process;   // null on failure
  std::unique_ptr<ByteSource> errorOutput;  // read end of the engine's standard error
  std::string error;                        // "<system message> (os error N)" on failure
};

// Starts the opened engine file with one argument. Standard input and output are the
// service's own, standard error is a new pipe; no other handle is passed on.
SpawnResult spawn_engine(OpenedFile& file, const std::string& path, const std::string& commandLine,
                         const std::string& arg);

// The folder of the running executable.
std::filesystem::path executable_dir();

// File name of the engine beside the service ("Tessaric", with ".exe" on Windows).
std::string engine_file_name();

// True when `path` (UTF-8), made absolute with links resolved where they exist, names `file`.
bool same_path(const std::string& path, const std::filesystem::path& file);

// A path as UTF-8 text.
inline std::string utf8(const std::filesystem::path& p) {
  const auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// "<system message> (os error N)" for a system error code (errno, or GetLastError/WSA codes).
std::string os_error_text(int code);

// Writes `diagnostic` to standard error and ends the process at once with a non-zero code.
[[noreturn]] void fail_fast(const std::string& diagnostic);

}  // namespace brisolan::platform
