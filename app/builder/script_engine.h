#pragma once

// The entry point of the override scripts' engine module: runs `script`'s main() on `config`
// on the calling thread (whose stack must be the runner's large one) and leaves the result in
// `config`; false with the engine's text in `error` when the script fails.

#include <string>

#include "builder/config_merge.h"
#include "builder/script_runner.h"

namespace velmora::builder {

using RunScriptEntry = bool (*)(const std::string& script, Json& config, const ScriptLimits& limits,
                                std::string& error);
inline constexpr const char* kRunScriptSymbol = "velmoraRunScript";
// How the engine's text for a script stopped at its time limit begins; the runner reads it so
// the user sees the message in their language.
inline constexpr const char* kTimedOutText = "the override script ran longer than ";

}  // namespace velmora::builder
