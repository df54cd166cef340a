#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::builder {

// The rule kinds the builder needs to tell apart when it rewrites added rules.
enum class RuleKind { other, ruleSet, subRule, match };

// One rule line split into its parts: kind keyword, content (or provider), target
// (or sub-rule) and the trailing flags. Only what the MATCH rewrite needs.
struct ParsedRule {
  std::string keyword;  // as written; an unknown keyword is written back as "DOMAIN"
  RuleKind action = RuleKind::other;
  std::string content;                // content, or the provider of a RULE-SET
  std::optional<std::string> target;  // absent for SUB-RULE
  std::string subRule;
  bool src = false;
  bool noResolve = false;

  // Throws BuildError for a text with fewer than two items besides its flags.
  static ParsedRule parse(std::string_view text);
  static std::optional<ParsedRule> tryParse(std::string_view text);

  bool targetIsMatch() const;
  std::string value() const;
};

}  // namespace velmora::builder
