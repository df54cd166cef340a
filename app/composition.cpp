// The composition root: every long-lived object of the program is made and wired here,
// for the desktop run and for the headless run.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app_frame.h"
#include "application.h"
#include "base/guarded.h"
#include "base/print.h"
#include "common/http.h"
#include "common/path.h"
#include "common/picker.h"
#include "common/preferences.h"
#include "composition.h"
#include "controller/exit.h"
#include "controller/net_adapters.h"
#include "core/core_controller.h"
#include "core/event.h"
#include "desktop_shell.h"
#include "headless.h"
#include "l10n/language_change.h"
#include "manager/link_manager.h"
#include "manager/main_window.h"
#include "manager/screen_presenter.h"
#include "manager/theme_manager.h"
#include "manager/tray.h"
#include "manager/window.h"
#include "net/helper_core_link.h"
#include "net/helper_system.h"
#include "net/request.h"
#include "platform/session_end.h"
#include "providers/selectors.h"
#include "providers/storage_notices.h"
#include "register_views.h"
#include "shell_services.h"
#include "startup.h"
#include "theme/theme.h"
#include "theme/theme_props.h"
#include "widgets/motion.h"
#include "widgets/navigator.h"
#include "widgets/picker_widgets.h"
#include "widgets/pop_scope.h"

using namespace velmora;

namespace {

// How long a change of theme takes to reach every colour of the window.
constexpr int kThemeChangeMs = 200;

// The headless exit: configuration saved (never over an unreadable store: the store
// refuses), engine link destroyed, "exit" logged, process ended with 0.
QCoro::Task<void> headlessExit(GlobalState& global, Preferences& preferences, core::CoreController& core) {
  controller::ExitSteps steps;
  steps.save = [&global, &preferences]() -> QCoro::Task<void> {
    if (!preferences.isInit()) co_return;
    auto saving = preferences.saveConfig(global.config());
    co_await std::move(saving);
  };
  steps.destroy = [&core] { return core.destroy(); };
  steps.exit = [] { QCoreApplication::exit(0); };
  auto running = controller::runExitSequence(std::move(steps));
  co_await std::move(running);
}

ProxyRunState runStateOf(const Store& store) {
  ProxyRunState state;
  state.running = sel::isStart(store);
  state.mixedPort = int(store.config().patchClashConfig.mixedPort);
  return state;
}

// The services built on their own, joined here: the engine starts through the helper service
// when it can (and the helper is always asked to stop it), and downloads carry the user's
// user agent.
void wireServices(GlobalState& global, core::CoreController& core) {
  static net::HelperCoreLink helper(net::HelperSystem::instance(), net::Request::instance());
  core.service().setHelper(&helper);
  net::Request& request = net::Request::instance();
  net::NetSettings settings = request.settings();
  settings.userAgent = [&global] { return global.ua(); };
  request.setSettings(std::move(settings));
}

int runHeadless(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
  GlobalState& global = globalState();
  Preferences& preferences = Preferences::instance();
  core::CoreController& core = core::CoreController::instance();
  VelmoraHttpOverrides::setStateSource([&global] { return runStateOf(global.store()); });
  wireServices(global, core);
  controller::UpdateLoop loop(global, core);
  bool stopping = false;
  // SIGTERM, SIGINT and SIGHUP end the process through the normal exit sequence.
  const auto terminate = platform::watchSessionEnd([&] {
    stopping = true;
    detach(headlessExit(global, preferences, core), QStringLiteral("exit"));
  });
  auto start = [&stopping](GlobalState& g, Preferences& p, core::CoreController& c,
                           controller::UpdateLoop& l) -> QCoro::Task<void> {
    auto running = headless::run(g, p, c, l, builder::BuildEnv::current(QStringLiteral(VELMORA_VERSION)),
                                 startup::osVersion());
    const bool started = co_await std::move(running);
    if (!started) {
      co_await c.destroy();
      QCoreApplication::exit(1);
      co_return;
    }
    headless::exitWhenTheEngineStops(c, [&stopping] { return stopping; });
  };
  QTimer::singleShot(0, &app,
                     [&] { detach(start(global, preferences, core, loop), QStringLiteral("headless")); });
  return QCoreApplication::exec();
}

// The demo run's check: once the profile is applied and groups are shown, the window is
// saved as a picture and "ready" is printed.
void armReadyScreenshot(QWidget* window, const Store& store, const QString& path) {
  auto* timer = new QTimer(window);
  timer->setInterval(200);
  QObject::connect(timer, &QTimer::timeout, window, [window, &store, path, timer] {
    if (store.app().coreStatus != CoreStatus::connected || store.app().groups.empty() || !store.app().isInit)
      return;
    timer->stop();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool saved = window->grab().save(path);
    std::printf("ready %s\n", saved ? "saved" : "unsaved");
    std::fflush(stdout);
  });
  timer->start();
}

// Prints "painted" once the window has drawn its first frame.
void reportFirstPaint(QWidget* window) {
  class FirstPaint : public QObject {
   public:
    using QObject::QObject;

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint && !done_) {
        done_ = true;
        // After this paint has finished.
        QTimer::singleShot(0, [] {
          std::printf("painted\n");
          std::fflush(stdout);
        });
      }
      return false;
    }

   private:
    bool done_ = false;
  };
  window->installEventFilter(new FirstPaint(window));
}

}  // namespace

namespace velmora::app {

// What the desktop run makes, ended in this order by ~DesktopProgram.
struct DesktopProgram::Parts {
  std::unique_ptr<theme::Theme> appearance;
  std::unique_ptr<DesktopShell> shell;
  // Owns the application, the tray and the system-proxy worker.
  std::unique_ptr<QObject> session;
  std::unique_ptr<manager::ScreenPresenter> presenter;
  QPointer<Application> application;
  QPointer<manager::Tray> tray;
};

namespace {

QCoro::Task<void> runGui(int version, DesktopProgram::Parts& parts) {
  app::DesktopShell& shell = *parts.shell;
  QObject* session = parts.session.get();
  // A new language setting loads its messages before any screen or the tray rebuilds.
  l10n::setFollowLocaleSetting(true);
  GlobalState& global = globalState();
  Preferences& preferences = Preferences::instance();
  core::CoreController& core = core::CoreController::instance();
  auto* theme = theme::Theme::current();

  global.colorSeed.accentColor = theme ? theme->accentColor() : theme::kFallbackAccent;
  const startup::InitResult loaded = co_await startup::initApp(global, preferences, version);
  Store& store = global.store();
  if (theme) {
    store.set<Slice::SystemBrightness>(theme::platformBrightness(*theme));
    theme->setSettings(theme::settingsFrom(store.config().themeProps));
    // From here on a change of theme (brightness, colour, pure black) moves every colour of
    // the window to the new scheme instead of switching in one frame.
    theme->setTransitionRunner([](QVariantAnimation* animation, int ms) { ui::motion::run(animation, ms); });
    theme->setTransitionDuration(kThemeChangeMs);
  }
  // The demo run starts with the sample profile while the user has none, saved once start-up
  // is done so the next run finds it.
  const QString sample = qEnvironmentVariable("VELMORA_SAMPLE_PROFILE");
  bool saveSample = false;
  if (loaded.storeReadable && store.config().profiles.empty() && !sample.isEmpty()) {
    const QString error = startup::importSampleProfile(store, sample);
    if (!error.isEmpty())
      commonPrint().log(QStringLiteral("sample profile: ") + error, LogLevel::warning);
    else
      saveSample = true;
  }
  VelmoraHttpOverrides::setStateSource([&global] { return runStateOf(global.store()); });

  app::ApplicationOptions options;
  options.osVersion = version;
  options.storeReadable = loaded.storeReadable;
  options.env = builder::BuildEnv::current(QStringLiteral(VELMORA_VERSION));
  wireServices(global, core);
  static controller::HelperAuthorizer authorizer(net::HelperSystem::instance());
  options.authorizer = &authorizer;
  options.theme = theme;
  options.stateHooks.afterNextFrame = [](std::function<void()> fn) {
    QTimer::singleShot(0, qApp, std::move(fn));
  };
  controller::DesktopServices desktop;
  shell.provide(desktop);
  // The frame is made after the application (its pages call the controller).
  app::registerViews();
  auto win = std::make_shared<QPointer<app::AppFrame>>();
  desktop.popToFirstRoute = [win] {
    if (*win) (*win)->popToFirstRoute();
  };
  desktop.preferencesFile = AppPath::instance().sharedPreferencesPath();
  if (theme) desktop.platformBrightness = [theme] { return theme::platformBrightness(*theme); };
  desktop.afterNextFrame = [](std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); };

  const app::ShellServices services = app::createShellServices(desktop, shell.mainWindow(), session);
  parts.tray = services.tray;
  options.shell = app::shellChain(services, global, shell, desktop.showWindow);
  // Placed before the window manager watches it, so the placement is not stored as a move.
  shell.window().init(store.config().windowProps);
  app::ApplicationHooks hooks;
  hooks.stopLinks = [] { LinkManager::instance().destroy(); };
  auto* application = new app::Application(global, core, core::CoreEventManager::instance(), options,
                                           std::move(hooks), std::move(desktop), session);
  parts.application = application;
  // The sample profile is saved once start-up is done: the synchronous write stays off the
  // way to the first frame.
  if (saveSample) {
    QObject::connect(
        application, &app::Application::startUpFinished, application,
        [&global, &preferences] {
          detach(preferences.saveConfig(global.config()), QStringLiteral("save sample profile"));
        },
        Qt::SingleShotConnection);
  }
  controller::AppController* controller = &application->controller();
  pages::HomeActions actions;
  actions.toPage = [controller](PageLabel label) { controller->toPage(label); };
  actions.backOrExit = [controller] {
    detach(controller->handleBackOrExit(), QStringLiteral("handleBackOrExit"));
  };
  auto* window = new app::AppFrame(global, application->status(), std::move(actions));
  *win = window;
  // Files are picked through the desktop's own dialog where Qt has one (its portal or native
  // dialog), else Qt's, over the main window and without blocking the event loop.
  Picker::instance().setDialogs(std::make_shared<WidgetFileDialogs>(shell.mainWindow()));
  // The frame is the content of the frameless main window, below its title bar.
  shell.mainWindow()->setContent(window);
  application->themeManager().setView(window);
  application->appStateManager().watchWindow(window);
  parts.presenter = std::make_unique<manager::ScreenPresenter>(application->status(), window->navigator());
  global.setPresenter(parts.presenter.get());
  tellStorageProblems(global, preferences);
  ui::SystemBackBlock::setListener([controller](bool blocked) {
    if (blocked)
      controller->backBlock();
    else
      controller->unBackBlock();
  });

  // The start-up benchmark's mark: the window's first painted frame.
  if (qEnvironmentVariableIsSet("VELMORA_REPORT_FIRST_PAINT")) reportFirstPaint(shell.mainWindow());

  const QString shot = qEnvironmentVariable("VELMORA_SMOKE_SCREENSHOT");
  if (!shot.isEmpty()) armReadyScreenshot(shell.mainWindow(), store, shot);

  // The controller's start-up shows the window (or keeps it hidden for a silent launch); an
  // unreadable store skips that start-up, and its question needs the window.
  if (!loaded.storeReadable) shell.window().show();
  application->start();
}

}  // namespace

DesktopProgram::DesktopProgram(const QStringList& arguments) : parts_(std::make_unique<Parts>()) {
  parts_->appearance = std::make_unique<theme::Theme>(platform::makeAppearanceSource());
  DesktopShell::registerUrlSchemes();
  parts_->session = std::make_unique<QObject>();
  parts_->shell = std::make_unique<DesktopShell>(nullptr);
  parts_->shell->listenForLinks(arguments);
  const int version = startup::osVersion();
  QTimer::singleShot(0, parts_->session.get(), [version, parts = parts_.get()] {
    detach(runGui(version, *parts), QStringLiteral("start-up"));
  });
}

DesktopProgram::~DesktopProgram() {
  // The window first (its content uses the application), then the application, the tray and
  // the proxy worker, while the platform's windows and tray still exist: a tray icon ended
  // after the QApplication crashes.
  globalState().setPresenter(nullptr);
  parts_->shell.reset();
  parts_->presenter.reset();
  parts_->session.reset();
  parts_->appearance.reset();
}

DesktopShell& DesktopProgram::shell() const {
  return *parts_->shell;
}

Application* DesktopProgram::application() const {
  return parts_->application;
}

manager::Tray* DesktopProgram::tray() const {
  return parts_->tray;
}

}  // namespace velmora::app

int runDesktop(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Before anything is shown or written: a second start hands its links over and ends.
  if (const std::optional<int> code = app::claimInstance(arguments)) return *code;

  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
  QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
  // Hidden to the tray is not closed: only the exit sequence ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own file dialog instead of the desktop's (tests drive it through its widgets).
  if (qEnvironmentVariableIsSet("VELMORA_QT_FILE_DIALOGS"))
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  app::DesktopProgram program(arguments);
  return QApplication::exec();
}

int runHeadlessProgram(int argc, char** argv) {
  return runHeadless(argc, argv);
}
