// Override scripts run on a thread of their own. The engine (a large library with a long
// start-up) lives in a module of its own that is opened for the first script, so a program
// that never runs one neither loads nor relocates it.

#include "builder/script_runner.h"

#include <QPromise>

#include <pthread.h>

#include <memory>

#include "base/modules.h"
#include "builder/script_engine.h"
#include "l10n/l10n.h"
#include "models/packed_names.h"

namespace velmora::builder {

namespace {

constexpr std::size_t kWorkerStack = std::size_t{16} << 20;

// Opened once and kept; throws BuildError when the engine module cannot be opened.
RunScriptEntry scriptEngine() {
  static const auto entry = reinterpret_cast<RunScriptEntry>(
      moduleFunction(QStringLiteral("velmora_script_engine"), kRunScriptSymbol));
  if (!entry) throw BuildError("the script engine cannot be opened");
  return entry;
}

Json runOnThisThread(const std::string& script, Json config, const ScriptLimits& limits) {
  const RunScriptEntry run = scriptEngine();
  // The script sees every list as a list.
  packed::expandPackedNames(config);
  std::string error;
  if (!run(script, config, limits, error)) throw BuildError(error);
  return config;
}

// Each run gets a thread of its own with a known stack, so the engine's stack quota
// matches a real stack. (A pool would let a waiting caller run the task on its own,
// smaller stack.)
struct Job {
  std::string script;
  Json config;
  ScriptLimits limits;
  QPromise<ConfigOutcome> promise;
};

void* runJob(void* arg) {
  std::unique_ptr<Job> job(static_cast<Job*>(arg));
  ConfigOutcome out;
  try {
    out.config = runOnThisThread(job->script, std::move(job->config), job->limits);
  } catch (const std::exception& e) {
    out.error = QString::fromUtf8(e.what());
    if (out.error.startsWith(QLatin1String(kTimedOutText))) out.timedOut = job->limits.timeLimit;
  }
  job->promise.addResult(std::move(out));
  job->promise.finish();
  return nullptr;
}

}  // namespace

QString scriptTimeoutText(std::chrono::milliseconds limit) {
  // Seconds with up to three decimals and no trailing zeros: "10 s", "1.5 s".
  const QString seconds = QString::number(double(limit.count()) / 1000.0, 'g', 12) + QStringLiteral(" s");
  return appLocalizations().scriptTimeout(seconds);
}

Json evaluateScript(const std::string& script, Json config, const ScriptLimits& limits) {
  // Always on a pool thread: the stack quota given to the engine must match a real stack.
  ConfigOutcome out = handleEvaluate(QString::fromStdString(script), std::move(config), limits).result();
  if (!out.ok()) throw BuildError(out.error.toStdString());
  return std::move(out.config);
}

QFuture<ConfigOutcome> handleEvaluate(const QString& script, Json config, ScriptLimits limits) {
  auto job = std::make_unique<Job>();
  job->script = script.toStdString();
  job->config = std::move(config);
  job->limits = limits;
  QFuture<ConfigOutcome> future = job->promise.future();
  job->promise.start();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWorkerStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  Job* raw = job.release();
  if (pthread_create(&thread, &attr, runJob, raw) != 0) {
    job.reset(raw);
    job->promise.addResult(ConfigOutcome{
        Json::object(), QStringLiteral("no thread could be started for the override script"), std::nullopt});
    job->promise.finish();
  }
  pthread_attr_destroy(&attr);
  return future;
}

}  // namespace velmora::builder
