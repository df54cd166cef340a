#pragma once

#include <QFuture>
#include <QString>
#include <chrono>
#include <cstddef>
#include <optional>

#include "builder/config_merge.h"

namespace velmora::builder {

struct ScriptLimits {
  // A script that runs longer is stopped; one endless loop must not stall every apply.
  std::chrono::milliseconds timeLimit{10'000};
  std::size_t heapBytes = std::size_t{768} << 20;
};

struct ConfigOutcome {
  Json config = Json::object();
  QString error;  // empty on success
  // The limit a script ran past when it was stopped for time (error then holds English text).
  std::optional<std::chrono::milliseconds> timedOut;
  bool ok() const { return error.isEmpty(); }
};

// "The override script ran longer than 10 s and was stopped" in the current language (the
// user-interface thread only, as every message).
QString scriptTimeoutText(std::chrono::milliseconds limit);

// Runs the override script against the map and waits for it (the script itself runs
// on a worker thread). Throws BuildError with the script engine's text.
Json evaluateScript(const std::string& script, Json config, const ScriptLimits& limits = {});

// The same, on a worker thread of its own with a large stack; never blocks the caller.
QFuture<ConfigOutcome> handleEvaluate(const QString& script, Json config, ScriptLimits limits = {});

}  // namespace velmora::builder
