#pragma once

#include "platform/service_installer_common.h"

namespace velmora::platform {

// The service manager through "sc" and an elevated "cmd.exe" (ShellExecuteEx, verb "runas").
class WindowsServiceInstaller final : public ServiceInstaller {
 public:
  // `installWaitMs`: how long install() waits for the elevated shell to finish.
  explicit WindowsServiceInstaller(unsigned long installWaitMs = 120000) : m_installWaitMs(installWaitMs) {}

  ServiceQuery query() override;
  ElevatedRun install(bool present, const std::string& helperPath) override;
  ElevatedRun runas(const std::string& program, const std::string& parameters) override;

 private:
  ElevatedRun runElevated(const std::string& program, const std::string& parameters, unsigned long waitMs);
  unsigned long m_installWaitMs;
};

}  // namespace velmora::platform
