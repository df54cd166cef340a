/*
 * Turns the engine-parsed profile into the effective configuration: mergeChecked overwrites fixed
 * keys with the overlay's values or defaults, then merges the TUN, sniffer, provider, hosts, DNS
 * and rule sections in place. A section of the wrong shape raises a BuildError naming its path,
 * and mergeRealConfig turns any other standard exception into one. A packed rule list stays
 * packed, with added rules packed in front.
 */
#include "builder/config_merge.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <optional>

#include "models/packed_names.h"
#include "models/rule.h"

namespace velmora::builder {

namespace {

// Gives a shared static null for a non-map or a missing key, so lookups can chain through absent
// sections without inserting keys, unlike operator[].
const Json& field(const Json& obj, const char* key) {
  static const Json null;
  if (!obj.is_object()) return null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

// Makes room for `extra` more keys in the map `obj` by moving its values. The map keeps its
// entries in a vector of pairs with constant keys, which grows by copying every value: one new
// key past its room would copy a whole configuration.
void makeRoom(Json& obj, std::size_t extra) {
  auto& entries = obj.get_ref<Json::object_t&>();
  // When there is already room, nothing moves. Otherwise keys are copied, because they are
  // constant, and values are moved into a vector reserved once; the swap leaves the moved-from
  // values in the old vector, which is freed on return.
  if (entries.capacity() >= entries.size() + extra) return;
  Json::object_t grown;
  grown.reserve(entries.size() + extra);
  for (auto& entry : entries) grown.emplace_back(entry.first, std::move(entry.second));
  entries.swap(grown);
}

// The section under `key` as a map; an absent or null one becomes an empty map.
Json& ensureMap(Json& obj, const char* key, const std::string& where) {
  // operator[] inserts the key when it is absent, so the section always exists afterwards, at
  // least as an empty map.
  Json& v = obj[key];
  if (v.is_null()) v = Json::object();
  if (!v.is_object()) throw BuildError("\"" + where + "\" is not a map");
  return v;
}

std::vector<std::string> textList(const Json& v, const std::string& where) {
  std::vector<std::string> out;
  // An absent or null list reads as empty; any other non-list, or a non-text element, raises with
  // the path in the message.
  if (v.is_null()) return out;
  if (!v.is_array()) throw BuildError("\"" + where + "\" is not a list");
  out.reserve(v.size());
  for (const Json& e : v) {
    if (!e.is_string()) throw BuildError("\"" + where + "\" holds a value that is not a text");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The text form of a scalar as the engine expects a port given as text.
Json asText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return v;
    case Json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float:
      return v.dump();  // 8080.0 stays "8080.0", as written
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case Json::value_t::null:
      return "null";
    default:
      // Lists and maps become compact JSON text; invalid UTF-8 inside them is replaced instead of
      // throwing.
      return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

// A list when the value names two or more entries, else the value unchanged.
Json splitOrKeep(const Json& value) {
  if (!value.is_string()) return value;
  const std::string& text = value.get_ref<const std::string&>();
  auto pieces = splitAddresses(text);
  if (pieces.size() < 2) return value;
  Json list = Json::array();
  for (auto& p : pieces) list.push_back(std::move(p));
  return list;
}

void redirectProviders(Json& raw, const char* section, const char* kind, const MergeInput& in) {
  auto it = raw.find(section);
  // An absent or null section is left alone; only entries of type "http" with a text url get a
  // path, overwriting any path the profile gave.
  if (it == raw.end() || it->is_null()) return;
  if (!it->is_object()) throw BuildError(std::string("\"") + section + "\" is not a map");
  for (auto p = it->begin(); p != it->end(); ++p) {
    Json& provider = p.value();
    if (provider.is_null()) continue;
    if (!provider.is_object())
      throw BuildError(std::string("\"") + section + "\" → \"" + p.key() + "\" is not a map");
    const Json& type = field(provider, "type");
    if (!(type.is_string() && type.get_ref<const std::string&>() == "http")) continue;
    const Json& url = field(provider, "url");
    if (url.is_null()) continue;
    if (!url.is_string())
      throw BuildError(std::string("the url of \"") + section + "\" → \"" + p.key() + "\" is not a text");
    provider["path"] = providerCachePath(in.profilesDir, in.profileId, kind, url.get<std::string>());
  }
}

void mergeDns(Json& raw, const MergeInput& in) {
  Json& dns = ensureMap(raw, "dns", "dns");
  const Json& enable = field(dns, "enable");
  const bool profileDnsOn = enable.is_boolean() && enable.get<bool>();
  // When the override is asked for or the profile's DNS is not enabled, the overlay's DNS map
  // (empty if it has none) replaces the profile's whole section.
  if (in.overrideDns || !profileDnsOn) {
    Json chosen = field(in.overlay, "dns");
    if (!chosen.is_object()) chosen = Json::object();
    if (!profileDnsOn) {
      Json& ns = chosen["nameserver"];
      if (ns.is_null()) ns = Json::array();
      if (!ns.is_array()) throw BuildError("the DNS option \"nameserver\" is not a list");
      ns.push_back("system://");
    }
    // The policy is rebuilt from the overlay's map alone, each value that names several addresses
    // becoming a list; a missing or non-map policy gives an empty one.
    Json policy = Json::object();
    const Json& given = field(chosen, "nameserver-policy");
    if (given.is_object())
      for (auto it = given.begin(); it != given.end(); ++it) policy[it.key()] = splitOrKeep(it.value());
    chosen["nameserver-policy"] = std::move(policy);
    raw["dns"] = std::move(chosen);
  }
  if (in.appendSystemDns) {
    Json& target = raw["dns"];
    auto ns = textList(field(target, "nameserver"), "dns → nameserver");
    bool has = false;
    for (const auto& s : ns) has = has || s == "system://";
    if (!has) {
      Json list = Json::array();
      for (auto& s : ns) list.push_back(std::move(s));
      list.push_back("system://");
      target["nameserver"] = std::move(list);
    }
  }
}

bool isMatchTarget(const ParsedRule& r) {
  if (!r.ruleTarget) return false;
  std::string t = *r.ruleTarget;
  for (auto& c : t)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return t == "MATCH";
}

// The added rules (a MATCH among them sent where the profile's last MATCH sends) before the
// profile's own. Rules as the engine's reply brings them are one packed list
// (models/packed_names.h): a large rule set is copied once, as bytes, and never held as one
// JSON text per rule beside itself.
void mergeRules(Json& raw, const MergeInput& in) {
  Json packedRules;
  std::vector<std::string> profileRules;
  if (auto it = raw.find("rules"); it != raw.end()) {
    if (packed::isPackedNames(*it))
      packedRules = std::move(*it);
    else
      profileRules = textList(*it, "rules");
    // The list is taken out of the map and set again at the end, so "rules" is put back as the
    // last key.
    raw.erase(it);
  }
  // The profile's rules from the last one back, until `f` says it has seen enough.
  const auto backwards = [&](const auto& f) {
    if (!packedRules.is_binary()) {
      for (auto r = profileRules.rbegin(); r != profileRules.rend(); ++r)
        if (f(*r)) return;
      return;
    }
    // The packed list is read forward into views of its bytes, which stay valid while packedRules
    // lives, then walked from the end.
    std::vector<std::string_view> all;
    packed::forEachPackedName(packedRules, [&](std::string_view rule) { all.push_back(rule); });
    for (auto r = all.rbegin(); r != all.rend(); ++r)
      if (f(std::string(*r))) return;
  };
  Json rules = Json::array();
  if (!in.addedRules.empty()) {
    std::vector<ParsedRule> parsed;
    parsed.reserve(in.addedRules.size());
    bool wantsMatch = false;
    for (const auto& text : in.addedRules) {
      try {
        parsed.push_back(ParsedRule::parseString(text));
      } catch (const RuleParseError& e) {
        throw BuildError("added rule \"" + text + "\": " + e.what());
      }
      wantsMatch = wantsMatch || isMatchTarget(parsed.back());
    }
    std::optional<std::string> fallback;
    if (wantsMatch) {
      backwards([&](const std::string& text) {
        try {
          const ParsedRule p = ParsedRule::parseString(text);
          // Stops at the last profile rule whose action is MATCH with a non-empty target; texts
          // that fail to parse are passed over.
          if (p.ruleAction == RuleAction::MATCH && p.ruleTarget && !p.ruleTarget->empty())
            fallback = *p.ruleTarget;
        } catch (const RuleParseError&) {
          // not a rule the engine would hold, so no MATCH rule either
        }
        return fallback.has_value();
      });
    }
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      // When the profile ends in a MATCH rule to "Proxy", an added rule targeting MATCH is
      // rewritten to target "Proxy"; without such a rule it stays as written. Other added rules
      // keep their original text.
      if (fallback && isMatchTarget(parsed[i])) {
        ParsedRule r = parsed[i];
        r.ruleTarget = *fallback;
        rules.push_back(r.value());
      } else {
        rules.push_back(in.addedRules[i]);
      }
    }
  }
  if (packedRules.is_binary()) {
    // With no added rules the packed list goes back untouched; otherwise the added rules are
    // packed and put in front of it.
    raw["rules"] = rules.empty()
                       ? std::move(packedRules)
                       : packed::concatPacked(packed::packNames(rules.get_ref<const Json::array_t&>()),
                                              std::move(packedRules));
    return;
  }
  for (auto& r : profileRules) rules.push_back(std::move(r));
  raw["rules"] = std::move(rules);
}

Json mergeChecked(Json raw, const MergeInput& in) {
  if (raw.is_null()) raw = Json::object();
  if (!raw.is_object()) throw BuildError("the profile is not a map");
  // Every key set below at most once, and a few more.
  makeRoom(raw, 40);
  const Json& ov = in.overlay;
  auto take = [&](const char* key, Json fallback) {
    const Json& v = field(ov, key);
    return v.is_null() ? std::move(fallback) : v;
  };

  raw["external-controller"] = take("external-controller", "");
  raw["external-ui"] = "";
  raw["interface-name"] = "";
  raw["external-ui-url"] = "";
  raw["tcp-concurrent"] = take("tcp-concurrent", true);
  raw["unified-delay"] = take("unified-delay", true);
  raw["ipv6"] = take("ipv6", false);
  raw["log-level"] = take("log-level", "error");
  // Placed here so that a profile without them lists them before keep-alive-interval.
  raw["port"] = 0;
  raw["socks-port"] = 0;
  raw["keep-alive-interval"] = take("keep-alive-interval", 30);
  raw["mixed-port"] = take("mixed-port", 7890);
  // Assigning an existing key keeps its place, so these stay where the first assignment put them.
  raw["port"] = take("port", 0);
  raw["socks-port"] = take("socks-port", 0);
  raw["redir-port"] = take("redir-port", 0);
  raw["tproxy-port"] = take("tproxy-port", 0);
  raw["find-process-mode"] = take("find-process-mode", "always");
  raw["allow-lan"] = take("allow-lan", false);
  raw["mode"] = take("mode", "rule");

  {
    Json& tun = ensureMap(raw, "tun", "tun");
    const Json& real = field(ov, "tun");
    // Only these six keys of the real TUN, and only the non-null ones, overwrite the profile's;
    // its other TUN keys stay.
    for (const char* key : {"enable", "device", "dns-hijack", "stack", "route-address", "auto-route"}) {
      const Json& v = field(real, key);
      if (!v.is_null()) tun[key] = v;
    }
  }
  raw["geodata-loader"] = take("geodata-loader", "memconservative");

  if (auto sn = raw.find("sniffer"); sn != raw.end() && sn->is_object()) {
    if (auto sniff = sn->find("sniff"); sniff != sn->end() && !sniff->is_null()) {
      if (!sniff->is_object()) throw BuildError("\"sniffer\" → \"sniff\" is not a map");
      for (auto& entry : *sniff) {
        if (!entry.is_object()) continue;
        auto ports = entry.find("ports");
        if (ports == entry.end() || !ports->is_array()) continue;
        // Each port becomes text, so 443 becomes "443"; an absent or non-map sniffer, non-map
        // entries and entries without a ports list are left as they are.
        for (auto& p : *ports) p = asText(p);
      }
    }
  }

  // Checked as a map here so that a non-map "profile" raises a named error, not a type error from
  // the assignment below.
  ensureMap(raw, "profile", "profile");
  redirectProviders(raw, "proxy-providers", "proxies", in);
  redirectProviders(raw, "rule-providers", "rules", in);
  raw["profile"]["store-selected"] = false;
  raw["geox-url"] = take("geox-url", Json::object());
  {
    const Json& ua = field(ov, "global-ua");
    raw["global-ua"] = ua.is_string() ? ua : Json(in.packageUa);
  }

  {
    Json& hosts = ensureMap(raw, "hosts", "hosts");
    const Json& given = field(ov, "hosts");
    if (given.is_object())
      for (auto it = given.begin(); it != given.end(); ++it) hosts[it.key()] = splitOrKeep(it.value());
  }
  mergeDns(raw, in);
  mergeRules(raw, in);
  return raw;
}

}  // namespace

std::vector<std::string> splitAddresses(const std::string& value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const auto sep = [](char c) { return c == ',' || c == ' ' || c == ';'; };
  while (i < value.size()) {
    while (i < value.size() && sep(value[i])) ++i;
    std::size_t j = i;
    while (j < value.size() && !sep(value[j])) ++j;
    // Runs of commas, blanks and semicolons separate; the j > i test drops empty pieces, so "a,,
    // b;" gives "a" and "b" and an empty text gives none.
    if (j > i) out.emplace_back(value, i, j - i);
    i = j;
  }
  return out;
}

std::string providerCachePath(const std::string& profilesDir, const std::string& profileId, const char* kind,
                              const std::string& url) {
  // The MD5 of the URL's bytes, as 32 lower-case hex digits, names the file: profilesDir "/d", id
  // "p1" and kind "rules" give "/d/providers/p1/rules/" followed by the digest.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromRawData(url.data(), static_cast<qsizetype>(url.size())),
                               QCryptographicHash::Md5)
          .toHex();
  std::string path = profilesDir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "providers/";
  path += profileId;
  path += '/';
  path += kind;
  path += '/';
  path.append(digest.constData(), static_cast<std::size_t>(digest.size()));
  return path;
}

Json mergeRealConfig(Json raw, const MergeInput& in) {
  try {
    return mergeChecked(std::move(raw), in);
  } catch (const BuildError&) {
    throw;
  } catch (const std::exception& e) {
    throw BuildError(e.what());
  }
}

}  // namespace velmora::builder
