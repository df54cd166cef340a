#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <chrono>
#include <memory>

#include "enum/enum.h"
#include "net/request.h"
#include "platform/service_installer_common.h"

namespace velmora::net {

// The helper service as the operating system sees it: whether it is installed and usable, and
// its installation through the platform's elevated installer.
class HelperSystem {
 public:
  struct Options {
    QString helperPath;  // empty: the helper beside the executable
    // After the elevated step the service may need a moment before it answers: poll.
    int pollAttempts = 20;
    std::chrono::milliseconds pollPause{500};
  };

  HelperSystem(Request& request, std::shared_ptr<platform::ServiceInstaller> installer, Options options);
  HelperSystem(Request& request, std::shared_ptr<platform::ServiceInstaller> installer);

  // The process-wide instance over Request::instance() and this system's installer.
  static HelperSystem& instance();

  // none / presence / running (running also needs the expected digest on "/ping"). Raises
  // std::runtime_error when the service manager cannot be asked.
  QCoro::Task<WindowsHelperServiceStatus> checkService();
  // Installs (or re-installs) and starts the service; true once it runs and answers.
  QCoro::Task<bool> registerService();
  // Starts a program elevated; does not wait for it.
  QCoro::Task<bool> runas(QString program, QString parameters);

  // The helper service runs and answers with the expected digest (not the user's rights).
  QCoro::Task<bool> checkIsAdmin();
  QCoro::Task<AuthorizeCode> authorizeCore();

  // The operating system's major version number.
  static int version();

 private:
  QString helperPath() const;

  Request& m_request;
  std::shared_ptr<platform::ServiceInstaller> m_installer;
  Options m_options;
};

}  // namespace velmora::net
