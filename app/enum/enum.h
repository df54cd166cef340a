#pragma once

// Every closed set of values of the application, with wire texts and the
// small operations that belong to them. Declared order matters where lists
// are built from all values.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "enum/enum_base.h"

// Some C libraries' <math.h> (MinGW in GNU mode) define DOMAIN for matherr; it is a rule kind here.
#ifdef DOMAIN
#undef DOMAIN
#endif

// clang-format off
#define VM_SUPPORT_PLATFORM(X, W) X(Windows) X(MacOS) X(Linux) X(Android)
VM_ENUM(SupportPlatform, VM_SUPPORT_PLATFORM)

#define VM_GROUP_TYPE(X, W) X(Selector) X(URLTest) X(Fallback) X(LoadBalance) X(Relay)
VM_ENUM(GroupType, VM_GROUP_TYPE)

#define VM_MODE(X, W) X(rule) X(global) X(direct)
VM_ENUM(Mode, VM_MODE)

#define VM_VIEW_MODE(X, W) X(mobile) X(laptop) X(desktop)
VM_ENUM(ViewMode, VM_VIEW_MODE)

#define VM_LOG_LEVEL(X, W) X(debug) X(info) X(warning) X(error) X(silent)
VM_ENUM(LogLevel, VM_LOG_LEVEL)

#define VM_TRAFFIC_UNIT(X, W) X(B) X(KB) X(MB) X(GB) X(TB)
VM_ENUM(TrafficUnit, VM_TRAFFIC_UNIT)

#define VM_NAVIGATION_ITEM_MODE(X, W) X(mobile) X(desktop) X(more)
VM_ENUM(NavigationItemMode, VM_NAVIGATION_ITEM_MODE)

#define VM_PROXIES_SORT_TYPE(X, W) X(none) X(delay) X(name)
VM_ENUM(ProxiesSortType, VM_PROXIES_SORT_TYPE)

#define VM_TUN_STACK(X, W) X(gvisor) X(system) X(mixed)
VM_ENUM(TunStack, VM_TUN_STACK)

#define VM_ACCESS_CONTROL_MODE(X, W) X(acceptSelected) X(rejectSelected)
VM_ENUM(AccessControlMode, VM_ACCESS_CONTROL_MODE)

#define VM_ACCESS_SORT_TYPE(X, W) X(none) X(name) X(time)
VM_ENUM(AccessSortType, VM_ACCESS_SORT_TYPE)

#define VM_PROFILE_TYPE(X, W) X(file) X(url)
VM_ENUM(ProfileType, VM_PROFILE_TYPE)

// On the wire a number (0 / -1), not a text; see resultTypeCode().
#define VM_RESULT_TYPE(X, W) W(success, "0") W(error, "-1")
VM_ENUM(ResultType, VM_RESULT_TYPE)

#define VM_CORE_EVENT_TYPE(X, W) X(log) X(delay) X(request) X(loaded) X(crash)
VM_ENUM(CoreEventType, VM_CORE_EVENT_TYPE)

#define VM_FIND_PROCESS_MODE(X, W) X(always) X(off)
VM_ENUM(FindProcessMode, VM_FIND_PROCESS_MODE)

#define VM_RECOVERY_OPTION(X, W) X(all) X(onlyProfiles)
VM_ENUM(RecoveryOption, VM_RECOVERY_OPTION)

#define VM_CHIP_TYPE(X, W) X(action) X(delete_)
VM_ENUM(ChipType, VM_CHIP_TYPE)

#define VM_COMMON_CARD_TYPE(X, W) X(plain) X(filled)
VM_ENUM(CommonCardType, VM_COMMON_CARD_TYPE)

#define VM_PROXIES_TYPE(X, W) X(tab) X(list)
VM_ENUM(ProxiesType, VM_PROXIES_TYPE)

#define VM_PROXIES_LAYOUT(X, W) X(loose) X(standard) X(tight)
VM_ENUM(ProxiesLayout, VM_PROXIES_LAYOUT)

#define VM_PROXY_CARD_TYPE(X, W) X(expand) X(shrink) X(min)
VM_ENUM(ProxyCardType, VM_PROXY_CARD_TYPE)

#define VM_DNS_MODE(X, W) X(normal) W(fakeIp, "fake-ip") W(redirHost, "redir-host") X(hosts)
VM_ENUM(DnsMode, VM_DNS_MODE)

#define VM_EXTERNAL_CONTROLLER_STATUS(X, W) W(close, "") W(open, "127.0.0.1:9090")
VM_ENUM(ExternalControllerStatus, VM_EXTERNAL_CONTROLLER_STATUS)

#define VM_KEYBOARD_MODIFIER(X, W) X(alt) X(capsLock) X(control) X(fn) X(meta) X(shift)
VM_ENUM(KeyboardModifier, VM_KEYBOARD_MODIFIER)

#define VM_HOT_ACTION(X, W) X(start) X(view) X(mode) X(proxy) X(tun)
VM_ENUM(HotAction, VM_HOT_ACTION)

#define VM_PROXIES_ICON_STYLE(X, W) X(none) X(standard) X(icon)
VM_ENUM(ProxiesIconStyle, VM_PROXIES_ICON_STYLE)

#define VM_ROUTE_MODE(X, W) X(bypassPrivate) X(config)
VM_ENUM(RouteMode, VM_ROUTE_MODE)

// The engine's method table; wire text = name.
#define VM_ACTION_METHOD(X, W)                                                            \
  X(message) X(initClash) X(getIsInit) X(forceGc) X(shutdown) X(validateConfig)           \
  X(updateConfig) X(getConfig) X(getProxies) X(changeProxy) X(getTraffic)                 \
  X(getTotalTraffic) X(resetTraffic) X(asyncTestDelay) X(getConnections)                  \
  X(closeConnections) X(resetConnections) X(closeConnection) X(getExternalProviders)      \
  X(getExternalProvider) X(updateGeoData) X(updateExternalProvider)                       \
  X(sideLoadExternalProvider) X(startLog) X(stopLog) X(startListener) X(stopListener)     \
  X(getCountryCode) X(getMemory) X(crash) X(setupConfig) X(deleteFile) X(setState)        \
  X(startTun) X(stopTun) X(getRunTime) X(updateDns) X(getAndroidVpnOptions)               \
  X(getCurrentProfileName)
VM_ENUM(ActionMethod, VM_ACTION_METHOD)

#define VM_AUTHORIZE_CODE(X, W) X(none) X(success) X(error)
VM_ENUM(AuthorizeCode, VM_AUTHORIZE_CODE)

#define VM_WINDOWS_HELPER_SERVICE_STATUS(X, W) X(none) X(presence) X(running)
VM_ENUM(WindowsHelperServiceStatus, VM_WINDOWS_HELPER_SERVICE_STATUS)

#define VM_FUNCTION_TAG(X, W)                                                                  \
  X(updateClashConfig) X(setupClashConfig) X(updateStatus) X(updateGroups) X(addCheckIpNum)    \
  X(applyProfile) X(savePreferences) X(changeProxy) X(checkIp) X(handleWill) X(updateDelay)    \
  X(autoLaunch) X(renderPause) X(logs) X(requests) X(loadedProvider)
VM_ENUM(FunctionTag, VM_FUNCTION_TAG)

#define VM_DASHBOARD_WIDGET(X, W)                                                              \
  X(networkSpeed) X(outboundModeV2) X(outboundMode) X(trafficUsage) X(networkDetection)        \
  X(tunButton) X(vpnButton) X(systemProxyButton) X(intranetIp) X(memoryInfo)
VM_ENUM(DashboardWidget, VM_DASHBOARD_WIDGET)

#define VM_GEODATA_LOADER(X, W) X(standard) X(memconservative)
VM_ENUM(GeodataLoader, VM_GEODATA_LOADER)

#define VM_PAGE_LABEL(X, W) \
  X(dashboard) X(proxies) X(profiles) X(tools) X(logs) X(requests) X(resources) X(connections)
VM_ENUM(PageLabel, VM_PAGE_LABEL)

#define VM_RULE_ACTION(X, W)                                                                   \
  X(DOMAIN) W(DOMAIN_SUFFIX, "DOMAIN-SUFFIX") W(DOMAIN_KEYWORD, "DOMAIN-KEYWORD")              \
  W(DOMAIN_REGEX, "DOMAIN-REGEX") X(GEOSITE) W(IP_CIDR, "IP-CIDR") W(IP_CIDR6, "IP-CIDR6")     \
  W(IP_SUFFIX, "IP-SUFFIX") W(IP_ASN, "IP-ASN") X(GEOIP) W(SRC_GEOIP, "SRC-GEOIP")             \
  W(SRC_IP_ASN, "SRC-IP-ASN") W(SRC_IP_CIDR, "SRC-IP-CIDR") W(SRC_IP_SUFFIX, "SRC-IP-SUFFIX")  \
  W(DST_PORT, "DST-PORT") W(SRC_PORT, "SRC-PORT") W(IN_PORT, "IN-PORT") W(IN_TYPE, "IN-TYPE")  \
  W(IN_USER, "IN-USER") W(IN_NAME, "IN-NAME") W(PROCESS_PATH, "PROCESS-PATH")                  \
  W(PROCESS_PATH_REGEX, "PROCESS-PATH-REGEX") W(PROCESS_NAME, "PROCESS-NAME")                  \
  W(PROCESS_NAME_REGEX, "PROCESS-NAME-REGEX") X(UID) X(NETWORK) X(DSCP)                        \
  W(RULE_SET, "RULE-SET") X(AND) X(OR) X(NOT) W(SUB_RULE, "SUB-RULE") X(MATCH)
VM_ENUM(RuleAction, VM_RULE_ACTION)

#define VM_OVERRIDE_RULE_TYPE(X, W) X(override) X(added)
VM_ENUM(OverrideRuleType, VM_OVERRIDE_RULE_TYPE)

#define VM_OVERWRITE_TYPE(X, W) X(standard) X(script)
VM_ENUM(OverwriteType, VM_OVERWRITE_TYPE)

#define VM_RULE_TARGET(X, W) X(DIRECT) X(REJECT) X(MATCH)
VM_ENUM(RuleTarget, VM_RULE_TARGET)

#define VM_RECOVERY_STRATEGY(X, W) X(compatible) X(override)
VM_ENUM(RecoveryStrategy, VM_RECOVERY_STRATEGY)

#define VM_LANGUAGE(X, W) X(yaml) X(javaScript) X(json)
VM_ENUM(Language, VM_LANGUAGE)

#define VM_QUERY_TAG(X, W) X(proxies)
VM_ENUM(QueryTag, VM_QUERY_TAG)

#define VM_CORE_STATUS(X, W) X(connecting) X(connected) X(disconnected)
VM_ENUM(CoreStatus, VM_CORE_STATUS)

// clang-format on

// ---- operations carried by the values ----

// A group-type text that no reader accepts.
struct UnsupportedGroupType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The selection of URLTest and Fallback groups is chosen by the engine.
constexpr bool isComputedSelected(GroupType t) {
  return t == GroupType::URLTest || t == GroupType::Fallback;
}
// "Selector", "URLTest", "Fallback", "LoadBalance", "Relay".
std::vector<std::string> groupTypeValueList();
// Profile (engine configuration) form: "select", "url-test", ...
std::string_view profileText(GroupType t);
// Accepts exactly the five profile texts; throws UnsupportedGroupType otherwise.
GroupType parseProfileType(std::string_view text);

// ARGB, or none where the surrounding text colour applies.
std::optional<std::uint32_t> logLevelColor(LogLevel level);

struct PhysicalKey {
  std::uint32_t usage;  // USB HID usage with the usage page in the high 16 bits
  std::string_view label;
};
std::span<const PhysicalKey> physicalKeys(KeyboardModifier m);
std::string_view modifierLabel(KeyboardModifier m);
// The event has the modifier when one of its keys is held and the event's own key is not one of them.
bool hasModifier(KeyboardModifier m, std::span<const std::uint32_t> pressed, std::uint32_t eventKey);

int dashboardWidgetWidth(DashboardWidget w);  // grid cells
std::span<const SupportPlatform> dashboardWidgetPlatforms(DashboardWidget w);
// Tiles offered on the current platform, in declared order.
std::vector<DashboardWidget> offeredDashboardWidgets();
constexpr SupportPlatform currentPlatform() {
  return SupportPlatform::Windows;
}

bool hasParams(RuleAction a);
std::vector<RuleAction> addedRuleActions();

// "" or "127.0.0.1:9090"
inline std::string_view externalControllerValue(ExternalControllerStatus s) {
  return wireText(s);
}

constexpr int resultTypeCode(ResultType t) {
  return t == ResultType::success ? 0 : -1;
}

// ---- enumerations of the UI toolkit that stored records carry ----

// clang-format off

#define VM_THEME_MODE(X, W) X(system) X(light) X(dark)
VM_ENUM(ThemeMode, VM_THEME_MODE)

#define VM_DYNAMIC_SCHEME_VARIANT(X, W) \
  X(tonalSpot) X(fidelity) X(monochrome) X(neutral) X(vibrant) X(expressive) X(content) X(rainbow) X(fruitSalad)
VM_ENUM(DynamicSchemeVariant, VM_DYNAMIC_SCHEME_VARIANT)

#define VM_BRIGHTNESS(X, W) X(dark) X(light)
VM_ENUM(Brightness, VM_BRIGHTNESS)
// clang-format on
