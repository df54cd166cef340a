#pragma once

// Derived values over the store. The screen joins are plain functions of the
// store's current values (views call them from their refresh); the values that
// drive work are Selector<T> objects in StateSelectors, each listened to once by
// the object that does the work (saving, engine options, setup, tray, OS proxy...).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/proxy_order.h"
#include "models/selector_state.h"
#include "providers/selector.h"
#include "providers/store.h"
#include "theme/color_scheme.h"
#include "theme/tonal_palette.h"

namespace sel {

// ---- view size ----
double viewWidth(const Store& s);
ViewMode viewMode(const Store& s);
bool isMobileView(const Store& s);
// View width minus the side bar.
double contentWidth(const Store& s);

// ---- service side ----
inline const Config& configState(const Store& s) {
  return s.config();
}
UpdateParams updateParams(const Store& s);
// (current profile id, DNS options while the override is on, append-system-DNS)
using NeedSetup = VM3<std::optional<std::string>, std::optional<Dns>, bool>;
NeedSetup needSetup(const Store& s);
SetupState setupState(const Store& s, const std::string& profileId);
bool isStart(const Store& s);
std::optional<Profile> currentProfile(const Store& s);
std::optional<Profile> profile(const Store& s, const std::string& id);
std::optional<Overwrite> profileOverwrite(const Store& s, const std::string& id);
TrayState trayState(const Store& s);
ProxyState proxyState(const Store& s);
// (IP-check counter, network-detection tile shown)
using CheckIp = VM2<std::int64_t, bool>;
CheckIp checkIp(const Store& s);
// (proxies page shown, sort counter, sort type)
using NeedUpdateGroups = VM3<bool, std::int64_t, ProxiesSortType>;
NeedUpdateGroups needUpdateGroups(const Store& s);
// (running with the virtual interface really on, automatic system DNS wanted)
using AutoSetSystemDnsState = VM2<bool, bool>;
AutoSetSystemDnsState autoSetSystemDnsState(const Store& s);
// (view width, text scale)
using LayoutChange = VM2<double, TextScale>;
LayoutChange layoutChange(const Store& s);
inline constexpr double kOverlayTopOffset = 96;
inline double overlayTopOffset(const Store&) {
  return kOverlayTopOffset;
}

// ---- home frame and navigation ----
// hasProxies: once initialised the shown groups are not empty, before that the profile list is not.
NavigationItemsState navigationItemsState(const Store& s);
// Width > 600 (or not a number): the side navigation's items, else the bottom bar's.
NavigationItemsState currentNavigationItemsState(const Store& s);
NavigationState navigationState(const Store& s);
MoreToolsSelectorState moreToolsSelectorState(const Store& s);

// ---- dashboard and profiles ----
DashboardState dashboardState(const Store& s);
StartButtonSelectorState startButtonSelectorState(const Store& s);
std::int64_t profilesColumns(double contentWidth);  // max(1, floor(w / 280))
ProfilesSelectorState profilesSelectorState(const Store& s);

// ---- proxies ----
// direct: none; global: all; rule: not hidden (absent counts as hidden) and not "GLOBAL".
// The shown groups are the store's own records, shared, not copied. The engine's current
// choices in them are never compared, so that they alone never change the result.
// Whether currentGroupsState would give any group.
bool hasCurrentGroups(Mode mode, const std::vector<Group>& groups);
GroupsState currentGroupsState(Mode mode, const GroupList& groups);
GroupsState currentGroupsState(const Store& s);
// Members whose lower-cased name contains the lower-cased text; empty groups dropped.
GroupsState filterGroupsState(const GroupsState& groups, const std::string& query);
// The same over the store's shown groups: made once per groups, mode and text, and shared while
// anybody holds the result (a refresh for another reason finds it again).
GroupsState filterGroupsState(const Store& s, const std::string& query);
// max(2, ceil(w / 250)), then loose -1, tight +1.
std::int64_t getProxiesColumns(double contentWidth, ProxiesLayout layout);
std::int64_t getProxiesColumns(const Store& s);
ProxiesListState proxiesListState(const Store& s);
ProxiesTabState proxiesTabState(const Store& s);
using ProxiesTabControllerState = VM2<std::vector<std::string>, std::optional<std::string>>;
ProxiesTabControllerState proxiesTabControllerState(const Store& s);
// Read in place (the proxy cards ask for every card they paint); valid until the config changes.
const SelectedMap& selectedMap(const Store& s);
OrderedSet<std::string> unfoldSet(const Store& s);
std::optional<std::string> getProxyName(const Store& s, const std::string& groupName);
// The member a group really uses (engine's choice first for URLTest/Fallback), or none.
std::optional<std::string> getSelectedProxyName(const Store& s, const std::string& groupName);
SelectedProxyState realSelectedProxyState(const Store& s, const std::string& proxyName);
std::string getRealTestUrl(const Store& s, const std::optional<std::string>& testUrl = std::nullopt);
// The delay of the proxy a name finally leads to, under the deciding group's test URL.
std::optional<std::int64_t> getDelay(const Store& s, const std::string& proxyName,
                                     const std::optional<std::string>& testUrl = std::nullopt);
// "Selector(leaf)" for a member that is a group ("*" when it leads nowhere), else its type.
std::string getProxyDesc(const Store& s, const Proxy& proxy);

// ---- settings and theme ----
// The stored binding of the action, or one without key and modifiers.
HotKeyAction getHotKeyAction(const Store& s, HotAction action);

// Where a scheme's seed comes from when neither a colour nor the setting gives one.
struct ColorSeedSource {
  velmora::theme::Argb accentColor = 0xFFD8C0C3;
  std::optional<velmora::theme::TonalPalette> corePalette;  // the platform's primary palette
};
// Seed: `color`, else the configured primary colour unless ignored, else the platform
// palette's primary for the brightness, else the accent colour.
velmora::theme::Argb colorSchemeSeed(const Store& s, Brightness brightness,
                                     std::optional<velmora::theme::Argb> color, bool ignoreConfig,
                                     const ColorSeedSource& source);
velmora::theme::ColorScheme genColorScheme(const Store& s, Brightness brightness,
                                           std::optional<velmora::theme::Argb> color, bool ignoreConfig,
                                           const ColorSeedSource& source);

}  // namespace sel

// The derived values that drive work, created once with the store. Listeners are
// registered by the objects that do the work.
class StateSelectors {
 public:
  explicit StateSelectors(const Store& store);

  // The stored document's revision: changes with every change of the document.
  Selector<std::uint64_t> configState;
  Selector<UpdateParams> updateParams;
  Selector<sel::NeedSetup> needSetup;
  Selector<bool> isStart;
  Selector<TrayState> trayState;
  Selector<ProxyState> proxyState;
  Selector<sel::CheckIp> checkIp;
  Selector<sel::NeedUpdateGroups> needUpdateGroups;
  Selector<sel::AutoSetSystemDnsState> autoSetSystemDnsState;
  Selector<sel::LayoutChange> layoutChange;
  Selector<ViewMode> viewMode;
  Selector<bool> openLogs;
  Selector<bool> autoLaunch;
  Selector<std::vector<HotKeyAction>> hotKeyActions;
};
