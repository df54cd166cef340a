#pragma once

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessaric {

using json = nlohmann::ordered_json;

struct ProxyEntry {
  std::string name;
  std::string type;  // the profile's kind text, e.g. "ss"
  std::string server;
  int port = 0;
};

struct GroupEntry {
  std::string name;
  std::string type;                  // "select", "url-test", "fallback", "load-balance", "relay"
  std::vector<std::string> members;  // as resolved: listed names, then provider proxies
  std::vector<std::string> listed;   // names under "proxies" (and include-all)
  std::vector<std::string> uses;     // proxy providers under "use"
  std::string url;
  json hidden;  // null when the profile does not say
  std::string icon;
};

struct ProviderEntry {
  std::string name;
  std::string kind;     // "Proxy" or "Rule"
  std::string vehicle;  // "HTTP", "File", "Inline"
  std::string path;     // as the profile gives it
  std::string url;
  std::vector<ProxyEntry> proxies;
  int ruleCount = 0;
  QDateTime updatedAt;
};

// The engine's working form of one loaded configuration.
struct Model {
  std::vector<ProxyEntry> proxies;  // profile proxies, then provider proxies
  std::vector<GroupEntry> groups;
  std::vector<ProviderEntry> providers;
  std::vector<std::string> rules;
  int mixedPort = 0;
  std::string mode = "rule";
  std::string logLevel = "info";
  std::map<std::string, std::string> geoxUrl;  // "geoip", "geosite", "mmdb", "asn" -> address
  size_t ownProxies = 0;                       // how many of `proxies` the profile itself lists

  const ProxyEntry* proxy(const std::string& name) const;
  const GroupEntry* group(const std::string& name) const;
  ProviderEntry* provider(const std::string& name);

  void addProxy(ProxyEntry p);
  void addGroup(GroupEntry g);
  void reindex();

 private:
  // Name lookups stay fast for profiles with thousands of proxies.
  std::unordered_map<std::string, size_t> proxyIndex_;
  std::unordered_map<std::string, size_t> groupIndex_;
};

// Names every profile may use without declaring them.
bool isBuiltinProxy(const std::string& name);
std::string builtinKind(const std::string& name);

// Engine kind text of a profile proxy type ("ss" -> "Shadowsocks").
std::string engineProxyKind(const std::string& profileType);
// Engine group kind of a profile group type ("url-test" -> "URLTest"); "" when unknown.
std::string engineGroupKind(const std::string& profileType);

// Parses YAML text into JSON with plain scalars typed as YAML 1.2 would. Throws on bad YAML.
json yamlToJson(const std::string& text);
// Reads and parses a YAML file; an empty document gives an empty object. Throws with a message.
json readYamlFile(const QString& path);

// Builds the model from a parsed configuration and checks it; returns the error text or "".
// Provider files with relative paths are read below `homeDir`.
QString buildModel(const json& config, const QString& homeDir, Model& out);

// Re-resolves group members and the proxy list after a provider's content changed.
void refreshProviderMembers(Model& model, size_t ownProxies);

// Proxies of a provider document (a mapping with a "proxies" list).
QString readProviderProxies(const json& doc, std::vector<ProxyEntry>& out);

}  // namespace tessaric
