#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "log_buffer.h"
#include "platform.h"

namespace brisolan {

// Starts and stops the one engine the service runs. Only the engine file beside the service
// whose SHA-256 equals the build-time digest is started.
// A decimal TCP port, 1 to 65535, without sign or leading zeros: the only argument the engine
// is ever given (the port of the application's loopback server).
bool is_port_argument(const std::string& arg);

class EngineControl {
 public:
  EngineControl(std::string expectedDigest, std::filesystem::path enginePath,
                std::shared_ptr<LogBuffer> logs);
  ~EngineControl();

  // "" when the engine was started; otherwise the refusal or the start error.
  std::string start_core(const std::string& path, const std::string& arg);
  // Ends the running engine, if any, and waits for it. Always "".
  std::string stop_core();

  const std::string& expected_digest() const { return expectedDigest_; }
  const std::filesystem::path& engine_path() const { return enginePath_; }
  LogBuffer& logs() { return *logs_; }
  // Process id of the engine in the slot, or 0.
  long running_pid();

  std::string mismatch_message(const std::string& digest) const;
  std::string path_refusal(const std::string& path) const;
  static std::string argument_refusal(const std::string& arg);

 private:
  void stop_locked();

  const std::string expectedDigest_;
  const std::filesystem::path enginePath_;
  std::shared_ptr<LogBuffer> logs_;
  // Held across stop, launch and store, so two racing starts cannot orphan an engine.
  std::mutex slotMutex_;
  std::unique_ptr<platform::EngineProcess> slot_;
};

}  // namespace brisolan
