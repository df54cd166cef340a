/*
 * Starts and stops the one engine process the service runs, and refuses any request whose path is
 * not the configured engine path, whose argument is not a port, or whose file does not hash to the
 * expected digest. start_core runs those checks in that order. Then, holding slotMutex_, it ends
 * any running engine, spawns the new one from the same opened file, stores it in slot_ and
 * detaches a thread that copies its error output into the log buffer. stop_core and running_pid
 * take the same mutex, so each sees slot_ either before or after a whole start.
 */
#include "engine_control.h"

#include <system_error>
#include <thread>

#include "command_line.h"
#include "sha256.h"

namespace brisolan {

EngineControl::EngineControl(std::string expectedDigest, std::filesystem::path enginePath,
                             std::shared_ptr<LogBuffer> logs)
    : expectedDigest_(std::move(expectedDigest)),
      enginePath_(std::move(enginePath)),
      logs_(std::move(logs)) {}

// The engine outlives the service object on purpose: a stopping service leaves it running.
EngineControl::~EngineControl() = default;

std::string EngineControl::mismatch_message(const std::string& digest) const {
  return "The SHA256 hash of the program requesting execution is: " + digest +
         ". The helper program only allows execution of applications with the SHA256 hash: " +
         expectedDigest_ + ".";
}

std::string EngineControl::path_refusal(const std::string& path) const {
  return "The helper program only allows execution of the engine beside it: " + platform::utf8(enginePath_) +
         ". Requested: " + path + ".";
}

std::string EngineControl::argument_refusal(const std::string& arg) {
  return "The helper program only passes a port number (1-65535) to the engine. Requested: " + arg + ".";
}

bool is_port_argument(const std::string& arg) {
  // Length at most 5 with no leading zero keeps the value small: "99999" is the largest text, so a
  // long cannot overflow, and "0" alone is refused, so the range starts at 1.
  if (arg.empty() || arg.size() > 5 || arg[0] == '0') return false;
  long value = 0;
  for (char c : arg) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= 65535;
}

long EngineControl::running_pid() {
  std::lock_guard lock(slotMutex_);
  return slot_ ? slot_->pid() : 0;
}

std::string EngineControl::start_core(const std::string& path, const std::string& arg) {
  // The NUL check comes first, so a path with an embedded NUL is refused before it reaches the
  // platform path comparison.
  if (path.find('\0') != std::string::npos || path.empty() || !platform::same_path(path, enginePath_))
    return path_refusal(path);
  if (!is_port_argument(arg)) return argument_refusal(arg);

  // Hashed and started from the same opened file, which stays open until the start is done.
  const auto file = platform::open_engine_file(path);
  // A file that cannot be opened gives an empty digest, which fails the 64-character check and is
  // reported with the mismatch message.
  const std::string digest = file ? sha256_of(*file) : std::string();
  if (digest.size() != 64 || digest != expectedDigest_) return mismatch_message(digest);

  std::lock_guard lock(slotMutex_);
  // The old engine is ended before the new one is launched, and the lock stays held until the new
  // one is stored.
  stop_locked();

  const auto commandLine = build_command_line(path, arg);
  std::string error;
  platform::SpawnResult spawned;
  if (!commandLine) {
    error = kNulByteError;
  } else {
    spawned = platform::spawn_engine(*file, path, *commandLine, arg);
    error = spawned.error;
  }
  // A NUL byte in the argument leaves spawned without a process, so it takes this path with
  // kNulByteError; every start error is logged and returned.
  if (!spawned.process) {
    logs_->push_log(error);
    return error;
  }
  slot_ = std::move(spawned.process);
  try {
    // The thread owns the error-output source and shares the log buffer, so it can outlive both
    // this call and this object.
    std::thread([source = std::move(spawned.errorOutput), logs = logs_]() mutable {
      if (source) read_core_stderr(*source, *logs);
    }).detach();
  } catch (const std::system_error& e) {
    // If the reader thread cannot be created, the system error text and code are handed to
    // platform::fail_fast.
    platform::fail_fast(std::string("failed to spawn the error-output reader thread: ") + e.what() +
                        " (os error " + std::to_string(e.code().value()) + ")");
  }
  return {};
}

void EngineControl::stop_locked() {
  if (!slot_) return;
  auto process = std::move(slot_);
  process->terminate_and_wait();
}

std::string EngineControl::stop_core() {
  std::lock_guard lock(slotMutex_);
  stop_locked();
  return {};
}

}  // namespace brisolan
