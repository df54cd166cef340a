/*
 * Loads a YAML configuration into JSON and builds a checked Model of proxies, providers, proxy
 * groups and rules from it. convert and plainScalar type scalars the way YAML 1.2's core schema
 * does and apply merge keys. buildModel reads sections in a fixed order: settings, the profile's
 * own proxies, proxy and rule providers (inline payloads or cached files), then the proxies those
 * providers supply, then groups. After that it checks that every group member exists, that no
 * group contains itself and that every rule target exists. It stops at the first problem and
 * returns its text, writing the model only on success. refreshProviderMembers later rebuilds the
 * provider-derived parts.
 */
#include "profile.h"

#include <yaml-cpp/yaml.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>

namespace tessaric {

namespace {

// Built-in targets. buildModel's claim() also reserves these names, together with GLOBAL.
const std::vector<std::string> kBuiltins = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"};

// True only when at least one character follows `from` and all of them are in `allowed`; a lone
// "-" is therefore not a number.
bool allOf(const std::string& s, size_t from, const char* allowed) {
  if (from >= s.size()) return false;
  for (size_t i = from; i < s.size(); ++i)
    if (!std::strchr(allowed, s[i])) return false;
  return true;
}

// Types a plain scalar the way YAML 1.2's core schema does (no regular expressions: profiles
// hold many thousands of scalars).
json plainScalar(const std::string& s) {
  // An empty scalar is null, as in `key:` with no value.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  const char c = s[0];
  // Only a digit, sign or point can begin a number, so every other text returns here without
  // further checks.
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return s;
  const size_t sign = (c == '-' || c == '+') ? 1 : 0;
  try {
    // For example "+42" gives 42 and "007" gives 7. A value too large for long long makes stoll
    // throw, and the catch below keeps the text.
    if (allOf(s, sign, "0123456789")) {
      size_t used = 0;
      const long long v = std::stoll(s, &used, 10);
      if (used == s.size()) return static_cast<std::int64_t>(v);
    }
    // "0x1F" gives 31; only a lowercase 0x or 0o prefix is recognised, and a signed form stays
    // text.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s, 2, "0123456789abcdefABCDEF"))
      return static_cast<std::int64_t>(std::stoll(s.substr(2), nullptr, 16));
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s, 2, "01234567"))
      return static_cast<std::int64_t>(std::stoll(s.substr(2), nullptr, 8));
    // For example "1.5e3" splits into mantissa "1.5" and exponent "3" and gives 1500.0. "1.2.3"
    // fails the single-point test, and "1e" fails because its exponent is empty.
    if (allOf(s, sign, "0123456789.eE+-") && s.find_first_of("0123456789") != std::string::npos) {
      // Only the YAML float form: digits with at most one point, then an optional exponent.
      const size_t e = s.find_first_of("eE");
      const std::string mantissa = s.substr(sign, e == std::string::npos ? std::string::npos : e - sign);
      const std::string exponent = e == std::string::npos ? std::string() : s.substr(e + 1);
      const bool mantissaOk = allOf(mantissa, 0, "0123456789.") &&
                              std::count(mantissa.begin(), mantissa.end(), '.') <= 1 &&
                              mantissa.find_first_of("0123456789") != std::string::npos;
      const size_t es = (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) ? 1 : 0;
      const bool exponentOk = e == std::string::npos || allOf(exponent, es, "0123456789");
      if (mantissaOk && exponentOk) {
        size_t used = 0;
        const double d = std::stod(s, &used);
        // `used` must cover the whole text, so a string stod only partly reads stays text.
        if (used == s.size() && std::isfinite(d)) return d;
      }
    }
  } catch (const std::exception&) {
    // Out of range: keep the text.
  }
  // Infinity and NaN have no JSON form; they stay texts.
  return s;
}

json convert(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      return nullptr;
    case YAML::NodeType::Scalar:
      // "!" marks a quoted (non-plain) scalar: always a text.
      if (node.Tag() == "!" || node.Tag() == "tag:yaml.org,2002:str") return node.Scalar();
      return plainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
      json arr = json::array();
      for (const auto& e : node) arr.push_back(convert(e));
      return arr;
    }
    case YAML::NodeType::Map: {
      json obj = json::object();
      // Keys the mapping sets itself. A merge never overrides them, and an explicit key that
      // appears after "<<" simply overwrites the merged value.
      std::set<std::string> explicitKeys;
      for (const auto& kv : node) {
        if (!kv.first.IsScalar()) throw std::runtime_error("a mapping key must be a scalar");
        const std::string& key = kv.first.Scalar();
        // A quoted "<<" is an ordinary key.
        if (key == "<<" && kv.first.Tag() != "!") {
          // Merge key: entries of the referenced mapping(s) that the mapping does not set itself.
          std::vector<YAML::Node> sources;
          if (kv.second.IsMap())
            sources.push_back(kv.second);
          else if (kv.second.IsSequence())
            for (const auto& e : kv.second) sources.push_back(e);
          for (const auto& src : sources) {
            if (!src.IsMap()) throw std::runtime_error("a merge key must refer to mappings");
            const json merged = convert(src);
            for (const auto& [k, v] : merged.items())
              if (!explicitKeys.count(k) && !obj.contains(k)) obj[k] = v;
          }
          continue;
        }
        explicitKeys.insert(key);
        obj[key] = convert(kv.second);
      }
      return obj;
    }
  }
  return nullptr;
}

// Renders a scalar as text: integers in decimal, other numbers through dump(), booleans as
// true/false; null, lists and mappings give "".
std::string text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return v.dump();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return {};
}

// Location prefix for error texts, e.g. "proxies[3] name".
QString at(const char* section, size_t index, const std::string& name) {
  QString where = QStringLiteral("%1[%2]").arg(QString::fromLatin1(section)).arg(index);
  if (!name.empty()) where += QStringLiteral(" %1").arg(QString::fromStdString(name));
  return where;
}

// Returns "" on success or an error text. out may be partly filled on error. A name may be
// numeric, since text() renders it. A port given as text is parsed with toInt, so a non-numeric
// string gives 0; other port types leave out.port unchanged.
QString readProxy(const json& p, size_t index, const char* section, ProxyEntry& out) {
  if (!p.is_object()) return at(section, index, {}) + QStringLiteral(": not a mapping");
  if (!p.contains("name") || text(p["name"]).empty())
    return at(section, index, {}) + QStringLiteral(": missing \"name\"");
  out.name = text(p["name"]);
  if (!p.contains("type") || !p["type"].is_string() || p["type"].get<std::string>().empty())
    return at(section, index, out.name) + QStringLiteral(": missing \"type\"");
  out.type = p["type"].get<std::string>();
  out.server = p.contains("server") ? text(p["server"]) : std::string();
  if (p.contains("port")) {
    const json& port = p["port"];
    if (port.is_number_integer())
      out.port = port.get<int>();
    else if (port.is_string())
      out.port = QString::fromStdString(port.get<std::string>()).toInt();
  }
  return {};
}

// The target of a rule text, or "" when the rule carries none we can check.
std::string ruleTarget(const std::string& rule) {
  const QString r = QString::fromStdString(rule).trimmed();
  if (r.startsWith(QLatin1String("AND,")) || r.startsWith(QLatin1String("OR,")) ||
      r.startsWith(QLatin1String("NOT,")) || r.startsWith(QLatin1String("SUB-RULE,")))
    return {};
  QStringList parts = r.split(QLatin1Char(','));
  for (auto& s : parts) s = s.trimmed();
  if (parts.isEmpty()) return {};
  const QString kind = parts.first().toUpper();
  if (kind == QLatin1String("MATCH") || kind == QLatin1String("FINAL"))
    return parts.size() >= 2 ? parts[1].toStdString() : std::string();
  // Apart from MATCH and FINAL, the target is the third field; rules with fewer fields have none.
  if (parts.size() < 3) return {};
  return parts[2].toStdString();
}

}  // namespace

// Returned pointers refer into the vectors and become invalid once addProxy or addGroup
// reallocates them.
const ProxyEntry* Model::proxy(const std::string& name) const {
  auto it = proxyIndex_.find(name);
  return it == proxyIndex_.end() ? nullptr : &proxies[it->second];
}

const GroupEntry* Model::group(const std::string& name) const {
  auto it = groupIndex_.find(name);
  return it == groupIndex_.end() ? nullptr : &groups[it->second];
}

void Model::addProxy(ProxyEntry p) {
  // emplace keeps the first index when a name repeats, while the vector still stores the later
  // entry.
  proxyIndex_.emplace(p.name, proxies.size());
  proxies.push_back(std::move(p));
}

void Model::addGroup(GroupEntry g) {
  groupIndex_.emplace(g.name, groups.size());
  groups.push_back(std::move(g));
}

// Needed after the vectors are resized or edited directly, as in refreshProviderMembers.
void Model::reindex() {
  proxyIndex_.clear();
  groupIndex_.clear();
  for (size_t i = 0; i < proxies.size(); ++i) proxyIndex_.emplace(proxies[i].name, i);
  for (size_t i = 0; i < groups.size(); ++i) groupIndex_.emplace(groups[i].name, i);
}

// Linear search. The pointer stays valid until the providers vector reallocates.
ProviderEntry* Model::provider(const std::string& name) {
  for (auto& p : providers)
    if (p.name == name) return &p;
  return nullptr;
}

bool isBuiltinProxy(const std::string& name) {
  return std::find(kBuiltins.begin(), kBuiltins.end(), name) != kBuiltins.end();
}

std::string builtinKind(const std::string& name) {
  if (name == "DIRECT") return "Direct";
  if (name == "REJECT") return "Reject";
  if (name == "REJECT-DROP") return "RejectDrop";
  if (name == "PASS") return "Pass";
  // COMPATIBLE and any non-built-in name both map to "Compatible".
  return "Compatible";
}

std::string engineProxyKind(const std::string& t) {
  static const std::map<std::string, std::string> kinds = {
      {"ss", "Shadowsocks"},    {"ssr", "ShadowsocksR"},    {"vmess", "Vmess"},   {"vless", "Vless"},
      {"trojan", "Trojan"},     {"http", "Http"},           {"socks5", "Socks5"}, {"snell", "Snell"},
      {"hysteria", "Hysteria"}, {"hysteria2", "Hysteria2"}, {"tuic", "Tuic"},     {"wireguard", "WireGuard"},
      {"direct", "Direct"},     {"reject", "Reject"},       {"ssh", "Ssh"}};
  auto it = kinds.find(t);
  if (it != kinds.end()) return it->second;
  // Unknown types are passed through with the first letter capitalised: "foo" gives "Foo", and ""
  // stays "".
  std::string k = t;
  if (!k.empty()) k[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
  return k;
}

std::string engineGroupKind(const std::string& t) {
  if (t == "select") return "Selector";
  if (t == "url-test") return "URLTest";
  if (t == "fallback") return "Fallback";
  if (t == "load-balance") return "LoadBalance";
  if (t == "relay") return "Relay";
  // An empty result marks an unknown group type; buildModel refuses such groups.
  return {};
}

json yamlToJson(const std::string& text) {
  // Parse errors arrive as YAML exceptions; readYamlFile turns them into runtime_error.
  const YAML::Node root = YAML::Load(text);
  return convert(root);
}

json readYamlFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("open %1: %2").arg(path, f.errorString()).toStdString());
  const QByteArray bytes = f.readAll();
  json doc;
  try {
    doc = yamlToJson(bytes.toStdString());
  } catch (const YAML::Exception& e) {
    throw std::runtime_error(std::string("yaml: ") + e.what());
  }
  // An empty file counts as an empty configuration; any other non-mapping is an error.
  if (doc.is_null()) return json::object();
  if (!doc.is_object()) throw std::runtime_error("the configuration is not a mapping");
  return doc;
}

void refreshProviderMembers(Model& model, size_t ownProxies) {
  // Drops every proxy added from providers and keeps the first ownProxies, which are the profile's
  // own. Provider proxies are then added again from the providers' current lists, skipping names
  // already present and built-ins.
  model.proxies.resize(ownProxies);
  model.reindex();
  for (const auto& prov : model.providers)
    for (const auto& p : prov.proxies)
      if (!model.proxy(p.name) && !isBuiltinProxy(p.name)) model.addProxy(p);
  for (auto& g : model.groups) {
    // Each group's members are rebuilt as its listed names plus the current proxies of each
    // provider it uses. Include-all names are stored in listed, so they survive the rebuild.
    g.members = g.listed;
    for (const auto& use : g.uses)
      if (const ProviderEntry* prov = model.provider(use))
        for (const auto& p : prov->proxies) g.members.push_back(p.name);
  }
}

QString readProviderProxies(const json& doc, std::vector<ProxyEntry>& out) {
  // A null document or one without proxies is not an error and adds nothing. The loop stops at the
  // first bad entry, leaving the entries before it in out.
  if (doc.is_null()) return {};
  if (!doc.is_object()) return QStringLiteral("the provider content is not a mapping");
  if (!doc.contains("proxies") || doc["proxies"].is_null()) return {};
  if (!doc["proxies"].is_array()) return QStringLiteral("the provider's \"proxies\" is not a list");
  size_t i = 0;
  for (const auto& p : doc["proxies"]) {
    ProxyEntry e;
    const QString err = readProxy(p, i++, "proxies", e);
    if (!err.isEmpty()) return err;
    out.push_back(std::move(e));
  }
  return {};
}

// Works on a local Model and moves it into out only at the end, so out is left unchanged whenever
// an error text is returned.
QString buildModel(const json& config, const QString& homeDir, Model& out) {
  Model m;
  if (config.is_null()) {
    out = std::move(m);
    return {};
  }
  if (!config.is_object()) return QStringLiteral("the configuration is not a mapping");

  std::set<std::string> names;
  // Proxies and groups share one name space: a group named like a proxy is a duplicate.
  auto claim = [&](const std::string& name, const QString& where) -> QString {
    if (isBuiltinProxy(name) || name == "GLOBAL") return where + QStringLiteral(": the name is reserved");
    if (!names.insert(name).second) return where + QStringLiteral(": duplicate name");
    return {};
  };

  if (config.contains("mixed-port") && !config["mixed-port"].is_null()) {
    if (!config["mixed-port"].is_number_integer()) return QStringLiteral("\"mixed-port\" is not a number");
    // Read first, then range-checked, so both 0 and 65535 are accepted.
    m.mixedPort = config["mixed-port"].get<int>();
    if (m.mixedPort < 0 || m.mixedPort > 65535) return QStringLiteral("\"mixed-port\" is out of range");
  }
  if (config.contains("geox-url") && config["geox-url"].is_object())
    for (const auto& [key, value] : config["geox-url"].items())
      if (value.is_string()) m.geoxUrl[key] = value.get<std::string>();
  if (config.contains("mode") && config["mode"].is_string()) {
    m.mode = config["mode"].get<std::string>();
    // Lowercased before the check, so "Rule" is accepted and stored as "rule".
    for (auto& c : m.mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (m.mode != "rule" && m.mode != "global" && m.mode != "direct")
      return QStringLiteral("\"mode\" must be rule, global or direct");
  }
  if (config.contains("log-level") && config["log-level"].is_string())
    m.logLevel = config["log-level"].get<std::string>();

  if (config.contains("proxies") && !config["proxies"].is_null()) {
    if (!config["proxies"].is_array()) return QStringLiteral("\"proxies\" is not a list");
    size_t i = 0;
    for (const auto& p : config["proxies"]) {
      ProxyEntry e;
      QString err = readProxy(p, i, "proxies", e);
      if (err.isEmpty()) err = claim(e.name, at("proxies", i, e.name));
      if (!err.isEmpty()) return err;
      m.addProxy(std::move(e));
      ++i;
    }
  }
  // Boundary between the profile's own proxies and those that providers add below. include-all and
  // refreshProviderMembers rely on it.
  const size_t ownProxies = m.proxies.size();
  m.ownProxies = ownProxies;

  // Reads one providers mapping. Each entry's kind is fixed by the key it came from, and a problem
  // in any entry ends the whole build.
  auto readProviders = [&](const char* key, const char* kind) -> QString {
    if (!config.contains(key) || config[key].is_null()) return {};
    if (!config[key].is_object())
      return QStringLiteral("\"%1\" is not a mapping").arg(QString::fromLatin1(key));
    for (const auto& [name, p] : config[key].items()) {
      const QString where =
          QStringLiteral("%1 %2").arg(QString::fromLatin1(key), QString::fromStdString(name));
      if (!p.is_object()) return where + QStringLiteral(": not a mapping");
      ProviderEntry e;
      e.name = name;
      e.kind = kind;
      const std::string type = p.contains("type") ? text(p["type"]) : std::string();
      if (type == "http")
        e.vehicle = "HTTP";
      else if (type == "file")
        e.vehicle = "File";
      else if (type == "inline")
        e.vehicle = "Inline";
      else
        return where + QStringLiteral(": \"type\" must be http, file or inline");
      e.path = p.contains("path") ? text(p["path"]) : std::string();
      e.url = p.contains("url") ? text(p["url"]) : std::string();
      if (e.vehicle == "HTTP" && e.url.empty()) return where + QStringLiteral(": missing \"url\"");
      // Inline providers take their content from "payload". Proxy payloads go through the same
      // checks as a provider file, while rule payloads are only counted.
      if (e.vehicle == "Inline") {
        e.updatedAt = QDateTime::currentDateTimeUtc();
        if (std::string(kind) == "Proxy") {
          json doc = json::object();
          doc["proxies"] = p.value("payload", json::array());
          const QString err = readProviderProxies(doc, e.proxies);
          if (!err.isEmpty()) return where + QStringLiteral(": ") + err;
        } else if (p.contains("payload") && p["payload"].is_array()) {
          e.ruleCount = static_cast<int>(p["payload"].size());
        }
      } else if (!e.path.empty()) {
        // A cached provider file is read when present; a missing one is loaded later.
        QString path = QString::fromStdString(e.path);
        // Relative paths are resolved against homeDir.
        if (QFileInfo(path).isRelative()) path = QDir(homeDir).filePath(path);
        if (QFileInfo::exists(path)) {
          try {
            const json doc = readYamlFile(path);
            if (std::string(kind) == "Proxy") {
              const QString err = readProviderProxies(doc, e.proxies);
              if (!err.isEmpty()) return where + QStringLiteral(": ") + err;
            } else if (doc.contains("payload") && doc["payload"].is_array()) {
              e.ruleCount = static_cast<int>(doc["payload"].size());
            }
            // The file's modification time stands as the provider's update time.
            e.updatedAt = QFileInfo(path).lastModified().toUTC();
          } catch (const std::exception& ex) {
            return where + QStringLiteral(": ") + QString::fromUtf8(ex.what());
          }
        }
      }
      m.providers.push_back(std::move(e));
    }
    return {};
  };
  if (QString err = readProviders("proxy-providers", "Proxy"); !err.isEmpty()) return err;
  if (QString err = readProviders("rule-providers", "Rule"); !err.isEmpty()) return err;
  // Added only after both provider kinds are read. Names already taken, or built-in, are skipped
  // silently, yet a group using that provider still lists the name as a member.
  for (const auto& prov : m.providers)
    for (const auto& p : prov.proxies)
      if (!m.proxy(p.name) && !isBuiltinProxy(p.name)) m.addProxy(p);

  if (config.contains("proxy-groups") && !config["proxy-groups"].is_null()) {
    if (!config["proxy-groups"].is_array()) return QStringLiteral("\"proxy-groups\" is not a list");
    size_t i = 0;
    for (const auto& g : config["proxy-groups"]) {
      GroupEntry e;
      if (!g.is_object()) return at("proxy-groups", i, {}) + QStringLiteral(": not a mapping");
      e.name = g.contains("name") ? text(g["name"]) : std::string();
      if (e.name.empty()) return at("proxy-groups", i, {}) + QStringLiteral(": missing \"name\"");
      const QString where = at("proxy-groups", i, e.name);
      if (QString err = claim(e.name, where); !err.isEmpty()) return err;
      e.type = g.contains("type") ? text(g["type"]) : std::string();
      if (engineGroupKind(e.type).empty())
        return where + QStringLiteral(": unknown type \"%1\"").arg(QString::fromStdString(e.type));
      if (g.contains("url")) e.url = text(g["url"]);
      if (g.contains("hidden") && g["hidden"].is_boolean()) e.hidden = g["hidden"];
      if (g.contains("icon")) e.icon = text(g["icon"]);
      // Set only by an actual entry, so "proxies: []" alone still fails the check below.
      bool any = false;
      if (g.contains("proxies") && !g["proxies"].is_null()) {
        if (!g["proxies"].is_array()) return where + QStringLiteral(": \"proxies\" is not a list");
        for (const auto& n : g["proxies"]) {
          e.listed.push_back(text(n));
          e.members.push_back(text(n));
          any = true;
        }
      }
      if (g.contains("use") && !g["use"].is_null()) {
        if (!g["use"].is_array()) return where + QStringLiteral(": \"use\" is not a list");
        for (const auto& n : g["use"]) {
          ProviderEntry* prov = m.provider(text(n));
          // The name must belong to a provider of the Proxy kind; rule providers do not count.
          if (!prov || prov->kind != "Proxy")
            return where +
                   QStringLiteral(": proxy provider \"%1\" not found").arg(QString::fromStdString(text(n)));
          e.uses.push_back(prov->name);
          for (const auto& p : prov->proxies) e.members.push_back(p.name);
          any = true;
        }
      }
      // Adds only the profile's own proxies (the first ownProxies), and records them in listed as
      // well as members.
      if (g.value("include-all", false) == true || g.value("include-all-proxies", false) == true) {
        for (size_t k = 0; k < ownProxies; ++k) {
          e.listed.push_back(m.proxies[k].name);
          e.members.push_back(m.proxies[k].name);
        }
        any = true;
      }
      if (!any) return where + QStringLiteral(": missing \"proxies\" or \"use\"");
      m.addGroup(std::move(e));
      ++i;
    }
  }

  // Every member must exist, and groups must not contain themselves.
  for (size_t i = 0; i < m.groups.size(); ++i) {
    const auto& g = m.groups[i];
    for (const auto& member : g.members) {
      if (!isBuiltinProxy(member) && !m.proxy(member) && !m.group(member))
        return at("proxy-groups", i, g.name) +
               QStringLiteral(": member \"%1\" not found").arg(QString::fromStdString(member));
    }
  }
  // Depth-first search. For A → B → A, A is marked 1, then B is marked 1, and reaching A again
  // while it is still 1 reports a loop. A name that is not a group ends a branch.
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::function<bool(const std::string&)> cyclic = [&](const std::string& name) {
    const GroupEntry* g = m.group(name);
    if (!g) return false;
    int& s = state[name];
    if (s == 1) return true;
    if (s == 2) return false;
    s = 1;
    for (const auto& member : g->members)
      if (cyclic(member)) return true;
    // Groups whose whole subtree was searched are marked 2 and are not searched again.
    state[name] = 2;
    return false;
  };
  for (const auto& g : m.groups)
    if (cyclic(g.name))
      return QStringLiteral("proxy group %1: loop detected").arg(QString::fromStdString(g.name));

  // "rules" is preferred over "rule" when both keys are present.
  const char* rulesKey = config.contains("rules") ? "rules" : (config.contains("rule") ? "rule" : nullptr);
  if (rulesKey && !config[rulesKey].is_null()) {
    if (!config[rulesKey].is_array()) return QStringLiteral("\"rules\" is not a list");
    size_t i = 0;
    for (const auto& r : config[rulesKey]) {
      if (!r.is_string()) return at("rules", i, {}) + QStringLiteral(": not a text");
      const std::string rule = r.get<std::string>();
      const std::string target = ruleTarget(rule);
      // GLOBAL is accepted as a target even though no proxy or group may take that name.
      if (!target.empty() && !isBuiltinProxy(target) && !m.proxy(target) && !m.group(target) &&
          target != "GLOBAL")
        return at("rules", i, {}) + QStringLiteral(" \"%1\": target \"%2\" not found")
                                        .arg(QString::fromStdString(rule), QString::fromStdString(target));
      m.rules.push_back(rule);
      ++i;
    }
  }
  out = std::move(m);
  return {};
}

}  // namespace tessaric
