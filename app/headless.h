#pragma once

// The headless entry: the stored configuration applied to the engine with the virtual
// network interface off, no window and no periodic update tasks.

#include <qcoro/qcorotask.h>

#include <functional>

#include "builder/builder.h"
#include "common/preferences.h"
#include "controller/update_loop.h"
#include "providers/global_state.h"

namespace velmora::core {
class CoreController;
}

namespace velmora::headless {

// The engine options for a headless run: the stored ones with TUN switched off (every
// other TUN option kept).
ClashConfig headlessOptions(const ClashConfig& stored);

// Loads the configuration, brings the engine link up, initialises the engine and starts
// the setup of the current profile (not awaited: its outcome is only logged). The start
// time is recorded and the engine's listener started right after the setup call began.
// Gives false, with the reason logged, when the stored configuration is unreadable, names no
// current profile, or the engine does not start, answer or initialise.
QCoro::Task<bool> run(GlobalState& global, Preferences& preferences, core::CoreController& core,
                      controller::UpdateLoop& loop, builder::BuildEnv env, int version);

// Once running, an engine that goes away ends the process with code 1 (unless `stopping`
// says the end is the program's own), so a service manager can start both again.
void exitWhenTheEngineStops(core::CoreController& core, std::function<bool()> stopping);

}  // namespace velmora::headless
