#pragma once

// QtTest first: the records' generic toString must not shadow QtTest's own overloads.
#include <QTest>

// One application core per test: a temporary data folder, the real stand-in engine as a
// child process over the loopback link, the store, the update loop, the controller, the
// engine-event wiring, a scripted presenter and a fake helper client.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "../core/core_test_support.h"
#include "../support/scripted_presenter.h"
#include "base/function.h"
#include "base/scheduler.h"
#include "common/path.h"
#include "common/preferences.h"
#include "common/render.h"
#include "controller/app_controller.h"
#include "controller/engine_bridge.h"
#include "controller/update_loop.h"
#include "core/core_controller.h"
#include "providers/global_state.h"

namespace ctltest {

using namespace std::chrono_literals;
using coretest::await;
using coretest::ojson;
using velmora::controller::AppController;

inline constexpr const char* kProfileId = "1700000000000";
inline constexpr const char* kOtherProfileId = "1700000000001";

inline const char* kProfileYaml =
    "proxies:\n"
    "  - {name: a, type: http, server: 127.0.0.1, port: 1081}\n"
    "  - {name: b, type: http, server: 127.0.0.1, port: 1082}\n"
    "proxy-groups:\n"
    "  - {name: G1, type: select, proxies: [a, b]}\n"
    "  - {name: G2, type: select, proxies: [a, b]}\n"
    "  - {name: G3, type: select, proxies: [a, b]}\n"
    "rules:\n"
    "  - MATCH,G1\n";

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

inline Config makeConfig() {
  Config config;
  for (const char* id : {kProfileId, kOtherProfileId}) {
    Profile p = Profile::normal(std::string(id) == kProfileId ? std::string("work") : std::string("home"));
    p.id = id;
    config.profiles.push_back(p);
  }
  config.currentProfileId = kProfileId;
  config.appSetting.testUrl = "http://127.0.0.1:9/generate_204";
  return config;
}

// Answers with a scripted code and counts the calls.
class FakeAuthorizer : public velmora::controller::AdminAuthorizer {
 public:
  AuthorizeCode answer = AuthorizeCode::none;
  int calls = 0;
  // The service manager cannot be asked (no systemctl, sc cannot run): the check raises.
  bool raises = false;
  QCoro::Task<AuthorizeCode> authorizeCore() override {
    ++calls;
    if (raises) throw std::runtime_error("systemctl could not be started");
    co_return answer;
  }
};

struct Options {
  ojson scenario = ojson::object();
  QString corePath = coretest::enginePath();
  Config config = makeConfig();
  bool isService = false;
  std::chrono::milliseconds debounce{200};
  std::chrono::milliseconds connectionWait{30000};     // how long an engine call waits for a connection
  std::chrono::milliseconds startupReplyLimit{30000};  // the reply limit of initClash and getIsInit
  std::chrono::milliseconds pollLimit{20000};          // the reply limit of the traffic polls
  // Last changes to the controller's dependencies (the desktop, the picker, the update check).
  std::function<void(velmora::controller::ControllerDeps&)> adjust;
  QString homeDir;  // the data folder; empty: a temporary one
};

class Fixture {
 public:
  explicit Fixture(Options o = {}) : files(o.scenario) {
    AppPath::instance().setHomeDirPath(o.homeDir.isEmpty() ? home.path() : o.homeDir);
    for (const QString& name : velmora::core::CoreController::geoFileNames())
      writeFile(assets.filePath("data/" + name), ("asset " + name).toUtf8());
    for (const char* id : {kProfileId, kOtherProfileId})
      writeFile(*AppPath::instance().getProfilePath(id), kProfileYaml);
    auto serviceOptions = coretest::fastOptions(o.corePath);
    serviceOptions.connectionWait = o.connectionWait;
    serviceOptions.startupReplyLimit = o.startupReplyLimit;
    serviceOptions.replyLimit = 20s;
    serviceOptions.pollLimit = o.pollLimit;
    service = std::make_unique<velmora::core::CoreService>(serviceOptions, nullptr, &events);
    core = std::make_unique<velmora::core::CoreController>(service.get());
    core->setAssetRoot(assets.path());
    global = std::make_unique<GlobalState>(o.config);
    global->isService = o.isService;
    global->setPresenter(&presenter);
    velmora::controller::ControllerTimings timings;
    timings.debounce = o.debounce;
    loop = std::make_unique<velmora::controller::UpdateLoop>(*global, *core, nullptr, timings);
    velmora::controller::ControllerDeps deps{*global, *core, *loop};
    deps.authorizer = &authorizer;
    deps.debouncer = &debouncer;
    deps.env = velmora::builder::BuildEnv::current(QStringLiteral("1.0.0"));
    deps.timings = timings;
    deps.osVersion = 10;
    // The configuration store lives in the temporary data folder; the update check never
    // leaves the machine.
    preferences = std::make_unique<Preferences>(AppPath::instance().sharedPreferencesPath(),
                                                std::make_shared<MemoryCredentialStore>());
    deps.preferences = preferences.get();
    deps.checkForUpdate = []() -> QCoro::Task<std::optional<ojson>> { co_return std::nullopt; };
    if (o.adjust) o.adjust(deps);
    controller = std::make_unique<AppController>(std::move(deps));
    global->setAppController(controller.get());
    bridge = std::make_unique<velmora::controller::EngineBridge>(*global, *core, events, &debouncer,
                                                                 [] { return true; });
  }
  ~Fixture() {
    // Calls still waiting for an engine connection resume into the controller when their wait
    // ends: with a short wait, let them end while everything is alive, or they run on in the
    // next test's objects.
    if (service->options().connectionWait <= std::chrono::seconds(1))
      QTest::qWait(int(service->options().connectionWait.count()) + 200);
    // The busy indicator's minimum-time timers must have run before the store goes (a second
    // stop re-arms the timer without cancelling the first one).
    (void)QTest::qWaitFor([this] { return !global->store().app().loading; }, 5000);
    QTest::qWait(60);
    bridge.reset();
    debouncer.cancel(FunctionTag::applyProfile);
    debouncer.cancel(FunctionTag::updateGroups);
    debouncer.cancel(FunctionTag::addCheckIpNum);
    debouncer.cancel(FunctionTag::updateClashConfig);
    debouncer.cancel(FunctionTag::setupClashConfig);
    debouncer.cancel(FunctionTag::updateDelay);
    debouncer.cancel(FunctionTag::loadedProvider);
    debouncer.cancel(FunctionTag::savePreferences);
    controller.reset();
    loop.reset();
    await([](velmora::core::CoreService* s) -> QCoro::Task<bool> {
      co_return co_await s->destroy();
    }(service.get()));
    global.reset();
    AppPath::instance().setHomeDirPath({});
  }

  Store& store() { return global->store(); }
  // Requests of one method the engine received, with "data" decoded where it is JSON text.
  std::vector<ojson> received(const std::string& method) const {
    std::vector<ojson> out;
    for (ojson& j : files.requests(method)) {
      if (j["data"].is_string()) {
        ojson inner = ojson::parse(j["data"].get<std::string>(), nullptr, false);
        if (!inner.is_discarded()) j["data"] = inner;
      }
      out.push_back(j["data"]);
    }
    return out;
  }
  int count(const std::string& method) const { return int(received(method).size()); }

  coretest::EngineFiles files;
  QTemporaryDir home;
  QTemporaryDir assets;
  velmora::core::CoreEventManager events;
  std::unique_ptr<velmora::core::CoreService> service;
  std::unique_ptr<velmora::core::CoreController> core;
  std::unique_ptr<GlobalState> global;
  ScriptedPresenter presenter;
  FakeAuthorizer authorizer;
  Debouncer debouncer;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<velmora::controller::UpdateLoop> loop;
  std::unique_ptr<AppController> controller;
  std::unique_ptr<velmora::controller::EngineBridge> bridge;
};

}  // namespace ctltest
