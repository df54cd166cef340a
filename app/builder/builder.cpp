/*
 * Builds the effective configuration partly on worker threads: makeRealConfig fetches the
 * engine-parsed profile, evaluates a script override when there is one, then merges it with the
 * options in a worker. setupConfig writes the result as YAML in a worker and asks the engine to
 * load it, while getConfigMap runs the same build for a preview and reports errors through a
 * callback. Worker results come back through takeResult, so they are moved rather than copied.
 * Script, merge and write failures reach the caller as BuildError, raised on the coroutine's own
 * thread.
 */
#include "builder/builder.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "base/file_replace.h"
#include "base/memory.h"
#include "base/taken_future.h"
#include "builder/yaml.h"
#include "common/http.h"
#include "common/path.h"
#include "core/core_controller.h"
#include "models/packed_names.h"

namespace velmora::builder {

// scriptLimits keeps its default; only the paths and the user agent are filled in.
BuildEnv BuildEnv::current(const QString& version) {
  BuildEnv env;
  env.packageUa = packageUserAgent(version).toStdString();
  env.profilesDir = AppPath::instance().profilesPath();
  env.configFilePath = AppPath::instance().configFilePath();
  return env;
}

// A profile without "rule" still gets "rules", as null, which the merge reads as no rules; a
// "rules" already present is overwritten.
Json renameRuleList(Json raw) {
  if (!raw.is_object()) return raw;
  Json rules;
  if (auto it = raw.find("rule"); it != raw.end()) {
    rules = std::move(*it);
    raw.erase(it);
  }
  raw["rules"] = std::move(rules);
  return raw;
}

MergeInput mergeInputFor(const Config& config, const ClashConfig& options, const SetupState& state,
                         const BuildEnv& env) {
  ClashConfig overlay = options;
  overlay.tun = options.tun.getRealTun(config.networkProps.routeMode);
  MergeInput in;
  in.overlay = toJson(overlay);
  if (state.overwriteType != OverwriteType::script)
    for (const Rule& r : state.addedRules) in.addedRules.push_back(r.value);
  in.overrideDns = config.overrideDns;
  in.appendSystemDns = config.networkProps.appendSystemDns;
  in.packageUa = env.packageUa;
  in.profilesDir = env.profilesDir.toStdString();
  in.profileId = state.profileId;
  return in;
}

QCoro::Task<Json> getProfileConfig(core::CoreController& core, QString profileId) {
  QCoro::Task<Json> asking = core.getConfig(std::move(profileId));
  Json raw = co_await std::move(asking);
  co_return renameRuleList(std::move(raw));
}

QCoro::Task<Json> makeRealConfig(core::CoreController& core, Config config, ClashConfig options,
                                 SetupState state, BuildEnv env, MemberLists lists) {
  if (state.profileId.empty()) co_return Json::object();
  QCoro::Task<Json> asking = getProfileConfig(core, QString::fromStdString(state.profileId));
  Json raw = co_await std::move(asking);
  MergeInput in = mergeInputFor(config, options, state, env);
  // Without a script, or with an empty one, the engine's profile goes to the merge unchanged.
  if (state.overwriteType == OverwriteType::script && state.scriptContent && !state.scriptContent->empty()) {
    QFuture<ConfigOutcome> evaluating =
        handleEvaluate(QString::fromStdString(*state.scriptContent), std::move(raw), env.scriptLimits);
    QCoro::Task<ConfigOutcome> evaluation = takeResult(std::move(evaluating));
    ConfigOutcome evaluated = co_await std::move(evaluation);
    // Back on this thread: a time-out is told in the user's language.
    if (evaluated.timedOut) throw BuildError(scriptTimeoutText(*evaluated.timedOut).toStdString());
    if (!evaluated.ok()) throw BuildError(evaluated.error.toStdString());
    raw = std::move(evaluated.config);
  }
  const bool expand = lists == MemberLists::expanded;
  QFuture<ConfigOutcome> merging =
      QtConcurrent::run([raw = std::move(raw), in = std::move(in), expand]() mutable {
        ConfigOutcome out;
        try {
          out.config = mergeRealConfig(std::move(raw), in);
          // Expansion runs after the merge, in the same worker, only for MemberLists::expanded;
          // the packed form is left for the YAML writer.
          if (expand) packed::expandPackedNames(out.config);
        } catch (const std::exception& e) {
          out.error = QString::fromUtf8(e.what());
        }
        return out;
      });
  QCoro::Task<ConfigOutcome> merge = takeResult(std::move(merging));
  ConfigOutcome merged = co_await std::move(merge);
  if (!merged.ok()) throw BuildError(merged.error.toStdString());
  co_return std::move(merged.config);
}

namespace {
// Gives commit's text, or the message of any exception from opening, encoding or writing, so the
// worker reports every failure as a string.
QString writeYamlFile(const QString& path, const Json& config) {
  try {
    // Written as it is made: the text of a large profile is not held whole beside its tree.
    // A failure part way leaves the old file in place (the new one is never committed). The
    // caller raises the error, which the apply shows.
    FileReplacement file(path);
    Yaml::encode(
        config, [&](std::string_view piece) { file.write(piece.data(), static_cast<qint64>(piece.size())); },
        256 * 1024);
    return file.commit();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}
}  // namespace

QFuture<QString> writeConfigFile(QString path, Json config) {
  // The lambda is mutable so that its captured tree can be emptied before the worker returns.
  return QtConcurrent::run([path = std::move(path), config = std::move(config)]() mutable -> QString {
    const QString error = writeYamlFile(path, config);
    // The tree, a whole configuration, goes now and the memory it took back to the system:
    // the engine is about to load the file and the groups to be built.
    config = Json();
    releaseFreedMemory();
    return error;
  });
}

SetupParams getSetupParams(const Config& config) {
  SetupParams params;
  // Without a current profile selectedMap stays default-constructed.
  if (const Profile* current = config.currentProfile()) params.selectedMap = current->selectedMap;
  params.testUrl = config.appSetting.testUrl;
  return params;
}

QCoro::Task<QString> setupConfig(core::CoreController& core, Config config, ClashConfig options,
                                 SetupState state, BuildEnv env, std::function<void()> preloadInvoke,
                                 SelectionSource selection) {
  // Packed as they came: written out as lists, they never take a JSON text per name.
  QCoro::Task<Json> building =
      makeRealConfig(core, config, std::move(options), std::move(state), env, MemberLists::packed);
  Json built = co_await std::move(building);
  // The engine is asked only after the file is written and its error text is empty.
  QFuture<QString> writing = writeConfigFile(env.configFilePath, std::move(built));
  const QString error = co_await writing;
  if (!error.isEmpty()) throw BuildError(error.toStdString());
  SetupParams params = getSetupParams(config);
  if (selection) params.selectedMap = selection();
  QCoro::Task<QString> applying = core.setupConfig(std::move(params), std::move(preloadInvoke));
  co_return co_await std::move(applying);
}

QCoro::Task<Json> getConfigMap(core::CoreController& core, Config config, std::string profileId, BuildEnv env,
                               std::function<void(const QString&)> notify) {
  // The try covers getSetupState and the awaited build, so errors from either reach notify.
  try {
    SetupState state = getSetupState(config, profileId);
    // The options are read here, before config is moved into the build in the next statement.
    ClashConfig options = config.patchClashConfig;
    QCoro::Task<Json> building =
        makeRealConfig(core, std::move(config), std::move(options), std::move(state), std::move(env));
    Json built = co_await std::move(building);
    co_return built;
  } catch (const std::exception& e) {
    if (notify) notify(QString::fromUtf8(e.what()));
  }
  // Reached only after a caught error; when notify is empty the error is dropped without a trace.
  co_return Json::object();
}

}  // namespace velmora::builder
