#pragma once

// The list operations of the rule screens (a profile's added rules and the global ones), kept
// free of widgets so both screens share them and tests check them directly.

#include <set>
#include <string>
#include <vector>

#include "models/rule.h"

namespace velmora::overwrite {

using Selection = std::set<std::string>;

// The rule at oldIndex moved to slot newIndex of the list before the move (a drag's indices:
// moving down names the slot one past the final place). Out-of-range indices change nothing.
std::vector<Rule> moveRule(std::vector<Rule> rules, int oldIndex, int newIndex);

// The id added when absent, removed when present.
Selection toggleSelected(Selection selection, const std::string& id);

// Every rule's id, or nothing when all of them are selected already.
Selection selectAll(const std::vector<Rule>& rules, const Selection& selection);

// The rules whose id is not selected, in their order.
std::vector<Rule> withoutSelected(const std::vector<Rule>& rules, const Selection& selection);

// A global rule switched for one profile: the list read as an ordered set (a repeated id once),
// the id removed when present, else appended; the others keep their order.
std::vector<std::string> toggleDisabled(const std::vector<std::string>& disabledIds, const std::string& id);

// Whether the global rule with that id applies to a profile with these switched-off ids.
bool isRuleEnabled(const std::vector<std::string>& disabledIds, const std::string& id);

}  // namespace velmora::overwrite
