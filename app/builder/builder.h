#pragma once

// Builds the engine's effective configuration from the stored configuration, the
// profile as the engine parsed it and the profile's override, writes it as
// "config.yaml" and hands it to the engine.

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QString>
#include <functional>
#include <string>

#include "builder/config_merge.h"
#include "builder/script_runner.h"
#include "models/config.h"
#include "models/core.h"
#include "models/selector_state.h"
#include "models/setup_state.h"

namespace velmora::core {
class CoreController;
}

namespace velmora::builder {

// Where a build puts things and how the application names itself.
struct BuildEnv {
  std::string packageUa;   // used when the options carry no global user agent
  QString profilesDir;     // the data folder's "profiles"
  QString configFilePath;  // the data folder's "config.yaml"
  ScriptLimits scriptLimits;

  // The data folder's paths and the user agent of this version.
  static BuildEnv current(const QString& version);
};

using ::getSetupState;

// The engine names the rule list "rule"; the configuration calls it "rules".
Json renameRuleList(Json raw);

// The merge's inputs for one build (TUN replaced by the real one for the route mode).
MergeInput mergeInputFor(const Config& config, const ClashConfig& options, const SetupState& state,
                         const BuildEnv& env);

// The profile as the engine parsed it, member lists packed (MemberLists); raises the engine's message.
QCoro::Task<Json> getProfileConfig(core::CoreController& core, QString profileId);

// How the effective configuration holds its groups' member lists: as lists, or packed as the
// engine's reply brought them (models/packed_names.h; only the YAML writer takes those).
enum class MemberLists { expanded, packed };

// The effective configuration; an empty map without a profile id (and no engine call).
// Raises BuildError (script, malformed profile) or the engine's error.
QCoro::Task<Json> makeRealConfig(core::CoreController& core, Config config, ClashConfig options,
                                 SetupState state, BuildEnv env, MemberLists lists = MemberLists::expanded);

// Encodes the map (packed member lists included) and replaces the file atomically, in a
// worker; "" or the error text.
QFuture<QString> writeConfigFile(QString path, Json config);

// The current profile's chosen proxies and the delay-test URL.
SetupParams getSetupParams(const Config& config);

// The proxy choices as they are now (group -> proxy); read when the request goes out.
using SelectionSource = std::function<OrderedMap<std::string, std::string>()>;

// Builds, writes "config.yaml" and asks the engine to load it; gives the engine's
// answer ("" on success). A failed build or write is raised and the engine is not asked.
// `selection` gives the choices sent with the request (none: those of `config`): a build can
// take long, and a pick made meanwhile has already reached the engine, which must not be
// sent back to the older choice.
QCoro::Task<QString> setupConfig(core::CoreController& core, Config config, ClashConfig options,
                                 SetupState state, BuildEnv env, std::function<void()> preloadInvoke = {},
                                 SelectionSource selection = {});

// The preview of a profile with the stored options; on any error `notify` gets the
// text and the result is an empty map.
QCoro::Task<Json> getConfigMap(core::CoreController& core, Config config, std::string profileId, BuildEnv env,
                               std::function<void(const QString&)> notify);

}  // namespace velmora::builder
