#pragma once

#include <QStringList>

#include <memory>

namespace velmora::manager {
class Tray;
}

namespace velmora::app {

class Application;
class DesktopShell;

// The desktop run inside a running QApplication, after the single-instance claim: the theme,
// the window, the tray and the application are made and wired here, and start-up begins on
// the next turn of the event loop. Everything it made ends with it, while the QApplication
// still exists.
class DesktopProgram {
 public:
  // `arguments` is the command line (its links are queued for the controller).
  explicit DesktopProgram(const QStringList& arguments);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  DesktopShell& shell() const;
  // Made by start-up; nullptr before.
  Application* application() const;
  manager::Tray* tray() const;

  struct Parts;

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace velmora::app

// The desktop application: the window, the engine link and everything between them.
int runDesktop(int argc, char** argv);
// The stored configuration applied to the engine with no user interface.
int runHeadlessProgram(int argc, char** argv);
