#pragma once

// The root of the running application: it creates the application controller and the
// objects that connect the engine and the desktop to the state (the window's wrapper chain),
// keeps the profile auto-update timer (the next run starts one interval after the previous
// one ended), reacts to connectivity changes, and shuts everything down in order.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QStringList>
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

class Application;

// Makes one desktop element of the wrapper chain once the controller exists; an unset factory,
// or one that gives nullptr, leaves the element out (tests, the headless run).
using ChainElementFactory = std::function<std::unique_ptr<QObject>(Application&)>;

// The chain's elements that talk to the desktop; the application makes them in the chain's
// order between its own elements.
struct ShellChain {
  ChainElementFactory window;        // window events, close control, launch at login
  ChainElementFactory tray;          // tray icon, menu and clicks
  ChainElementFactory hotKeys;       // global hot keys and Control+W
  ChainElementFactory proxy;         // the operating system's proxy
  ChainElementFactory connectivity;  // network changes, handed to onConnectivityChanged
};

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
  ShellChain shell;
  // Told of each element of the chain just after it is made (its object name is the
  // element's name); the elements are ended in the reverse order.
  std::function<void(QObject* element)> onChainElement;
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
  // The chain's elements made, outermost first, by name.
  QStringList chainNames() const;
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
  std::unique_ptr<controller::IpLookup> ownLookup_;
  std::unique_ptr<controller::DetectionState> detection_;
  // Adds a made element to the chain under `name`; nullptr is left out.
  void addToChain(const char* name, std::unique_ptr<QObject> element);
  std::unique_ptr<QObject> make(const ChainElementFactory& factory);

  // The wrapper chain's non-visual elements, outermost first (notices, theme, window, tray,
  // hot keys, system proxy, application state, engine events, connectivity); made in that
  // order and ended back to front.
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
