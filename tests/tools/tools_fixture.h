#pragma once

// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include "../support/engine_support.h"

// One rig per test: the process-wide store reset to the defaults, a real application controller
// (its engine is never started; leaving the program only counts), a scripted or an on-screen
// presenter, and a window with a navigator whose root page is the page under test.

#include <QTemporaryDir>
#include <memory>

#include "../support/scripted_presenter.h"
#include "common/preferences.h"
#include "controller/app_controller.h"
#include "controller/update_loop.h"
#include "core/core_controller.h"
#include "core/service.h"
#include "manager/screen_presenter.h"
#include "manager/status_manager_state.h"
#include "providers/global_state.h"
#include "widget_test_support.h"

namespace toolstest {

using velmora::controller::AppController;
using ojson = nlohmann::ordered_json;

struct Rig {
  // `adjust` changes the controller's dependencies (the update check) before it is made.
  explicit Rig(Config config = {}, std::function<void(velmora::controller::ControllerDeps&)> adjust = {}) {
    AppPath::instance().setHomeDirPath(home.path());
    GlobalState& g = globalState();
    g.store().resetConfig(std::move(config));
    g.store().resetApp(AppState{});
    g.packageInfo.version = QStringLiteral("1.0.0");
    service = std::make_unique<velmora::core::CoreService>(enginetest::fastOptions(), nullptr, &events);
    core = std::make_unique<velmora::core::CoreController>(service.get());
    loop = std::make_unique<velmora::controller::UpdateLoop>(g, *core);
    preferences = std::make_unique<Preferences>(AppPath::instance().sharedPreferencesPath(), credentials);
    velmora::controller::ControllerDeps deps{g, *core, *loop};
    deps.preferences = preferences.get();
    deps.env = velmora::builder::BuildEnv::current(QStringLiteral("1.0.0"));
    deps.desktop.armForcedExit = [this] { steps << "arm"; };
    deps.desktop.stopProxy = [this]() -> QCoro::Task<void> {
      steps << "stopProxy";
      co_return;
    };
    deps.desktop.exitProcess = [this] { steps << "exit"; };
    deps.desktop.openUrl = [this](const QUrl& url) { opened << url; };
    if (adjust) adjust(deps);
    controller = std::make_unique<AppController>(std::move(deps));
    g.setAppController(controller.get());
    g.setPresenter(&scripted);
  }
  ~Rig() {
    GlobalState& g = globalState();
    g.setPresenter(nullptr);
    window.window.reset();
    testing::settle();
    g.setAppController(nullptr);
    controller.reset();
    loop.reset();
    core.reset();
    service.reset();
    g.store().resetApp(AppState{});
    AppPath::instance().setHomeDirPath({});
  }

  Store& store() { return globalState().store(); }
  const AppSettingProps& appSetting() { return globalState().config().appSetting; }

  // Shows root in a window of `size`; dialogs and notices then appear on screen when `onScreen`.
  QWidget* show(QWidget* root, QSize size = QSize(900, 700), bool onScreen = false) {
    window = testing::makeWindow(size, root);
    if (onScreen) {
      screen = std::make_unique<velmora::manager::ScreenPresenter>(status, window.navigator);
      globalState().setPresenter(screen.get());
    }
    testing::settle();
    testing::resetNestedLoops();  // waiting for the window is the test's own loop
    return root;
  }

  QTemporaryDir home;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> core;
  std::unique_ptr<velmora::controller::UpdateLoop> loop;
  std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<AppController> controller;
  ScriptedPresenter scripted;
  velmora::manager::StatusManagerState status;
  std::unique_ptr<velmora::manager::ScreenPresenter> screen;
  testing::TestWindow window;
  QStringList steps;
  QList<QUrl> opened;
};

// The picture of the window, light and dark, as <name>_light.png and <name>_dark.png.
void screenshotBoth(QWidget* window, const QString& name);

}  // namespace toolstest
