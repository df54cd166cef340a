/*
 * Pure list functions: each takes its input by value or const reference and returns a new result,
 * touching no store or widget. Rules are matched by id, and selections are std::set, so they stay
 * sorted and unique.
 */
#include "features/overwrite/overwrite_ops.h"

#include <algorithm>

namespace velmora::overwrite {

std::vector<Rule> moveRule(std::vector<Rule> rules, int oldIndex, int newIndex) {
  const int count = int(rules.size());
  // newIndex may equal count, which means after the last rule.
  if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex > count) return rules;
  // The slot is counted before the removal. Example: moving [A,B,C] from 0 to 2 erases A, slot 2
  // becomes 1, and the result is [B,A,C].
  if (oldIndex < newIndex) --newIndex;
  Rule moved = std::move(rules[std::size_t(oldIndex)]);
  rules.erase(rules.begin() + oldIndex);
  rules.insert(rules.begin() + newIndex, std::move(moved));
  return rules;
}

Selection toggleSelected(Selection selection, const std::string& id) {
  if (!selection.erase(id)) selection.insert(id);
  return selection;
}

Selection selectAll(const std::vector<Rule>& rules, const Selection& selection) {
  Selection all;
  for (const Rule& r : rules) all.insert(r.id);
  // std::includes needs sorted ranges, which std::set gives. With no rules, all is empty and
  // counts as included, so the result is empty.
  const bool complete = std::includes(selection.begin(), selection.end(), all.begin(), all.end());
  return complete ? Selection{} : all;
}

std::vector<Rule> withoutSelected(const std::vector<Rule>& rules, const Selection& selection) {
  std::vector<Rule> out;
  for (const Rule& r : rules)
    if (!selection.contains(r.id)) out.push_back(r);
  return out;
}

std::vector<std::string> toggleDisabled(const std::vector<std::string>& disabledIds, const std::string& id) {
  // An ordered set: a repeated id counts once.
  std::vector<std::string> out;
  // Removing duplicates here means the toggle below removes every copy of the id at once.
  for (const std::string& d : disabledIds)
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  const auto it = std::find(out.begin(), out.end(), id);
  if (it != out.end())
    out.erase(it);
  else
    out.push_back(id);
  return out;
}

bool isRuleEnabled(const std::vector<std::string>& disabledIds, const std::string& id) {
  // Any occurrence of the id switches the rule off.
  return std::find(disabledIds.begin(), disabledIds.end(), id) == disabledIds.end();
}

}  // namespace velmora::overwrite
