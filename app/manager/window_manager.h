#pragma once

// Turns what happens to the main window into application actions: a move or resize is
// stored in the configuration, minimising schedules a save and pauses drawing, restoring
// or focusing resumes it, the close control goes to the controller's back-or-exit, and the
// session's end runs the full exit. It also applies the launch-at-login setting 600 ms
// after it last changed.

#include "manager/window_ext_manager.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Debouncer;
class Store;
class QWidget;

namespace velmora {

namespace controller {
class AppController;
}
class Render;

class WindowManager : public QObject, public WindowExtListener {
  Q_OBJECT
 public:
  struct Deps {
    Store& store;
    controller::AppController& controller;
    Render& render;
    // Launch at login switched to the given value (AutoLaunch::updateStatus).
    std::function<void(bool)> updateAutoLaunch;
    Debouncer* debouncer = nullptr;   // nullptr: the process-wide one
    WindowExtManager* ext = nullptr;  // nullptr: the process-wide one
  };

  // Watches `window` (a top-level widget); `closeRequested` of the main window is wired by
  // the caller to onWindowClose().
  WindowManager(QWidget* window, Deps deps, QObject* parent = nullptr);
  ~WindowManager() override;

  void onWindowMoved();
  void onWindowResized();
  void onWindowMinimize();
  void onWindowRestore();
  void onWindowFocus();
  void onWindowClose();

  // WindowExtListener
  void onShouldTerminate() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Debouncer& debouncer() const;
  WindowExtManager& ext() const;
  // A maximised, minimised or full-screen window is not where the user put it.
  bool isNormal() const;

  QPointer<QWidget> window_;
  Deps deps_;
  bool autoLaunch_ = false;
};

}  // namespace velmora
