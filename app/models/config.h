#pragma once

// The one persisted document: every user setting, the profiles, override
// scripts, the user's own rules and the engine options laid over every profile.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "enum/enum.h"
#include "models/clash_config.h"
#include "models/profile.h"
#include "models/record.h"
#include "models/rule.h"

std::vector<DashboardWidget> defaultDashboardWidgets();

namespace rec {
// Must be an array. One element that is no tile's wire text (a newer build's tile, a damaged
// backup) makes the whole default list: a partial list would silently lose the user's layout.
struct DashboardWidgetsCodec {
  template <class J>
  static std::vector<DashboardWidget> read(const J& v, const PathNode& p) {
    if (!v.is_array()) failType(p, "an array", v);
    std::vector<DashboardWidget> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      std::optional<DashboardWidget> w;
      if (e.is_string()) w = fromWire<DashboardWidget>(e.template get_ref<const std::string&>());
      if (!w) return defaultDashboardWidgets();
      out.push_back(*w);
    }
    return out;
  }
  static ojson write(const std::vector<DashboardWidget>& v) {
    return JsonCodec<std::vector<DashboardWidget>>::write(v);
  }
};
// Read as usual; never written by the document writer (the password lives in
// the credential store, so stored documents carry the empty text).
struct SecretTextCodec {
  template <class J>
  static std::string read(const J& v, const PathNode& p) {
    return JsonCodec<std::string>::read(v, p);
  }
  static ojson write(const std::string&) { return std::string(); }
};
struct ThemeSafeCodec;
}  // namespace rec

std::vector<std::string> defaultBypassDomain();
std::vector<std::int64_t> defaultPrimaryColors();
inline constexpr std::string_view kDefaultTestUrl = "https://www.gstatic.com/generate_204";

struct AppSettingProps {
  static constexpr std::string_view kName = "AppSettingProps";
  std::optional<std::string> locale;
  std::vector<DashboardWidget> dashboardWidgets = defaultDashboardWidgets();
  bool onlyStatisticsProxy = false;
  bool autoLaunch = false;
  bool silentLaunch = false;
  bool autoRun = false;
  bool openLogs = false;
  bool closeConnections = true;
  std::string testUrl{kDefaultTestUrl};
  bool isAnimateToPage = true;
  bool autoCheckUpdate = true;
  bool showLabel = false;
  bool disclaimerAccepted = false;
  bool crashlyticsTip = false;
  bool crashlytics = false;
  bool minimizeOnExit = true;
  bool hidden = false;
  bool developerMode = false;
  RecoveryStrategy recoveryStrategy = RecoveryStrategy::compatible;
  bool showTrayTitle = true;

  bool operator==(const AppSettingProps&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = AppSettingProps;
    return std::tuple{field("locale", &S::locale),
                      field<rec::DashboardWidgetsCodec>("dashboardWidgets", &S::dashboardWidgets),
                      field("onlyStatisticsProxy", &S::onlyStatisticsProxy),
                      field("autoLaunch", &S::autoLaunch),
                      field("silentLaunch", &S::silentLaunch),
                      field("autoRun", &S::autoRun),
                      field("openLogs", &S::openLogs),
                      field("closeConnections", &S::closeConnections),
                      field("testUrl", &S::testUrl),
                      field("isAnimateToPage", &S::isAnimateToPage),
                      field("autoCheckUpdate", &S::autoCheckUpdate),
                      field("showLabel", &S::showLabel),
                      field("disclaimerAccepted", &S::disclaimerAccepted),
                      field("crashlyticsTip", &S::crashlyticsTip),
                      field("crashlytics", &S::crashlytics),
                      field("minimizeOnExit", &S::minimizeOnExit),
                      field("hidden", &S::hidden),
                      field("developerMode", &S::developerMode),
                      field("recoveryStrategy", &S::recoveryStrategy),
                      field("showTrayTitle", &S::showTrayTitle)};
  }
};

struct NetworkProps {
  static constexpr std::string_view kName = "NetworkProps";
  bool systemProxy = true;
  std::vector<std::string> bypassDomain = defaultBypassDomain();
  RouteMode routeMode = RouteMode::config;
  bool autoSetSystemDns = true;
  bool appendSystemDns = false;

  bool operator==(const NetworkProps&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = NetworkProps;
    return std::tuple{field("systemProxy", &S::systemProxy), field("bypassDomain", &S::bypassDomain),
                      field("routeMode", &S::routeMode), field("autoSetSystemDns", &S::autoSetSystemDns),
                      field("appendSystemDns", &S::appendSystemDns)};
  }
};

struct AccessControl {
  static constexpr std::string_view kName = "AccessControl";
  bool enable = false;
  AccessControlMode mode = AccessControlMode::rejectSelected;
  std::vector<std::string> acceptList;
  std::vector<std::string> rejectList;
  AccessSortType sort = AccessSortType::none;
  bool isFilterSystemApp = true;
  bool isFilterNonInternetApp = true;

  bool operator==(const AccessControl&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = AccessControl;
    return std::tuple{field("enable", &S::enable),
                      field("mode", &S::mode),
                      field("acceptList", &S::acceptList),
                      field("rejectList", &S::rejectList),
                      field("sort", &S::sort),
                      field("isFilterSystemApp", &S::isFilterSystemApp),
                      field("isFilterNonInternetApp", &S::isFilterNonInternetApp)};
  }
};

struct VpnProps {
  static constexpr std::string_view kName = "VpnProps";
  bool enable = true;
  bool systemProxy = true;
  bool ipv6 = false;
  bool allowBypass = true;
  bool dnsHijacking = true;
  AccessControl accessControl;

  bool operator==(const VpnProps&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = VpnProps;
    return std::tuple{field("enable", &S::enable),
                      field("systemProxy", &S::systemProxy),
                      field("ipv6", &S::ipv6),
                      field("allowBypass", &S::allowBypass),
                      field("dnsHijacking", &S::dnsHijacking),
                      field("accessControl", &S::accessControl)};
  }
};

struct TextScale {
  static constexpr std::string_view kName = "TextScale";
  bool enable = false;
  double scale = 1.0;

  bool operator==(const TextScale&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("enable", &TextScale::enable), rec::field("scale", &TextScale::scale)};
  }
};

struct ThemeProps {
  static constexpr std::string_view kName = "ThemeProps";
  std::optional<std::int64_t> primaryColor;  // ARGB; none follows the platform's accent colour
  std::vector<std::int64_t> primaryColors = defaultPrimaryColors();
  ThemeMode themeMode = ThemeMode::dark;
  DynamicSchemeVariant schemeVariant = DynamicSchemeVariant::content;
  bool pureBlack = false;
  TextScale textScale;

  bool operator==(const ThemeProps&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = ThemeProps;
    return std::tuple{field("primaryColor", &S::primaryColor), field("primaryColors", &S::primaryColors),
                      field("themeMode", &S::themeMode),       field("schemeVariant", &S::schemeVariant),
                      field("pureBlack", &S::pureBlack),       field("textScale", &S::textScale)};
  }
};

// The theme used when the document has none or cannot read it: primary colour 0xFFD8C0C3.
const ThemeProps& defaultThemeProps();

namespace rec {
// Any failure inside (or a value that is not an object) gives defaultThemeProps.
struct ThemeSafeCodec {
  template <class J>
  static ThemeProps read(const J& v, const PathNode& p) {
    if (!v.is_object()) return defaultThemeProps();
    try {
      return readRecord<ThemeProps>(v, p);
    } catch (const ReadError&) {
      return defaultThemeProps();
    }
  }
  static ojson write(const ThemeProps& t) { return writeRecord(t); }
};
}  // namespace rec

struct ProxiesStyle {
  static constexpr std::string_view kName = "ProxiesStyle";
  ProxiesType type = ProxiesType::tab;
  ProxiesSortType sortType = ProxiesSortType::none;
  ProxiesLayout layout = ProxiesLayout::standard;
  ProxiesIconStyle iconStyle = ProxiesIconStyle::standard;
  ProxyCardType cardType = ProxyCardType::expand;

  bool operator==(const ProxiesStyle&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = ProxiesStyle;
    return std::tuple{field("type", &S::type), field("sortType", &S::sortType), field("layout", &S::layout),
                      field("iconStyle", &S::iconStyle), field("cardType", &S::cardType)};
  }
};

struct WindowSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct WindowProps {
  static constexpr std::string_view kName = "WindowProps";
  double width = 0.0;
  double height = 0.0;
  std::optional<double> top;
  std::optional<double> left;

  bool operator==(const WindowProps&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = WindowProps;
    return std::tuple{field("width", &S::width), field("height", &S::height), field("top", &S::top),
                      field("left", &S::left)};
  }

  // width x height when both are above 0, otherwise 680 x 580.
  WindowSize size() const;
};

struct HotKeyAction {
  static constexpr std::string_view kName = "HotKeyAction";
  HotAction action = HotAction::start;
  std::optional<std::int64_t> key;  // USB HID usage of the physical key; none = unbound
  OrderedSet<KeyboardModifier> modifiers;

  bool operator==(const HotKeyAction&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = HotKeyAction;
    return std::tuple{field("action", &S::action, rec::kRequired), field("key", &S::key),
                      field("modifiers", &S::modifiers)};
  }
};

// A WebDAV account. The password is kept in the record in memory but the
// document writer stores the empty text: the password itself belongs in the
// operating system's credential store (see toJsonWithDavPassword for the fallback).
struct DAV {
  static constexpr std::string_view kName = "DAV";
  std::string uri;
  std::string user;
  std::string password;
  std::string fileName = "backup.zip";

  bool operator==(const DAV&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("uri", &DAV::uri, rec::kRequired), field("user", &DAV::user, rec::kRequired),
                      field<rec::SecretTextCodec>("password", &DAV::password, rec::kRequired | rec::kNoText),
                      field("fileName", &DAV::fileName)};
  }
};

struct Script {
  static constexpr std::string_view kName = "Script";
  std::string id;  // version-4 UUID fixed at creation
  std::string label;
  std::string content;  // JavaScript defining main(config)

  bool operator==(const Script&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("id", &Script::id, rec::kRequired),
                      field("label", &Script::label, rec::kRequired),
                      field("content", &Script::content, rec::kRequired)};
  }

  static Script create(std::string label, std::string content);
};

// First script with that id; none without an id.
const Script* getScript(const std::vector<Script>& scripts, const std::optional<std::string>& id);

struct Config {
  static constexpr std::string_view kName = "Config";
  AppSettingProps appSetting;
  std::vector<Profile> profiles;
  std::vector<HotKeyAction> hotKeyActions;
  std::optional<std::string> currentProfileId;
  bool overrideDns = false;
  std::optional<DAV> dav;
  NetworkProps networkProps;
  VpnProps vpnProps;
  ThemeProps themeProps = defaultThemeProps();
  ProxiesStyle proxiesStyle;
  WindowProps windowProps;
  ClashConfig patchClashConfig;
  std::vector<Script> scripts;
  std::vector<Rule> rules;

  bool operator==(const Config&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = Config;
    return std::tuple{field("appSetting", &S::appSetting),
                      field("profiles", &S::profiles),
                      field("hotKeyActions", &S::hotKeyActions),
                      field("currentProfileId", &S::currentProfileId),
                      field("overrideDns", &S::overrideDns),
                      field("dav", &S::dav),
                      field("networkProps", &S::networkProps),
                      field("vpnProps", &S::vpnProps),
                      field<rec::ThemeSafeCodec>("themeProps", &S::themeProps),
                      field("proxiesStyle", &S::proxiesStyle),
                      field("windowProps", &S::windowProps),
                      field("patchClashConfig", &S::patchClashConfig),
                      field("scripts", &S::scripts),
                      field("rules", &S::rules)};
  }

  // The selected profile, or null.
  const Profile* currentProfile() const { return getProfile(profiles, currentProfileId); }

  // Upgrades an older document (access control moved into vpnProps, scripts
  // moved out of scriptProps), then reads it. Throws ReadError like fromJson.
  static Config compatibleFromJson(ojson document);
};

// clang-format off
// Every stored field of Config as (Name, member), in document order: the one list from which
// the store's slices, the backup restore and the apply of a restore are made.
#define VM_CONFIG_FIELDS(X)                 \
  X(AppSetting, appSetting)                 \
  X(Profiles, profiles)                     \
  X(HotKeyActions, hotKeyActions)           \
  X(CurrentProfileId, currentProfileId)     \
  X(OverrideDns, overrideDns)               \
  X(AppDAVSetting, dav)                     \
  X(NetworkSetting, networkProps)           \
  X(VpnSetting, vpnProps)                   \
  X(ThemeSetting, themeProps)               \
  X(ProxiesStyleSetting, proxiesStyle)      \
  X(WindowSetting, windowProps)             \
  X(PatchClashConfig, patchClashConfig)     \
  X(Scripts, scripts)                       \
  X(Rules, rules)
// clang-format on

// The document as stored, but with the WebDAV password in clear: only for a
// platform without a usable credential store, where dropping it would lose it.
ojson toJsonWithDavPassword(const Config& config);
