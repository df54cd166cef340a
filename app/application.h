#pragma once

// The root of the running application: it creates the application controller and the
// objects that connect the engine and the desktop to the state, keeps the profile
// auto-update timer (the next run starts one interval after the previous one ended),
// reacts to connectivity changes, and shuts everything down in order.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "builder/builder.h"
#include "controller/app_controller.h"
#include "controller/desktop.h"
#include "controller/engine_bridge.h"
#include "controller/timings.h"
#include "controller/update_loop.h"
#include "manager/app_state_manager.h"
#include "manager/connectivity_manager.h"
#include "providers/global_state.h"

class Preferences;
class Scheduler;

namespace velmora::core {
class CoreController;
class CoreEventManager;
}  // namespace velmora::core

namespace velmora::theme {
class Theme;
}

namespace velmora::controller {
class DetectionState;
class IpLookup;
}  // namespace velmora::controller

namespace velmora::manager {
class StatusManagerState;
class ThemeManager;
class AppStateManager;
}  // namespace velmora::manager

namespace velmora::app {

using manager::ConnectionKind;
using manager::currentConnectionKinds;

struct ApplicationOptions {
  std::chrono::milliseconds autoUpdateInterval{std::chrono::minutes(20)};
  controller::ControllerTimings timings;
  Scheduler* scheduler = nullptr;  // nullptr: the process-wide one
  Debouncer* debouncer = nullptr;  // nullptr: the process-wide one
  int osVersion = 0;
  // Whether the stored configuration could be read; when not, start-up only asks the
  // "cacheCorrupt" question and exits, and nothing is swept or saved.
  bool storeReadable = true;
  builder::BuildEnv env;
  Preferences* preferences = nullptr;        // nullptr: the process-wide store
  velmora::theme::Theme* theme = nullptr;    // nullptr: no theme service
  controller::IpLookup* ipLookup = nullptr;  // nullptr: the process-wide request client
  manager::AppStateHooks stateHooks;         // drawing resumes, work after the frame
  // Gets the rights TUN needs (the helper service); nullptr: none, TUN stays off.
  controller::AdminAuthorizer* authorizer = nullptr;
};

// Replacements for the controller's own work (tests); an unset hook runs the controller's.
struct ApplicationHooks {
  std::function<QCoro::Task<void>()> autoUpdateProfiles;  // the timer's run
  std::function<QCoro::Task<void>()> savePreferences;
  std::function<QCoro::Task<void>()> handleExit;  // the exit sequence (ends the process)
  std::function<void()> stopLinks;                // stops listening for deep links
};

class Application : public QObject {
  Q_OBJECT
 public:
  Application(GlobalState& global, core::CoreController& core, core::CoreEventManager& events,
              ApplicationOptions options, ApplicationHooks hooks, controller::DesktopServices desktop,
              QObject* parent = nullptr);
  ~Application() override;

  controller::AppController& controller() { return *controller_; }
  controller::UpdateLoop& loop() { return *loop_; }
  // The managers of the window's wrapper chain that are not views.
  manager::StatusManagerState& status() { return *status_; }
  manager::ThemeManager& themeManager() { return *themeManager_; }
  manager::AppStateManager& appStateManager() { return *appStateManager_; }
  controller::DetectionState& detection() { return *detection_; }
  const ApplicationHooks& hooks() const { return hooks_; }

  // Arms the auto-update timer and, after the first frame, runs the start-up.
  void start();
  // Arms the profile auto-update timer (part of start()).
  void armAutoUpdate();
  // The start-up proper: the controller's init and deep links; with an unreadable store
  // only the question and the exit.
  QCoro::Task<void> startUp();
  // Runs once the engine link first comes up (the sweep needs the engine).
  QCoro::Task<QString> sweep();

  // The desktop's connections changed.
  void onConnectivityChanged(const QList<ConnectionKind>& kinds);

  // Stops the deep links and the timer, shuts the engine link down, saves, then exits.
  QCoro::Task<void> dispose();

  bool autoUpdateArmed() const;
  int autoUpdateRuns() const { return autoUpdateRuns_; }

 signals:
  void startUpFinished();
  void sweepFinished(const QString& error);

 private:
  QCoro::Task<void> runAutoUpdate();
  void onStoreChanged(Slice slice);
  Scheduler& scheduler() const;

  GlobalState& global_;
  core::CoreController& core_;
  ApplicationOptions options_;
  ApplicationHooks hooks_;
  std::unique_ptr<controller::UpdateLoop> loop_;
  std::unique_ptr<controller::AppController> controller_;
  std::unique_ptr<controller::EngineBridge> bridge_;
  std::unique_ptr<controller::IpLookup> ownLookup_;
  std::unique_ptr<controller::DetectionState> detection_;
  // The wrapper chain's managers in their order (notices, theme, ..., application state,
  // engine events); made in that order and ended in reverse.
  std::vector<std::unique_ptr<QObject>> chain_;
  manager::StatusManagerState* status_ = nullptr;
  manager::ThemeManager* themeManager_ = nullptr;
  manager::AppStateManager* appStateManager_ = nullptr;
  std::optional<std::uint64_t> autoUpdateTimer_;
  int autoUpdateRuns_ = 0;
  bool sweepStarted_ = false;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora::app
