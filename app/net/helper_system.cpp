/*
 * Checks whether the helper service is installed, running and answering, and installs it through a
 * shared platform installer when it is not. Each blocking installer call runs on a worker thread
 * through QtConcurrent and is awaited as a future, so the calling thread keeps running.
 * checkService is the base step: checkIsAdmin and registerService build on it, and authorizeCore
 * combines those two. After the elevated install, registerService polls checkService, with the
 * count and pause taken from Options, until the service answers or the attempts run out.
 */
#include "net/helper_system.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QOperatingSystemVersion>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

#include "base/print.h"
#include "common/path.h"

namespace velmora::net {

HelperSystem::HelperSystem(Request& request, std::shared_ptr<platform::ServiceInstaller> installer,
                           Options options)
    : m_request(request), m_installer(std::move(installer)), m_options(std::move(options)) {}

HelperSystem::HelperSystem(Request& request, std::shared_ptr<platform::ServiceInstaller> installer)
    : HelperSystem(request, std::move(installer), Options{}) {}

HelperSystem& HelperSystem::instance() {
  // Created on the first call and never deleted, so the returned reference stays usable until the
  // process ends.
  static HelperSystem* system = new HelperSystem(
      Request::instance(), std::shared_ptr<platform::ServiceInstaller>(platform::makeServiceInstaller()));
  return *system;
}

QString HelperSystem::helperPath() const {
  // An empty helperPath in Options falls back to the application's own helper path.
  return m_options.helperPath.isEmpty() ? AppPath::instance().helperPath() : m_options.helperPath;
}

QCoro::Task<WindowsHelperServiceStatus> HelperSystem::checkService() {
  // The shared pointer is copied into the worker lambda, so the installer stays owned while the
  // query runs on another thread.
  auto installer = m_installer;
  // The service manager's programs block: ask off the user-interface thread.
  // (The future is made in a statement of its own: a lambda capturing by copy in a statement
  // with co_await is one of the shapes GCC 12 miscompiles, see README's co_await rule.)
  QFuture<platform::ServiceQuery> pending = QtConcurrent::run([installer] { return installer->query(); });
  const platform::ServiceQuery query = co_await pending;
  // An error string outranks the installed and running flags; the exception leaves through every
  // task that awaits this one, including registerService and authorizeCore.
  if (!query.error.empty()) throw std::runtime_error(query.error);
  if (!query.installed) co_return WindowsHelperServiceStatus::none;
  // Installed but stopped, or running but not answering the ping below, both count as presence,
  // which later tells the installer to re-install over the existing service.
  if (!query.running) co_return WindowsHelperServiceStatus::presence;
  QCoro::Task<bool> ping = m_request.pingHelper();
  const bool answers = co_await std::move(ping);
  co_return answers ? WindowsHelperServiceStatus::running : WindowsHelperServiceStatus::presence;
}

QCoro::Task<bool> HelperSystem::registerService() {
  QCoro::Task<WindowsHelperServiceStatus> first = checkService();
  const WindowsHelperServiceStatus status = co_await std::move(first);
  // A service that already answers needs no elevated step.
  if (status == WindowsHelperServiceStatus::running) co_return true;
  auto installer = m_installer;
  const bool present = status == WindowsHelperServiceStatus::presence;
  // The path is converted before the lambda, so the worker thread only sees its own copies of
  // plain values.
  const std::string path = helperPath().toStdString();
  QFuture<platform::ElevatedRun> pending =
      QtConcurrent::run([installer, present, path] { return installer->install(present, path); });
  const platform::ElevatedRun run = co_await pending;
  // The installer's log line is written whatever the outcome.
  commonPrint().log(QString::fromStdString(run.logLine), LogLevel::warning);
  if (!run.ok) co_return false;
  // A fresh service can take a moment before it answers: poll a bounded number of times.
  for (int attempt = 0; attempt < std::max(1, m_options.pollAttempts); ++attempt) {
    // Only later attempts wait, on a local single-shot timer that is awaited.
    if (attempt > 0) {
      QTimer pause;
      pause.setSingleShot(true);
      pause.start(m_options.pollPause);
      co_await pause;
    }
    QCoro::Task<WindowsHelperServiceStatus> check = checkService();
    const WindowsHelperServiceStatus now = co_await std::move(check);
    if (now == WindowsHelperServiceStatus::running) co_return true;
  }
  co_return false;
}

QCoro::Task<bool> HelperSystem::runas(QString program, QString parameters) {
  auto installer = m_installer;
  const std::string p = program.toStdString();
  const std::string a = parameters.toStdString();
  QFuture<platform::ElevatedRun> pending =
      QtConcurrent::run([installer, p, a] { return installer->runas(p, a); });
  const platform::ElevatedRun run = co_await pending;
  commonPrint().log(QString::fromStdString(run.logLine), LogLevel::warning);
  // The result is the installer's ok flag; the log line is written either way.
  co_return run.ok;
}

QCoro::Task<bool> HelperSystem::checkIsAdmin() {
  QCoro::Task<WindowsHelperServiceStatus> check = checkService();
  const WindowsHelperServiceStatus status = co_await std::move(check);
  co_return status == WindowsHelperServiceStatus::running;
}

QCoro::Task<AuthorizeCode> HelperSystem::authorizeCore() {
  QCoro::Task<bool> adminCheck = checkIsAdmin();
  const bool admin = co_await std::move(adminCheck);
  // Results: none when the service already answers, success after an install that ends with it
  // answering, error otherwise.
  if (admin) co_return AuthorizeCode::none;
  QCoro::Task<bool> install = registerService();
  const bool registered = co_await std::move(install);
  co_return registered ? AuthorizeCode::success : AuthorizeCode::error;
}

int HelperSystem::version() {
  // Only the major number is returned; minor and micro parts are dropped.
  return QOperatingSystemVersion::current().majorVersion();
}

}  // namespace velmora::net
