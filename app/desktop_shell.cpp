/*
 * Runs the desktop side of one instance: claimInstance takes a lock file in the data folder before
 * any window exists, and a later start hands its links to the holder over a channel whose name is
 * derived from that same lock path. DesktopShell owns the main window and the Window built on it,
 * and opens that channel with listenForLinks. provide fills the controller's DesktopServices with
 * callbacks that point at the Window. makeWindowManager joins the window's close request to a new
 * WindowManager. The shell must outlive the callbacks it hands out, since they hold a raw Window
 * pointer.
 */
#include "desktop_shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "base/error_hook.h"
#include "base/guarded.h"
#include "base/print.h"
#include "common/path.h"
#include "common/render.h"
#include "controller/app_controller.h"
#include "manager/auto_launch.h"
#include "manager/link_channel.h"
#include "manager/link_manager.h"
#include "manager/main_window.h"
#include "manager/window.h"
#include "manager/window_ext_manager.h"
#include "manager/window_manager.h"
#include "platform/instance_lock.h"
#include "platform/url_scheme.h"
#include "providers/store.h"

namespace velmora::app {

std::optional<int> claimInstance(const QStringList& arguments) {
  const QString lockPath = AppPath::instance().lockFilePath();
  // The data folder of a first run does not exist yet.
  QDir().mkpath(QFileInfo(lockPath).absolutePath());
  const platform::InstanceLock lock =
      platform::acquireInstanceLock(QFile::encodeName(lockPath).toStdString());
  switch (lock.state) {
    case platform::InstanceLockState::acquired:
      return std::nullopt;
    case platform::InstanceLockState::heldByOther:
      // The running instance takes over this start's links; this one ends quietly.
      forwardLinks(linkChannelName(lockPath), appLinksOf(arguments));
      return 0;
    case platform::InstanceLockState::failed:
      break;
  }
  // Reached for the failed state; the lock's own error text is printed and the start ends with
  // code 1.
  std::fprintf(stderr, "Velmora: cannot take the single-instance lock: %s\n", lock.error.c_str());
  return 1;
}

DesktopShell::DesktopShell(QWidget* content, QObject* parent) : QObject(parent) {
  mainWindow_ = new MainWindow();
  // Closing must not free the window: the destructor deletes it, and window_ still refers to it.
  mainWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
  mainWindow_->setContent(content);
  window_ = std::make_unique<Window>(mainWindow_, render());
}

DesktopShell::~DesktopShell() {
  // The Window is built on mainWindow_, so it is destroyed first.
  window_.reset();
  delete mainWindow_;
}

void DesktopShell::registerUrlSchemes() {
  const std::string executable = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  // Each scheme is registered on its own; a failure is logged as a warning and the next scheme is
  // still tried.
  for (const char* scheme : {"clash", "clashmeta"}) {
    const std::string error = platform::registerUrlScheme(scheme, executable);
    if (!error.empty())
      commonPrint().log(QStringLiteral("url scheme ") + QLatin1String(scheme) + QStringLiteral(": ") +
                            QString::fromStdString(error),
                        LogLevel::warning);
  }
}

void DesktopShell::listenForLinks(const QStringList& arguments) {
  // Parented to the shell, so Qt frees the server with it; links from later starts go straight to
  // LinkManager.
  links_ = new LinkChannelServer(this);
  connect(links_, &LinkChannelServer::linkReceived, this,
          [](const QString& link) { LinkManager::instance().deliver(link); });
  // A failed listen is only logged; this start's own links below are still delivered.
  const QString error = links_->listen(linkChannelName(AppPath::instance().lockFilePath()));
  if (!error.isEmpty()) commonPrint().log(QStringLiteral("link channel: ") + error, LogLevel::warning);
  // mid(1) drops index 0, the program path, before links are picked out.
  for (const QString& link : appLinksOf(arguments.mid(1))) LinkManager::instance().deliver(link);
}

void DesktopShell::provide(controller::DesktopServices& desktop) {
  // Each callback captures this raw pointer, so the shell must outlive the services that hold
  // them.
  Window* window = window_.get();
  desktop.showWindow = [window] { window->show(); };
  desktop.hideWindow = [window] { window->hide(); };
  desktop.isWindowVisible = [window]() -> QCoro::Task<std::optional<bool>> { co_return window->isVisible(); };
  // Exiting is done by closing the window, not by ending the process here.
  desktop.exitProcess = [window] { window->close(); };
  desktop.updateAutoLaunch = [](bool want) { AutoLaunch::instance().updateStatus(want); };
  desktop.listenAppLinks = [](std::function<void(const QString&)> onInstall) {
    LinkManager::instance().initAppLinksListen(std::move(onInstall));
  };
  desktop.installErrorHook = [](ErrorHook hook) { ::installErrorHook(std::move(hook)); };
}

std::unique_ptr<QObject> DesktopShell::makeWindowManager(Store& store,
                                                         controller::AppController& controller) {
  WindowManager::Deps deps{store, controller, render(),
                           [](bool want) { AutoLaunch::instance().updateStatus(want); }};
  // The manager has no parent; the caller owns it through the returned pointer, and Qt drops the
  // connection when it is destroyed.
  auto manager = std::make_unique<WindowManager>(mainWindow_, std::move(deps));
  connect(mainWindow_, &MainWindow::closeRequested, manager.get(), &WindowManager::onWindowClose);
  WindowExtManager::instance().watchSystem();
  return manager;
}

}  // namespace velmora::app
