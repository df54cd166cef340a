/*
 * Creates rules and converts a rule text to and from its split form. parseString splits on every
 * comma and strips trailing flag items. It then takes the first item as the kind and the last as
 * the target, and rejoins the items between them as content or provider. value() writes the parts
 * back in the same order, and updateWith replaces a rule by id or puts it first.
 */
#include "models/rule.h"

#include "base/ids.h"

Rule Rule::fromValue(std::string text) {
  // Each call draws a new id, so two rules with the same text still differ.
  return Rule{Utils::uuidV4(), std::move(text)};
}

namespace {
// Used only to compare flag items; positional items keep their spaces. An all-whitespace item
// gives an empty view.
std::string_view trimmedItem(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}
}  // namespace

ParsedRule ParsedRule::parseString(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  // Every comma splits, so "A,,B" has an empty middle item and text without commas yields one
  // item.
  while (true) {
    const auto comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      items.push_back(text.substr(start));
      break;
    }
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  ParsedRule r;
  while (!items.empty()) {
    const auto t = trimmedItem(items.back());
    if (t == "src")
      r.src = true;
    else if (t == "no-resolve")
      r.noResolve = true;
    else
      break;
    items.pop_back();
  }
  if (items.size() < 2)
    throw RuleParseError("invalid rule '" + std::string(text) + "': needs a kind and a target");
  // An unknown kind falls back to DOMAIN instead of throwing.
  r.ruleAction = fromWire<RuleAction>(items.front()).value_or(RuleAction::DOMAIN);
  std::string middle;
  // For "DOMAIN,a,b,PROXY" the content is "a,b". With exactly two items the middle is an empty
  // string, not absent.
  for (std::size_t i = 1; i + 1 < items.size(); ++i) {
    if (i > 1) middle += ',';
    middle += items[i];
  }
  std::string last(items.back());
  if (r.ruleAction == RuleAction::SUB_RULE)
    r.subRule = std::move(last);
  else
    r.ruleTarget = std::move(last);
  if (r.ruleAction == RuleAction::RULE_SET)
    r.ruleProvider = std::move(middle);
  else
    r.content = std::move(middle);
  return r;
}

std::string ParsedRule::value() const {
  std::string out(wireText(ruleAction));
  out += ',';
  // Absent parts are written as empty.
  out += (ruleAction == RuleAction::RULE_SET ? ruleProvider : content).value_or("");
  out += ',';
  out += (ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget).value_or("");
  if (hasParams(ruleAction)) {
    if (src) out += ",src";
    if (noResolve) out += ",no-resolve";
  }
  return out;
}

// Works on a copy: a match replaces the first rule with the same id, and a new rule goes to the
// front.
std::vector<Rule> updateWith(const std::vector<Rule>& rules, const Rule& rule) {
  std::vector<Rule> out = rules;
  for (auto& r : out)
    if (r.id == rule.id) {
      r = rule;
      return out;
    }
  out.insert(out.begin(), rule);
  return out;
}
