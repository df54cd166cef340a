#pragma once

// Follows the application's lifecycle and the desktop's brightness, and turns a few derived
// values into debounced work: the configuration is saved 3 s after its last change, the
// proxy groups are reloaded 600 ms after the proxies page or its sorting changed, and the
// public address is checked when asked for while the dashboard shows it. Pointer movement
// over the window resumes drawing.

#include <QObject>
#include <QPointer>

#include <functional>

class GlobalState;

namespace velmora::theme {
class Theme;
}

namespace velmora::controller {
class AppController;
class DetectionState;
}  // namespace velmora::controller

namespace velmora::manager {

struct AppStateHooks {
  std::function<void()> resumeRender;                         // none: the process-wide drawing pause resumes
  std::function<void(std::function<void()>)> afterNextFrame;  // none: at once
};

class AppStateManager : public QObject {
  Q_OBJECT
 public:
  // Not owned. `theme` may be nullptr (no brightness changes are reported).
  AppStateManager(GlobalState& global, controller::AppController& controller,
                  controller::DetectionState& detection, theme::Theme* theme, AppStateHooks hooks = {},
                  QObject* parent = nullptr);

  // Pointer movement over `window` resumes drawing.
  void watchWindow(QWidget* window);

  // The lifecycle state's name as logged ("AppLifecycleState.resumed").
  static QString lifecycleName(Qt::ApplicationState state);
  void onLifecycle(Qt::ApplicationState state);
  void resumeRender();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GlobalState& global_;
  controller::AppController& controller_;
  controller::DetectionState& detection_;
  AppStateHooks hooks_;
  QPointer<QWidget> window_;
};

}  // namespace velmora::manager
