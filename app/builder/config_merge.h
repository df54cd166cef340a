#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::builder {

using Json = nlohmann::ordered_json;

// A configuration that cannot be built: the text is shown to the user as is.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Everything the merge reads besides the profile itself; copied into the worker.
struct MergeInput {
  Json overlay = Json::object();  // the user's engine options in their JSON form, TUN already the real one
  std::vector<std::string> addedRules;  // rule texts in order; empty for a script override
  bool overrideDns = false;
  bool appendSystemDns = false;
  std::string packageUa;    // used when the options carry no "global-ua"
  std::string profilesDir;  // the data folder's "profiles" folder
  std::string profileId;
};

// Lays the options over the engine's parsed profile. Pure; throws BuildError for a
// profile whose sections have unexpected kinds.
Json mergeRealConfig(Json raw, const MergeInput& in);

// <profilesDir>/providers/<profileId>/<kind>/<md5 of url, lower-case hex>
std::string providerCachePath(const std::string& profilesDir, const std::string& profileId, const char* kind,
                              const std::string& url);

// Splits at every run of ",", " " and ";", dropping empty pieces.
std::vector<std::string> splitAddresses(const std::string& value);

}  // namespace velmora::builder
