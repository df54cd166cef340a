/*
 * Record types whose fields() tuples bind each member to its key: tun, DNS with its fallback
 * filter, geo data sources, proxy groups and the top-level options, plus codecs for group types,
 * process-lookup modes and sections that reset to defaults. ClashConfig nests Tun, Dns and GeoXUrl
 * through SafeSectionCodec, so a read error inside one of them costs only that section, which then
 * holds its member initialisers. ProxyGroup entries carry their own required name and type. Every
 * type compares by defaulted operator==.
 */
#pragma once

// The engine options the user lays over every profile. JSON keys are the
// engine's own configuration keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "enum/enum.h"
#include "models/record.h"

// The member initialisers are the values a reset tun section takes; the third text in a field()
// call is the hyphenated engine key used in place of the member name.
struct Tun {
  static constexpr std::string_view kName = "Tun";
  bool enable = false;
  std::string device = "Velmora";
  bool autoRoute = false;
  TunStack stack = TunStack::mixed;
  std::vector<std::string> dnsHijack{"any:53"};
  // Empty by default, and getRealTun empties it whatever was stored.
  std::vector<std::string> routeAddress;

  // Compares every member, the vectors element by element.
  bool operator==(const Tun&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("enable", &Tun::enable),
                      field("device", &Tun::device),
                      field("autoRoute", &Tun::autoRoute, "auto-route"),
                      field("stack", &Tun::stack),
                      field("dnsHijack", &Tun::dnsHijack, "dns-hijack"),
                      field("routeAddress", &Tun::routeAddress, "route-address")};
  }

  // The interface as handed to the engine on a desktop: automatic routes, no route list.
  Tun getRealTun(RouteMode routeMode) const;
};

// Read as a plain member of Dns, not through SafeSectionCodec, so a read error here fails the
// whole dns section, which then takes Dns{} including this filter's defaults.
struct FallbackFilter {
  static constexpr std::string_view kName = "FallbackFilter";
  bool geoip = true;
  std::string geoipCode = "CN";
  std::vector<std::string> geosite{"gfw"};
  std::vector<std::string> ipcidr{"240.0.0.0/4"};
  std::vector<std::string> domain{"+.google.com", "+.facebook.com", "+.youtube.com"};

  bool operator==(const FallbackFilter&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("geoip", &FallbackFilter::geoip),
                      field("geoipCode", &FallbackFilter::geoipCode, "geoip-code"),
                      field("geosite", &FallbackFilter::geosite), field("ipcidr", &FallbackFilter::ipcidr),
                      field("domain", &FallbackFilter::domain)};
  }
};

// enable is true by default, so a dns section that fails to read leaves DNS on.
struct Dns {
  static constexpr std::string_view kName = "Dns";
  bool enable = true;
  std::string listen = "0.0.0.0:1053";
  bool preferH3 = false;
  bool useHosts = true;
  bool useSystemHosts = true;
  bool respectRules = false;
  bool ipv6 = false;
  std::vector<std::string> defaultNameserver{"223.5.5.5"};
  // The fake-ip mode is the default, paired with the fakeIpRange and fakeIpFilter defaults below.
  DnsMode enhancedMode = DnsMode::fakeIp;
  std::string fakeIpRange = "198.18.0.1/16";
  std::vector<std::string> fakeIpFilter{"*.lan", "time.windows.com"};
  // Domain patterns mapped to the server that resolves them; three entries by default.
  OrderedMap<std::string, std::string> nameserverPolicy{{"www.example.com", "114.114.114.114"},
                                                        {"+.internal.example.com", "10.0.0.1"},
                                                        {"geosite:cn", "https://doh.pub/dns-query"}};
  std::vector<std::string> nameserver{"https://doh.pub/dns-query", "https://dns.alidns.com/dns-query"};
  std::vector<std::string> fallback{"tls://8.8.4.4", "tls://1.1.1.1"};
  std::vector<std::string> proxyServerNameserver{"https://doh.pub/dns-query"};
  FallbackFilter fallbackFilter;

  bool operator==(const Dns&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("enable", &Dns::enable),
                      field("listen", &Dns::listen),
                      field("preferH3", &Dns::preferH3, "prefer-h3"),
                      field("useHosts", &Dns::useHosts, "use-hosts"),
                      field("useSystemHosts", &Dns::useSystemHosts, "use-system-hosts"),
                      field("respectRules", &Dns::respectRules, "respect-rules"),
                      field("ipv6", &Dns::ipv6),
                      field("defaultNameserver", &Dns::defaultNameserver, "default-nameserver"),
                      field("enhancedMode", &Dns::enhancedMode, "enhanced-mode"),
                      field("fakeIpRange", &Dns::fakeIpRange, "fake-ip-range"),
                      field("fakeIpFilter", &Dns::fakeIpFilter, "fake-ip-filter"),
                      field("nameserverPolicy", &Dns::nameserverPolicy, "nameserver-policy"),
                      field("nameserver", &Dns::nameserver),
                      field("fallback", &Dns::fallback),
                      field("proxyServerNameserver", &Dns::proxyServerNameserver, "proxy-server-nameserver"),
                      field("fallbackFilter", &Dns::fallbackFilter, "fallback-filter")};
  }
};

// Download sources of the four geo databases; read under the geox-url key through
// SafeSectionCodec, so one bad entry restores all four defaults.
struct GeoXUrl {
  static constexpr std::string_view kName = "GeoXUrl";
  std::string mmdb = "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb";
  std::string asn = "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb";
  std::string geoip = "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat";
  std::string geosite = "https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat";

  bool operator==(const GeoXUrl&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("mmdb", &GeoXUrl::mmdb), field("asn", &GeoXUrl::asn),
                      field("geoip", &GeoXUrl::geoip), field("geosite", &GeoXUrl::geosite)};
  }
};

namespace rec {
// Profile form of a group type: "select", "url-test", ...
struct GroupProfileTextCodec {
  // A value that is not text fails with a type error at p; text that parseProfileType rejects
  // throws UnsupportedGroupType, which becomes a read failure at the same path carrying its
  // message.
  template <class J>
  static GroupType read(const J& v, const PathNode& p) {
    if (!v.is_string()) failType(p, "a text", v);
    try {
      return parseProfileType(v.template get_ref<const std::string&>());
    } catch (const UnsupportedGroupType& e) {
      fail(p, e.what());
    }
  }
  // Writes the profile text of the type, the form read accepts.
  static ojson write(GroupType t) { return std::string(profileText(t)); }
};

// Any unmatched text reads as `always`.
struct FindProcessModeCodec {
  // Only text is accepted; fromWire's empty result maps to always, so an unknown name reads as
  // always and is written back as always's wire text rather than the original.
  template <class J>
  static FindProcessMode read(const J& v, const PathNode& p) {
    if (!v.is_string()) failType(p, "a text", v);
    return fromWire<FindProcessMode>(v.template get_ref<const std::string&>())
        .value_or(FindProcessMode::always);
  }
  static ojson write(FindProcessMode m) { return std::string(wireText(m)); }
};

// A section that must be an object when present; an error inside it costs only
// the section, which then takes its whole default.
template <class S>
struct SafeSectionCodec {
  // The object check runs before the try, so a present section that is not an object is not
  // absorbed here and fails the read.
  template <class J>
  static S read(const J& v, const PathNode& p) {
    if (!v.is_object()) failType(p, "an object", v);
    try {
      return readRecord<S>(v, p);
    } catch (const ReadError&) {
      return S{};
    }
  }
  static ojson write(const S& s) { return writeRecord(s); }
};
}  // namespace rec

// Every member but name and type is an optional, keeping not set apart from any value.
struct ProxyGroup {
  static constexpr std::string_view kName = "ProxyGroup";
  std::string name;
  GroupType type = GroupType::Selector;
  std::optional<std::vector<std::string>> proxies;
  std::optional<std::vector<std::string>> use;
  std::optional<std::int64_t> interval;
  std::optional<bool> lazy;
  std::optional<std::string> url;
  std::optional<std::int64_t> timeout;
  std::optional<std::int64_t> maxFailedTimes;
  std::optional<std::string> filter;
  std::optional<std::string> excludeFilter;  // stored under "expected-filter", as existing documents have it
  std::optional<std::string> excludeType;
  // Typed as JsonValue, so any JSON shape fits here.
  std::optional<JsonValue> expectedStatus;
  std::optional<bool> hidden;
  std::optional<std::string> icon;

  bool operator==(const ProxyGroup&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // Only name and type carry rec::kRequired; the type goes through GroupProfileTextCodec instead
    // of the enum's default field form.
    return std::tuple{field("name", &ProxyGroup::name, rec::kRequired),
                      field<rec::GroupProfileTextCodec>("type", &ProxyGroup::type, rec::kRequired),
                      field("proxies", &ProxyGroup::proxies),
                      field("use", &ProxyGroup::use),
                      field("interval", &ProxyGroup::interval),
                      field("lazy", &ProxyGroup::lazy),
                      field("url", &ProxyGroup::url),
                      field("timeout", &ProxyGroup::timeout),
                      field("maxFailedTimes", &ProxyGroup::maxFailedTimes, "max-failed-times"),
                      field("filter", &ProxyGroup::filter),
                      field("excludeFilter", &ProxyGroup::excludeFilter, "expected-filter"),
                      field("excludeType", &ProxyGroup::excludeType, "exclude-type"),
                      field("expectedStatus", &ProxyGroup::expectedStatus, "expected-status"),
                      field("hidden", &ProxyGroup::hidden),
                      field("icon", &ProxyGroup::icon)};
  }
};

// Top-level options; the member initialisers are the defaults of a new configuration.
struct ClashConfig {
  static constexpr std::string_view kName = "ClashConfig";
  std::int64_t mixedPort = 7890;
  std::int64_t socksPort = 0;
  std::int64_t port = 0;
  std::int64_t redirPort = 0;
  std::int64_t tproxyPort = 0;
  Mode mode = Mode::rule;
  bool allowLan = false;
  LogLevel logLevel = LogLevel::error;
  bool ipv6 = false;
  // Read through FindProcessModeCodec, so an unknown mode text does not fail the configuration.
  FindProcessMode findProcessMode = FindProcessMode::always;
  std::int64_t keepAliveInterval = 30;
  bool unifiedDelay = true;
  bool tcpConcurrent = true;
  Tun tun;
  Dns dns;
  GeoXUrl geoXUrl;
  GeodataLoader geodataLoader = GeodataLoader::memconservative;
  std::vector<ProxyGroup> proxyGroups;  // carried only
  std::vector<std::string> rule;        // carried only
  std::optional<std::string> globalUa;
  ExternalControllerStatus externalController = ExternalControllerStatus::close;
  OrderedMap<std::string, std::string> hosts;

  // Compares every member, nested sections and proxy groups included.
  bool operator==(const ClashConfig&) const = default;
  static constexpr auto fields() {
    using rec::field;
    // tun, dns and geox-url go through SafeSectionCodec and find-process-mode through
    // FindProcessModeCodec; the other members use their default field reading, so a bad value in
    // one of them, mixed-port for one, is not absorbed by this record.
    return std::tuple{field("mixedPort", &ClashConfig::mixedPort, "mixed-port"),
                      field("socksPort", &ClashConfig::socksPort, "socks-port"),
                      field("port", &ClashConfig::port),
                      field("redirPort", &ClashConfig::redirPort, "redir-port"),
                      field("tproxyPort", &ClashConfig::tproxyPort, "tproxy-port"),
                      field("mode", &ClashConfig::mode),
                      field("allowLan", &ClashConfig::allowLan, "allow-lan"),
                      field("logLevel", &ClashConfig::logLevel, "log-level"),
                      field("ipv6", &ClashConfig::ipv6),
                      field<rec::FindProcessModeCodec>("findProcessMode", &ClashConfig::findProcessMode,
                                                       "find-process-mode"),
                      field("keepAliveInterval", &ClashConfig::keepAliveInterval, "keep-alive-interval"),
                      field("unifiedDelay", &ClashConfig::unifiedDelay, "unified-delay"),
                      field("tcpConcurrent", &ClashConfig::tcpConcurrent, "tcp-concurrent"),
                      field<rec::SafeSectionCodec<Tun>>("tun", &ClashConfig::tun),
                      field<rec::SafeSectionCodec<Dns>>("dns", &ClashConfig::dns),
                      field<rec::SafeSectionCodec<GeoXUrl>>("geoXUrl", &ClashConfig::geoXUrl, "geox-url"),
                      field("geodataLoader", &ClashConfig::geodataLoader, "geodata-loader"),
                      field("proxyGroups", &ClashConfig::proxyGroups, "proxy-groups"),
                      field("rule", &ClashConfig::rule),
                      field("globalUa", &ClashConfig::globalUa, "global-ua"),
                      field("externalController", &ClashConfig::externalController, "external-controller"),
                      field("hosts", &ClashConfig::hosts)};
  }
};
