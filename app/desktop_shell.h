#pragma once

// The desktop side of the running instance: the single-instance claim made before any
// window, the main window with its content, the window operations the controller drives,
// the window events, deep links from the command line and from later starts, the URL-scheme
// registration and the end of the session.

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

#include "controller/desktop.h"

class Store;

namespace velmora {
class LinkChannelServer;
class MainWindow;
class Window;
class WindowManager;
namespace controller {
class AppController;
}
}  // namespace velmora

namespace velmora::app {

// Takes the single-instance lock of the data folder. Gives the exit code to end with at once:
// 0 for a second start (its links handed to the running instance, whose window comes to the
// front; nothing shown, written or registered here), 1 when the lock cannot be taken for another reason (said
// on the error output). None: this process is the instance and goes on.
std::optional<int> claimInstance(const QStringList& arguments);

class DesktopShell : public QObject {
 public:
  // `content` is shown below the title bar; the window takes it over.
  explicit DesktopShell(QWidget* content, QObject* parent = nullptr);
  ~DesktopShell() override;

  MainWindow* mainWindow() const { return mainWindow_; }
  Window& window() const { return *window_; }

  // Makes this executable the handler of "clash" and "clashmeta"; failures are logged.
  static void registerUrlSchemes();
  // Listens for later starts (their links go to the controller, and each shows the window),
  // and queues the links of `arguments` (the own command line) for the controller.
  void listenForLinks(const QStringList& arguments);
  // The window, deep-link and launch-at-login services of the controller.
  void provide(controller::DesktopServices& desktop);
  // With the controller there: the element of the wrapper chain that turns the window's
  // events, the close control and the session's end into actions.
  std::unique_ptr<QObject> makeWindowManager(Store& store, controller::AppController& controller);

 private:
  MainWindow* mainWindow_ = nullptr;
  std::unique_ptr<Window> window_;
  LinkChannelServer* links_ = nullptr;
};

}  // namespace velmora::app
