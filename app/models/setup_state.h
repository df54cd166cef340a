#pragma once

#include <string>

#include "models/config.h"
#include "models/selector_state.h"

// The fingerprint of what a build of that profile depends on.
SetupState getSetupState(const Config& config, const std::string& profileId);
