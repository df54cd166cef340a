#pragma once

// The program's window over an engine home, made as the composition root makes it: the
// application (configuration in the home, secrets in memory, exit a no-op) and its frame at
// 1000 × 700 with the on-screen presenter. The caller starts the application. At the end the
// presenter is unset and the frame goes before the application.

#include <QTest>
#include <memory>

#include "app_frame.h"
#include "application.h"
#include "common/credential_store.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "engine_support.h"
#include "manager/screen_presenter.h"
#include "manager/theme_manager.h"
#include "providers/global_state.h"
#include "register_views.h"

struct AppWindow {
  enum class Pages { emptyStates, registered };

  AppWindow(GlobalState& global, enginetest::EngineHome& home, Pages pages,
            velmora::controller::DesktopServices desktop = {})
      : global(global),
        preferences(home.home.filePath("shared_preferences.json"),
                    std::make_shared<MemoryCredentialStore>()) {
    // The update check and the address lookup stay on loopback also when the test runs
    // outside ctest (which sets both).
    if (qEnvironmentVariableIsEmpty("VELMORA_UPDATE_URL"))
      qputenv("VELMORA_UPDATE_URL", "http://127.0.0.1:9/");
    if (qEnvironmentVariableIsEmpty("VELMORA_IP_URL")) qputenv("VELMORA_IP_URL", "http://127.0.0.1:9/");
    velmora::app::ApplicationOptions options;
    options.preferences = &preferences;
    options.env = velmora::builder::BuildEnv::current("1.0.0");
    velmora::app::ApplicationHooks hooks;
    hooks.handleExit = []() -> QCoro::Task<void> { co_return; };
    app = std::make_unique<velmora::app::Application>(global, *home.controller, home.events, options, hooks,
                                                      std::move(desktop));
    if (pages == Pages::registered) velmora::app::registerViews();
    controller = &app->controller();
    velmora::pages::HomeActions actions;
    actions.toPage = [c = controller](PageLabel label) { c->toPage(label); };
    frame = std::make_unique<velmora::app::AppFrame>(global, app->status(), std::move(actions));
    presenter = std::make_unique<velmora::manager::ScreenPresenter>(app->status(), frame->navigator());
    global.setPresenter(presenter.get());
    frame->resize(1000, 700);
    app->themeManager().setView(frame.get());
  }
  ~AppWindow() {
    global.setPresenter(nullptr);
    frame.reset();
    app.reset();
  }

  // Shows the frame; false when it never appeared.
  bool show() {
    frame->show();
    return QTest::qWaitForWindowExposed(frame.get());
  }

  GlobalState& global;
  Preferences preferences;
  std::unique_ptr<velmora::app::Application> app;
  velmora::controller::AppController* controller = nullptr;
  std::unique_ptr<velmora::app::AppFrame> frame;
  std::unique_ptr<velmora::manager::ScreenPresenter> presenter;
};
