/*
 * Builds the update loop, the application controller and the detection state, then the managers of
 * the wrapper chain in a fixed order, and drives the application's lifetime from start() to
 * dispose(). start() arms the auto-update timer and defers startUp() to the event loop. The first
 * store change that reports the engine as connected starts a single sweep. Deferred callbacks and
 * coroutines hold a copy of the shared alive_ flag, which the destructor clears, so work that
 * resumes after destruction returns before it touches members. Teardown runs in the reverse of
 * construction: timer, chain back to front, then detection and controller.
 */
#include "application.h"

#include <QTimer>

#include "base/guarded.h"
#include "base/print.h"
#include "base/scheduler.h"
#include "controller/detection_state.h"
#include "controller/net_adapters.h"
#include "core/core_controller.h"
#include "core/event.h"
#include "manager/status_manager_state.h"
#include "manager/theme_manager.h"
#include "net/request.h"
#include "startup.h"

namespace velmora::app {

Application::Application(GlobalState& global, core::CoreController& core, core::CoreEventManager& events,
                         ApplicationOptions options, ApplicationHooks hooks,
                         controller::DesktopServices desktop, QObject* parent)
    : QObject(parent), global_(global), core_(core), options_(std::move(options)), hooks_(std::move(hooks)) {
  // The deps are initialised from *loop_, so the loop has to exist before them.
  loop_ = std::make_unique<controller::UpdateLoop>(global_, core_, options_.scheduler, options_.timings);
  controller::ControllerDeps deps{global_, core_, *loop_};
  deps.scheduler = options_.scheduler;
  deps.debouncer = options_.debouncer;
  deps.desktop = std::move(desktop);
  deps.env = options_.env;
  deps.timings = options_.timings;
  deps.osVersion = options_.osVersion;
  deps.preferences = options_.preferences;
  deps.authorizer = options_.authorizer;
  // Desktop services the caller left unset are filled in from the options and hooks, and a
  // supplied service is kept as it is. The readability flag is copied into the lambda rather than
  // read from options_ later.
  if (!deps.desktop.preferencesReadable) {
    const bool readable = options_.storeReadable;
    deps.desktop.preferencesReadable = [readable] { return readable; };
  }
  // The hooks return tasks while the desktop callbacks return nothing, so each hook is wrapped to
  // start its task detached under a label.
  if (!deps.desktop.handleExit && hooks_.handleExit) {
    auto exit = hooks_.handleExit;
    deps.desktop.handleExit = [exit] { detach(exit(), QStringLiteral("handleExit")); };
  }
  if (!deps.desktop.autoUpdateProfiles && hooks_.autoUpdateProfiles) {
    auto update = hooks_.autoUpdateProfiles;
    deps.desktop.autoUpdateProfiles = [update] { detach(update(), QStringLiteral("autoUpdateProfiles")); };
  }
  controller_ = std::make_unique<controller::AppController>(std::move(deps));
  // Assigning the controller also switches the in-app log mirror on.
  global_.setAppController(controller_.get());
  // The public-address check of the network-detection tile.
  controller::IpLookup* lookup = options_.ipLookup;
  // Without an injected lookup, the application makes one on the shared request client and owns it
  // in ownLookup_. That member is declared before detection_, so it is destroyed after the state
  // that uses it.
  if (!lookup) {
    ownLookup_ = std::make_unique<controller::RequestIpLookup>(net::Request::instance());
    lookup = ownLookup_.get();
  }
  detection_ = std::make_unique<controller::DetectionState>(global_.store(), *lookup, options_.scheduler,
                                                            options_.debouncer, options_.timings);
  // The controller keeps a raw pointer to the detection state, and the destructor clears it before
  // detection_ is destroyed.
  controller_->setDetection(detection_.get());

  // The wrapper chain, outermost first (the banner, the title bar and the pages are the
  // window's).
  auto status = std::make_unique<manager::StatusManagerState>(options_.scheduler);
  // Typed pointers are taken before ownership moves into chain_, so the accessors can return them.
  // They are valid until the destructor empties the chain.
  status_ = status.get();
  addToChain("StatusManager", std::move(status));
  auto* ctl = controller_.get();
  // The lambda captures the raw controller pointer. The destructor empties the chain before it
  // resets controller_, so the pointer refers to a live controller while the theme manager exists.
  auto themeManager = std::make_unique<manager::ThemeManager>(
      global_.store(), options_.theme, [ctl](ViewSize size) { ctl->updateViewSize(size); });
  themeManager_ = themeManager.get();
  addToChain("ThemeManager", std::move(themeManager));
  // Desktop elements come from caller factories, which receive the application with its controller
  // already built. An unset factory yields nothing, and its name is then absent from chainNames().
  addToChain("WindowManager", make(options_.shell.window));
  addToChain("TrayManager", make(options_.shell.tray));
  addToChain("HotKeyManager", make(options_.shell.hotKeys));
  addToChain("ProxyManager", make(options_.shell.proxy));
  // Made after the controller and the detection state because it takes both.
  auto appState = std::make_unique<manager::AppStateManager>(global_, *controller_, *detection_,
                                                             options_.theme, options_.stateHooks);
  appStateManager_ = appState.get();
  addToChain("AppStateManager", std::move(appState));
  // The engine's events reach the state through the bridge.
  addToChain("CoreManager",
             std::make_unique<controller::EngineBridge>(global_, core_, events, options_.debouncer));
  addToChain("ConnectivityManager", make(options_.shell.connectivity));
  // Store changes are watched only to start the one-time sweep in onStoreChanged.
  connect(&global_.store(), &Store::changed, this, &Application::onStoreChanged);
}

// Clearing alive_ first makes every pending callback or coroutine that holds the flag return
// without touching this object.
Application::~Application() {
  *alive_ = false;
  if (autoUpdateTimer_) scheduler().cancel(*autoUpdateTimer_);
  // The chain ends in reverse order of its making.
  while (!chain_.empty()) chain_.pop_back();
  // These pointed into chain elements that no longer exist.
  status_ = nullptr;
  themeManager_ = nullptr;
  appStateManager_ = nullptr;
  // The controller's detection pointer is cleared before the state it points to goes. The
  // controller is then reset, and the loop and lookup are left to member destruction.
  controller_->setDetection(nullptr);
  detection_.reset();
  controller_.reset();
}

// An empty factory gives nullptr, which addToChain ignores.
std::unique_ptr<QObject> Application::make(const ChainElementFactory& factory) {
  return factory ? factory(*this) : nullptr;
}

// The element is named before onChainElement sees it, so the observer and chainNames() read the
// same name. A nullptr element is neither stored nor reported.
void Application::addToChain(const char* name, std::unique_ptr<QObject> element) {
  if (!element) return;
  element->setObjectName(QString::fromLatin1(name));
  QObject* made = element.get();
  chain_.push_back(std::move(element));
  if (options_.onChainElement) options_.onChainElement(made);
}

// Names come out in construction order. A run with no shell factories gives StatusManager,
// ThemeManager, AppStateManager, CoreManager.
QStringList Application::chainNames() const {
  QStringList names;
  for (const auto& element : chain_) names << element->objectName();
  return names;
}

// An injected scheduler takes precedence for arming, cancelling and checking alike.
Scheduler& Application::scheduler() const {
  return options_.scheduler ? *options_.scheduler : Scheduler::instance();
}

void Application::start() {
  armAutoUpdate();
  // After the first frame: the window is on screen before the engine work starts.
  QTimer::singleShot(0, this, [this, alive = alive_] {
    if (*alive) detach(startUp(), QStringLiteral("startUp"));
  });
}

QCoro::Task<void> Application::startUp() {
  // The flag is copied into the coroutine frame because the application may be destroyed during
  // any co_await, after which members must not be read.
  auto alive = alive_;
  if (!options_.storeReadable) {
    // Nothing may run on the stand-in defaults: ask, then exit (the controller removes
    // the store only when the user confirms).
    co_await controller_->handlePreference();
    if (*alive) emit startUpFinished();
    co_return;
  }
  // initLink() runs only once init() has completed with the application still alive.
  co_await controller_->init();
  if (!*alive) co_return;
  controller_->initLink();
  emit startUpFinished();
}

void Application::onStoreChanged(Slice slice) {
  // Only the first change of the engine-status slice to connected starts the sweep. sweepStarted_
  // is set before the task begins, so later reconnections never sweep again, and an unreadable
  // store is never swept.
  if (slice != Slice::CoreStatus || sweepStarted_ || !options_.storeReadable) return;
  if (global_.store().app().coreStatus != CoreStatus::connected) return;
  sweepStarted_ = true;
  // The lambda captures nothing and takes its arguments by value, so they live in the coroutine
  // frame rather than in a closure that ends when onStoreChanged returns.
  auto run = [](Application* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    const QString error = co_await self->sweep();
    if (!*alive) co_return;
    // An empty error means success. sweepFinished is emitted in both cases, but only a non-empty
    // error is logged.
    if (!error.isEmpty()) commonPrint().log(QStringLiteral("sweep===> ") + error, LogLevel::warning);
    emit self->sweepFinished(error);
  };
  detach(run(this, alive_), QStringLiteral("sweep"));
}

QCoro::Task<QString> Application::sweep() {
  // The ids of the configured profiles go by value, with the profiles directory, to
  // startup::sweepOrphans. Its result string is returned unchanged.
  std::vector<std::string> ids;
  for (const Profile& p : global_.config().profiles) ids.push_back(p.id);
  auto sweeping = startup::sweepOrphans(core_, options_.env.profilesDir, std::move(ids));
  co_return co_await std::move(sweeping);
}

void Application::armAutoUpdate() {
  // After dispose() nothing re-arms, including a run that ends during shutdown.
  if (disposed_) return;
  // The callback clears autoUpdateTimer_ before starting the run. autoUpdateArmed() is therefore
  // false while a run is in progress, and a fired timer's id is never cancelled.
  autoUpdateTimer_ = scheduler().start(options_.autoUpdateInterval, [this, alive = alive_] {
    if (!*alive) return;
    autoUpdateTimer_.reset();
    detach(runAutoUpdate(), QStringLiteral("autoUpdateProfiles"));
  });
}

bool Application::autoUpdateArmed() const {
  // Armed means that a timer id is held and the scheduler still reports it as active.
  return autoUpdateTimer_ && scheduler().isActive(*autoUpdateTimer_);
}

QCoro::Task<void> Application::runAutoUpdate() {
  auto alive = alive_;
  // Counted at the start of each run, whether or not the run then fails.
  ++autoUpdateRuns_;
  // Failures in creating or awaiting the task are only logged, so the timer is still re-armed
  // after them.
  try {
    auto running =
        hooks_.autoUpdateProfiles ? hooks_.autoUpdateProfiles() : controller_->autoUpdateProfiles();
    // With the default 20-minute interval and runs lasting 2 minutes each, runs start at minutes
    // 20, 42 and 64.
    co_await std::move(running);
  } catch (...) {
    logFailure(QStringLiteral("autoUpdateProfiles"), currentExceptionText());
  }
  // The next run starts one interval after this one ended.
  if (*alive) armAutoUpdate();
}

void Application::onConnectivityChanged(const QList<ConnectionKind>& kinds) {
  // When VPN is absent from the current connection kinds, the engine's connections are closed. In
  // every case the local address is refreshed and a debounced address check is requested.
  if (!kinds.contains(ConnectionKind::vpn)) core_.closeConnections();
  detach(controller_->updateLocalIp(), QStringLiteral("updateLocalIp"));
  controller_->addCheckIpNumDebounce();
}

QCoro::Task<void> Application::dispose() {
  // disposed_ makes a second call return at once, and it also keeps armAutoUpdate from arming
  // again.
  if (disposed_) co_return;
  disposed_ = true;
  if (hooks_.stopLinks) runGuarded(QStringLiteral("stopLinks"), hooks_.stopLinks);
  if (autoUpdateTimer_) {
    scheduler().cancel(*autoUpdateTimer_);
    autoUpdateTimer_.reset();
  }
  // A failing shutdown must not keep the configuration from being saved or the exit from running.
  try {
    auto destroying = core_.destroy();
    co_await std::move(destroying);
  } catch (...) {
    logFailure(QStringLiteral("destroy"), currentExceptionText());
  }
  // Saving follows the engine shutdown whether or not that shutdown failed. The save task is
  // created outside the try, so only a failure while awaiting it is caught.
  auto saving = hooks_.savePreferences ? hooks_.savePreferences() : controller_->savePreferences();
  try {
    co_await std::move(saving);
  } catch (...) {
    logFailure(QStringLiteral("savePreferences"), currentExceptionText());
  }
  // No handler surrounds the exit task, so a failure here reaches whoever awaits dispose().
  auto exiting = hooks_.handleExit ? hooks_.handleExit() : controller_->handleExit();
  co_await std::move(exiting);
}

}  // namespace velmora::app
