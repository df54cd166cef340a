#pragma once

#include <string>

#include "platform/service_installer_common.h"

namespace velmora::platform {

struct LinuxServiceInstallerOptions {
  std::string pkexec = "pkexec";
  std::string systemctl = "systemctl";
  std::string unitDir = "/etc/systemd/system";
  int queryWaitMs = 30000;     // systemctl show
  int installWaitMs = 300000;  // the elevated step, including the password prompt
};

// The helper service as a systemd unit: status from "systemctl show", installation through
// pkexec running a small shell step that writes the unit and enables and (re)starts it.
class LinuxServiceInstaller final : public ServiceInstaller {
 public:
  explicit LinuxServiceInstaller(LinuxServiceInstallerOptions options = {}) : m_options(std::move(options)) {}

  ServiceQuery query() override;
  ElevatedRun install(bool present, const std::string& helperPath) override;
  ElevatedRun runas(const std::string& program, const std::string& parameters) override;

  static std::string unitName() { return std::string(kHelperServiceName) + ".service"; }

 private:
  LinuxServiceInstallerOptions m_options;
};

}  // namespace velmora::platform
