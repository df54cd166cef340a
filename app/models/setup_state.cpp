/*
 * Collects the inputs of one build for a profile id: its override kind, script text and last
 * update time, its own added rules followed by every global rule it does not disable, and the DNS
 * override settings.
 */
#include "models/setup_state.h"

#include <algorithm>

SetupState getSetupState(const Config& config, const std::string& profileId) {
  const Profile* profile = getProfile(config.profiles, profileId);
  SetupState state;
  state.profileId = profileId;
  if (profile) {
    // The script is looked up even under a standard override; needSetup decides whether its
    // content matters.
    if (const Script* script = getScript(config.scripts, profile->overwrite.scriptOverwrite.scriptId))
      state.scriptContent = script->content;
    if (profile->lastUpdateDate) state.profileLastUpdateDate = profile->lastUpdateDate->toMSecsSinceEpoch();
    state.overwriteType = profile->overwrite.type;
  }
  // Without a matching profile this empty overwrite leaves no own rules and disables nothing, so
  // every global rule is added.
  static const StandardOverwrite none;
  const StandardOverwrite& standard = profile ? profile->overwrite.standardOverwrite : none;
  state.addedRules = standard.addedRules;
  for (const Rule& rule : config.rules) {
    const auto& off = standard.disabledRuleIds;
    if (std::find(off.begin(), off.end(), rule.id) == off.end()) state.addedRules.push_back(rule);
  }
  state.overrideDns = config.overrideDns;
  state.dns = config.patchClashConfig.dns;
  return state;
}
