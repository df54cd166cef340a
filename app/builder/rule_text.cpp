/*
 * Splits a rule line at commas into keyword, content, target or sub-rule, and trailing flags, and
 * writes a parsed rule back as text. tryParse and parse build a ParsedRule. value() rebuilds the
 * line from its fields, using the fixed kind table to pick the keyword it writes and to decide
 * whether the flags are kept.
 */
#include "rule_text.h"

#include "config_merge.h"

#include <array>
#include <vector>

namespace velmora::builder {

namespace {

struct Kind {
  std::string_view wire;
  bool hasParams;
};

// Keywords match exactly, so case matters. hasParams marks the kinds for which value() writes the
// src and no-resolve flags back.
constexpr std::array<Kind, 33> kKinds{{
    {"DOMAIN", false},         {"DOMAIN-SUFFIX", false},      {"DOMAIN-KEYWORD", false},
    {"DOMAIN-REGEX", false},   {"GEOSITE", false},            {"IP-CIDR", true},
    {"IP-CIDR6", true},        {"IP-SUFFIX", true},           {"IP-ASN", true},
    {"GEOIP", true},           {"SRC-GEOIP", false},          {"SRC-IP-ASN", true},
    {"SRC-IP-CIDR", false},    {"SRC-IP-SUFFIX", false},      {"DST-PORT", false},
    {"SRC-PORT", false},       {"IN-PORT", false},            {"IN-TYPE", false},
    {"IN-USER", false},        {"IN-NAME", false},            {"PROCESS-PATH", false},
    {"PROCESS-PATH-REGEX", false}, {"PROCESS-NAME", false},   {"PROCESS-NAME-REGEX", false},
    {"UID", false},            {"NETWORK", false},            {"DSCP", false},
    {"RULE-SET", true},        {"AND", false},                {"OR", false},
    {"NOT", false},            {"SUB-RULE", false},           {"MATCH", false},
}};

const Kind* findKind(std::string_view keyword) {
  for (const auto& k : kKinds)
    if (k.wire == keyword) return &k;
  return nullptr;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::optional<ParsedRule> ParsedRule::tryParse(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    // Empty pieces are kept: "DOMAIN,,DIRECT" gives three items, the middle one empty.
    items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  ParsedRule r;
  // Only trailing items that are exactly a flag are flags; a content or target that
  // merely contains the letters stays what it is.
  while (!items.empty() && (items.back() == "src" || items.back() == "no-resolve")) {
    (items.back() == "src" ? r.src : r.noResolve) = true;
    items.pop_back();
  }
  // Once the flags are stripped, a keyword and a last item must remain, so "MATCH" alone or
  // "x,src,no-resolve" is rejected.
  if (items.size() < 2) return std::nullopt;
  r.keyword = std::string(items.front());
  const Kind* kind = findKind(items.front());
  if (kind && kind->wire == "RULE-SET") r.action = RuleKind::ruleSet;
  else if (kind && kind->wire == "SUB-RULE") r.action = RuleKind::subRule;
  else if (kind && kind->wire == "MATCH") r.action = RuleKind::match;
  // Every item between the keyword and the last one is rejoined with commas.
  // "AND,((DOMAIN,a),(NETWORK,UDP)),X" keeps "((DOMAIN,a),(NETWORK,UDP))" as its content; with
  // only two items the content is empty.
  for (std::size_t i = 1; i + 1 < items.size(); ++i) {
    if (i > 1) r.content += ',';
    r.content += items[i];
  }
  if (r.action == RuleKind::subRule) r.subRule = std::string(items.back());
  else r.target = std::string(items.back());
  return r;
}

ParsedRule ParsedRule::parse(std::string_view text) {
  auto r = tryParse(text);
  if (!r) throw BuildError("not a rule: \"" + std::string(text) + "\"");
  return *r;
}

// Compares without regard to case and gives false when there is no target.
bool ParsedRule::targetIsMatch() const { return target && upper(*target) == "MATCH"; }

std::string ParsedRule::value() const {
  const Kind* kind = findKind(keyword);
  std::string out(kind ? kind->wire : std::string_view("DOMAIN"));
  out += ',';
  out += content;
  out += ',';
  out += action == RuleKind::subRule ? subRule : target.value_or(std::string());
  // For a kind without params the flags are dropped, so a parsed "DOMAIN,x,P,no-resolve" is
  // written back as "DOMAIN,x,P".
  if (kind && kind->hasParams) {
    if (src) out += ",src";
    if (noResolve) out += ",no-resolve";
  }
  return out;
}

}  // namespace velmora::builder
