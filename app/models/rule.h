#pragma once

// Added routing rules: the stored record and the rule text's split form.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "enum/enum.h"
#include "models/record.h"

struct Rule {
  static constexpr std::string_view kName = "Rule";
  std::string id;     // version-4 UUID, kept when the rule is edited
  std::string value;  // the rule text

  bool operator==(const Rule&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("id", &Rule::id, rec::kRequired),
                      rec::field("value", &Rule::value, rec::kRequired)};
  }

  // A new rule with a fresh id.
  static Rule fromValue(std::string text);
};

// A rule text that cannot be split into kind, content and target.
struct RuleParseError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ParsedRule {
  static constexpr std::string_view kName = "ParsedRule";
  RuleAction ruleAction = RuleAction::DOMAIN;
  std::optional<std::string> content;       // absent for RULE-SET
  std::optional<std::string> ruleTarget;    // absent for SUB-RULE
  std::optional<std::string> ruleProvider;  // RULE-SET only
  std::optional<std::string> subRule;       // SUB-RULE only
  bool noResolve = false;
  bool src = false;

  bool operator==(const ParsedRule&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("ruleAction", &ParsedRule::ruleAction),
                      rec::field("content", &ParsedRule::content),
                      rec::field("ruleTarget", &ParsedRule::ruleTarget),
                      rec::field("ruleProvider", &ParsedRule::ruleProvider),
                      rec::field("subRule", &ParsedRule::subRule),
                      rec::field("noResolve", &ParsedRule::noResolve),
                      rec::field("src", &ParsedRule::src)};
  }

  // Splits "KIND,content,target[,src][,no-resolve]". Only trailing items that are
  // exactly "src" or "no-resolve" are flags; every other item is positional, so a
  // content or target that merely contains those letters is kept.
  // Throws RuleParseError when fewer than two items remain.
  static ParsedRule parseString(std::string_view text);

  // The rule text; flags are written (src first) only for kinds that take them.
  std::string value() const;
};

// Replaces the rule with the same id, or inserts the rule at the front.
std::vector<Rule> updateWith(const std::vector<Rule>& rules, const Rule& rule);
