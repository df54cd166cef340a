#pragma once

// A profile of the engine's configuration (subscription or local file) and
// what the application knows and keeps about it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "enum/enum.h"
#include "models/record.h"
#include "models/rule.h"

struct SubscriptionInfo {
  static constexpr std::string_view kName = "SubscriptionInfo";
  std::int64_t upload = 0;
  std::int64_t download = 0;
  std::int64_t total = 0;   // 0 when the provider sent none
  std::int64_t expire = 0;  // seconds since the epoch; 0 means no end

  bool operator==(const SubscriptionInfo&) const = default;
  static constexpr auto fields() {
    return std::tuple{
        rec::field("upload", &SubscriptionInfo::upload), rec::field("download", &SubscriptionInfo::download),
        rec::field("total", &SubscriptionInfo::total), rec::field("expire", &SubscriptionInfo::expire)};
  }

  // Reads the "subscription-userinfo" header: "upload=1; download=2; total=3; expire=4".
  // Keys are exact (case included), a later key wins, unparsable values and parts
  // without "=" count as nothing.
  static SubscriptionInfo fromHeader(std::optional<std::string_view> header);
};

struct ScriptOverwrite {
  static constexpr std::string_view kName = "ScriptOverwrite";
  std::optional<std::string> scriptId;

  bool operator==(const ScriptOverwrite&) const = default;
  static constexpr auto fields() { return std::tuple{rec::field("scriptId", &ScriptOverwrite::scriptId)}; }
};

struct StandardOverwrite {
  static constexpr std::string_view kName = "StandardOverwrite";
  std::vector<Rule> addedRules;
  std::vector<std::string> disabledRuleIds;  // ids of global rules that do not apply here

  bool operator==(const StandardOverwrite&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("addedRules", &StandardOverwrite::addedRules),
                      rec::field("disabledRuleIds", &StandardOverwrite::disabledRuleIds)};
  }
};

// Both inner overrides stay whatever `type` says, so switching back restores the other.
struct Overwrite {
  static constexpr std::string_view kName = "Overwrite";
  OverwriteType type = OverwriteType::standard;
  StandardOverwrite standardOverwrite;
  ScriptOverwrite scriptOverwrite;

  bool operator==(const Overwrite&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("type", &Overwrite::type),
                      rec::field("standardOverwrite", &Overwrite::standardOverwrite),
                      rec::field("scriptOverwrite", &Overwrite::scriptOverwrite)};
  }
};

// Older form of rule overrides: carried, acted on by nothing.
struct OverrideRule {
  static constexpr std::string_view kName = "OverrideRule";
  OverrideRuleType type = OverrideRuleType::added;
  std::vector<Rule> overrideRules;
  std::vector<Rule> addedRules;

  bool operator==(const OverrideRule&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("type", &OverrideRule::type),
                      rec::field("overrideRules", &OverrideRule::overrideRules),
                      rec::field("addedRules", &OverrideRule::addedRules)};
  }
};

struct OverrideData {
  static constexpr std::string_view kName = "OverrideData";
  bool enable = false;
  OverrideRule rule;

  bool operator==(const OverrideData&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("enable", &OverrideData::enable), rec::field("rule", &OverrideData::rule)};
  }
};

struct Profile {
  static constexpr std::string_view kName = "Profile";
  std::string id;  // decimal milliseconds at creation; also the content file's name
  std::optional<std::string> label;
  std::optional<std::string> currentGroupName;
  std::string url;  // empty for a local profile
  std::optional<DateTime> lastUpdateDate;
  std::chrono::microseconds autoUpdateDuration = std::chrono::hours(24);
  std::optional<SubscriptionInfo> subscriptionInfo;
  bool autoUpdate = true;
  OrderedMap<std::string, std::string> selectedMap;  // group name -> chosen proxy
  OrderedSet<std::string> unfoldSet;
  OverrideData overrideData;
  Overwrite overwrite;
  bool isUpdating = false;  // run-time only: never written or read

  bool operator==(const Profile&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("id", &Profile::id, rec::kRequired),
                      field("label", &Profile::label),
                      field("currentGroupName", &Profile::currentGroupName),
                      field("url", &Profile::url),
                      field("lastUpdateDate", &Profile::lastUpdateDate),
                      field("autoUpdateDuration", &Profile::autoUpdateDuration, rec::kRequired),
                      field("subscriptionInfo", &Profile::subscriptionInfo),
                      field("autoUpdate", &Profile::autoUpdate),
                      field("selectedMap", &Profile::selectedMap),
                      field("unfoldSet", &Profile::unfoldSet),
                      field("overrideData", &Profile::overrideData),
                      field("overwrite", &Profile::overwrite),
                      field("isUpdating", &Profile::isUpdating, rec::kNoJson)};
  }

  // A new profile: id from the current time in milliseconds, updated daily.
  static Profile normal(std::optional<std::string> label = std::nullopt, std::string url = {});
};

// First profile with that id; none without an id.
const Profile* getProfile(const std::vector<Profile>& profiles, const std::optional<std::string>& id);

// Profile ids become file names: only non-empty decimal digits are safe.
bool isSafeProfileId(std::string_view id);
