#include "models/selector_state.h"

bool SetupState::needSetup(const std::optional<SetupState>& previous) const {
  if (!previous) return true;
  const SetupState& prev = *previous;
  if (profileId != prev.profileId || profileLastUpdateDate != prev.profileLastUpdateDate) return true;
  if (overwriteType == prev.overwriteType) {
    if (overwriteType == OverwriteType::script) {
      if (scriptContent != prev.scriptContent) return true;
    } else if (addedRules != prev.addedRules) {
      return true;
    }
  } else {
    // The kind switched: the other override's input now applies (or stops applying).
    // Only when neither side has anything to apply does the switch change nothing.
    const SetupState& standardSide = overwriteType == OverwriteType::standard ? *this : prev;
    const SetupState& scriptSide = overwriteType == OverwriteType::script ? *this : prev;
    const bool nothingApplies =
        standardSide.addedRules.empty() && (!scriptSide.scriptContent || scriptSide.scriptContent->empty());
    if (!nothingApplies) return true;
  }
  if (overrideDns != prev.overrideDns) return true;
  if (overrideDns && prev.overrideDns && !(dns == prev.dns)) return true;
  return false;
}
