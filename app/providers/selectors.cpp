/*
 * Derives values from the store. The plain functions in `sel` read the config and app halves and
 * build the join records that views and services use. The StateSelectors constructor wraps the
 * ones that drive work in Selector objects, each tied to the slices it reads. Navigation items go
 * from navigationItemsState through a width or mode filter into the navigation and more-tools
 * states. Groups go from currentGroupsState through filterGroupsState, which remembers its last
 * search, into the proxy list and tab states. Delays and proxy descriptions resolve a name through
 * realSelectedProxyState, and the colour helpers pick a seed before generating a scheme.
 */
#include "providers/selectors.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <memory>

#include "models/navigation.h"
#include "models/setup_state.h"

namespace sel {

namespace {
// Linear search, because an item carries only a few modes.
bool hasMode(const NavigationItem& item, NavigationItemMode mode) {
  return std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end();
}

// Lower-cases through QString, so letters outside ASCII are folded too and not just A–Z.
std::string lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}
}  // namespace

double viewWidth(const Store& s) {
  return s.app().viewSize.width;
}
ViewMode viewMode(const Store& s) {
  return viewModeOf(viewWidth(s));
}
bool isMobileView(const Store& s) {
  return viewMode(s) == ViewMode::mobile;
}
// For example, a 1000 wide view with a 200 wide side bar leaves 800 for content.
double contentWidth(const Store& s) {
  return viewWidth(s) - s.app().sideWidth;
}

UpdateParams updateParams(const Store& s) {
  const ClashConfig& c = s.config().patchClashConfig;
  UpdateParams p;
  p.tun = c.tun.getRealTun(s.config().networkProps.routeMode);
  p.mixedPort = c.mixedPort;
  p.allowLan = c.allowLan;
  p.findProcessMode = c.findProcessMode;
  p.mode = c.mode;
  p.logLevel = c.logLevel;
  p.ipv6 = c.ipv6;
  p.tcpConcurrent = c.tcpConcurrent;
  p.externalController = c.externalController;
  p.unifiedDelay = c.unifiedDelay;
  return p;
}

// DNS options appear only while the override is on, so editing DNS with the override off leaves
// the value equal and tells no listener.
NeedSetup needSetup(const Store& s) {
  const Config& c = s.config();
  return NeedSetup{c.currentProfileId,
                   c.overrideDns ? std::optional<Dns>(c.patchClashConfig.dns) : std::nullopt,
                   c.networkProps.appendSystemDns};
}

SetupState setupState(const Store& s, const std::string& profileId) {
  return ::getSetupState(s.config(), profileId);
}

// Running is defined by whether a run time is recorded.
bool isStart(const Store& s) {
  return s.app().runTime.has_value();
}

// Returns a copy, so the caller keeps it after the config list changes.
std::optional<Profile> currentProfile(const Store& s) {
  const Profile* p = s.config().currentProfile();
  return p ? std::optional<Profile>(*p) : std::nullopt;
}

std::optional<Profile> profile(const Store& s, const std::string& id) {
  const Profile* p = getProfile(s.config().profiles, id);
  return p ? std::optional<Profile>(*p) : std::nullopt;
}

std::optional<Overwrite> profileOverwrite(const Store& s, const std::string& id) {
  const Profile* p = getProfile(s.config().profiles, id);
  return p ? std::optional<Overwrite>(p->overwrite) : std::nullopt;
}

// Also carries the shown groups and the current profile's choices, which is why the tray selector
// also depends on the Groups, Profiles and CurrentProfileId slices.
TrayState trayState(const Store& s) {
  const Config& c = s.config();
  TrayState t;
  t.mode = c.patchClashConfig.mode;
  t.port = c.patchClashConfig.mixedPort;
  t.autoLaunch = c.appSetting.autoLaunch;
  t.systemProxy = c.networkProps.systemProxy;
  t.tunEnable = c.patchClashConfig.tun.enable;
  t.isStart = isStart(s);
  t.locale = c.appSetting.locale;
  t.brightness = s.app().brightness;
  t.groups = currentGroupsState(s).value;
  t.selectedMap = selectedMap(s);
  t.showTrayTitle = c.appSetting.showTrayTitle;
  return t;
}

ProxyState proxyState(const Store& s) {
  const Config& c = s.config();
  // The desktop proxy points at the engine's port only while an engine answers there.
  const bool serving = isStart(s) && s.app().coreStatus == CoreStatus::connected;
  return ProxyState{serving, c.networkProps.systemProxy, c.networkProps.bypassDomain,
                    c.patchClashConfig.mixedPort};
}

// The second field is true when the network-detection tile is among the dashboard widgets.
CheckIp checkIp(const Store& s) {
  const auto& tiles = s.config().appSetting.dashboardWidgets;
  return CheckIp{s.app().checkIpNum,
                 std::find(tiles.begin(), tiles.end(), DashboardWidget::networkDetection) != tiles.end()};
}

// The first field is true only while the proxies page is current, so sort changes on other pages
// still count but the page flag changes too.
NeedUpdateGroups needUpdateGroups(const Store& s) {
  return NeedUpdateGroups{s.app().pageLabel == PageLabel::proxies, s.app().sortNum,
                          s.config().proxiesStyle.sortType};
}

AutoSetSystemDnsState autoSetSystemDnsState(const Store& s) {
  return AutoSetSystemDnsState{isStart(s) && s.app().realTunEnable, s.config().networkProps.autoSetSystemDns};
}

LayoutChange layoutChange(const Store& s) {
  return LayoutChange{viewWidth(s), s.config().themeProps.textScale};
}

// Before init, groups are not loaded yet, so any profile at all counts as having proxies.
NavigationItemsState navigationItemsState(const Store& s) {
  const bool hasProxies = s.app().isInit ? hasCurrentGroups(s.config().patchClashConfig.mode, s.app().groups)
                                         : !s.config().profiles.empty();
  return NavigationItemsState{navigation().getItems(hasProxies, s.config().appSetting.openLogs)};
}

NavigationItemsState currentNavigationItemsState(const Store& s) {
  const double width = viewWidth(s);
  // Exactly 600 counts as mobile and 601 as desktop. A NaN width, which fails every comparison, is
  // sent to desktop explicitly.
  const auto mode =
      (width > 600 || std::isnan(width)) ? NavigationItemMode::desktop : NavigationItemMode::mobile;
  NavigationItemsState out;
  for (const auto& item : navigationItemsState(s).value)
    if (hasMode(item, mode)) out.value.push_back(item);
  return out;
}

NavigationState navigationState(const Store& s) {
  NavigationState n;
  n.pageLabel = s.app().pageLabel;
  n.navigationItems = currentNavigationItemsState(s).value;
  n.viewMode = viewMode(s);
  n.locale = s.config().appSetting.locale;
  n.currentIndex = 0;
  // The index stays 0 when the current page is not among the shown items, for example proxies
  // hidden with no groups. With repeated labels the last match wins.
  for (std::size_t i = 0; i < n.navigationItems.size(); ++i)
    if (n.navigationItems[i].label == n.pageLabel) n.currentIndex = static_cast<std::int64_t>(i);
  return n;
}

// Tools that the side bar already shows on desktop are listed here only on mobile, where the
// bottom bar lacks them.
MoreToolsSelectorState moreToolsSelectorState(const Store& s) {
  const bool mobile = viewMode(s) == ViewMode::mobile;
  MoreToolsSelectorState out;
  for (const auto& item : navigationItemsState(s).value)
    if (hasMode(item, NavigationItemMode::more) && (!hasMode(item, NavigationItemMode::desktop) || mobile))
      out.navigationItems.push_back(item);
  return out;
}

DashboardState dashboardState(const Store& s) {
  return DashboardState{s.config().appSetting.dashboardWidgets, contentWidth(s)};
}

StartButtonSelectorState startButtonSelectorState(const Store& s) {
  return StartButtonSelectorState{s.app().isInit, !s.config().profiles.empty()};
}

std::int64_t profilesColumns(double contentWidth) {
  // The negated test also catches NaN. For example, 850 / 280 = 3.03 gives 3, while 200 gives
  // floor 0 and is raised to 1.
  if (!(contentWidth > 0)) return 1;
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(contentWidth / 280)));
}

ProfilesSelectorState profilesSelectorState(const Store& s) {
  return ProfilesSelectorState{s.config().profiles, s.config().currentProfileId,
                               profilesColumns(contentWidth(s))};
}

namespace {
// Whether the current mode shows the group (direct shows none).
bool showsGroup(Mode mode, const Group& g) {
  return mode != Mode::direct && !(mode == Mode::rule && (g.hidden != false || g.name == "GLOBAL"));
}
}  // namespace

bool hasCurrentGroups(Mode mode, const std::vector<Group>& groups) {
  return std::any_of(groups.begin(), groups.end(), [mode](const Group& g) { return showsGroup(mode, g); });
}

// The shown list holds pointers into `groups`, and both are handed to ShownGroups together.
GroupsState currentGroupsState(Mode mode, const GroupList& groups) {
  std::vector<const Group*> shown;
  if (mode != Mode::direct)
    for (const Group& g : groups)
      if (showsGroup(mode, g)) shown.push_back(&g);
  return GroupsState{ShownGroups(groups, std::move(shown))};
}

GroupsState currentGroupsState(const Store& s) {
  return currentGroupsState(s.config().patchClashConfig.mode, s.app().groups);
}

GroupsState filterGroupsState(const GroupsState& groups, const std::string& query) {
  // An empty query returns the input unchanged.
  if (query.empty()) return groups;
  // For example, the query "HK" becomes "hk" and keeps a member named "Tokyo-HK-01", whose
  // lower-cased name contains it.
  const std::string needle = lower(query);
  std::vector<Group> out;
  for (const Group& g : groups.value) {
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < g.all.size(); ++i)
      if (lower(g.all[i].name).find(needle) != std::string::npos) members.push_back(i);
    if (members.empty()) continue;
    // The group as it is, only with fewer members (their records shared).
    Group& match = out.emplace_back(g);
    match.all = g.all.pick(members);
  }
  return GroupsState{ShownGroups::made(std::move(out))};
}

namespace {
// The last search over the store's groups. It holds nothing alive: a result nobody holds any
// more is made again.
struct SearchMemo {
  std::weak_ptr<const GroupList::List> source;
  Mode mode = Mode::rule;
  std::string query;
  ShownGroups::Weak result;
};
SearchMemo& searchMemo() {
  static SearchMemo memo;  // the store lives on the UI thread, and so do its readers
  return memo;
}
}  // namespace

// The memo is reused only for the same group list object (compared by identity, not content), the
// same mode and the same text, and only while someone still holds the earlier result. New groups
// replace the shared list, so its identity differs and the search runs again. The memo is then
// overwritten with the new result.
GroupsState filterGroupsState(const Store& s, const std::string& query) {
  if (query.empty()) return currentGroupsState(s);
  const Mode mode = s.config().patchClashConfig.mode;
  // Groups that change arrive as a new shared list, which is what makes the identity check below
  // meaningful.
  const auto& source = s.app().groups.shared();
  SearchMemo& memo = searchMemo();
  if (memo.source.lock() == source && memo.mode == mode && memo.query == query)
    if (auto shared = ShownGroups::lock(memo.result)) return GroupsState{std::move(*shared)};
  GroupsState result = filterGroupsState(currentGroupsState(mode, s.app().groups), query);
  memo = SearchMemo{source, mode, query, result.value.weak()};
  return result;
}

std::int64_t getProxiesColumns(double contentWidth, ProxiesLayout layout) {
  // A width of 0 or less, or NaN, gives 0 here and is raised to 2. For example, 800 / 250 = 3.2
  // rounds up to 4, giving loose 3, standard 4 and tight 5.
  std::int64_t c = contentWidth > 0 ? static_cast<std::int64_t>(std::ceil(contentWidth / 250)) : 0;
  c = std::max<std::int64_t>(2, c);
  switch (layout) {
    case ProxiesLayout::loose:
      return c - 1;
    case ProxiesLayout::standard:
      return c;
    case ProxiesLayout::tight:
      return c + 1;
  }
  // Reached only for a layout value outside the three cases.
  return c;
}

std::int64_t getProxiesColumns(const Store& s) {
  return getProxiesColumns(contentWidth(s), s.config().proxiesStyle.layout);
}

ProxiesListState proxiesListState(const Store& s) {
  ProxiesListState out;
  // The list and tab states both filter with the same stored query, so in the same state the
  // second call finds the first one's result in the memo.
  out.groups = filterGroupsState(s, s.query(QueryTag::proxies)).value;
  out.currentUnfoldSet = unfoldSet(s);
  out.proxyCardType = s.config().proxiesStyle.cardType;
  out.columns = getProxiesColumns(s);
  return out;
}

ProxiesTabState proxiesTabState(const Store& s) {
  ProxiesTabState out;
  out.groups = filterGroupsState(s, s.query(QueryTag::proxies)).value;
  if (const Profile* p = s.config().currentProfile()) out.currentGroupName = p->currentGroupName;
  out.proxyCardType = s.config().proxiesStyle.cardType;
  out.columns = getProxiesColumns(s);
  return out;
}

ProxiesTabControllerState proxiesTabControllerState(const Store& s) {
  const ProxiesTabState tab = proxiesTabState(s);
  ProxiesTabControllerState out;
  // Group names in shown order become the tab labels, paired with the profile's current group
  // name.
  for (const Group& g : tab.groups) out.a.push_back(g.name);
  out.b = tab.currentGroupName;
  return out;
}

const SelectedMap& selectedMap(const Store& s) {
  // A static empty map gives a valid reference when there is no current profile.
  static const SelectedMap none;
  const Profile* p = s.config().currentProfile();
  return p ? p->selectedMap : none;
}

OrderedSet<std::string> unfoldSet(const Store& s) {
  const Profile* p = s.config().currentProfile();
  return p ? p->unfoldSet : OrderedSet<std::string>{};
}

std::optional<std::string> getProxyName(const Store& s, const std::string& groupName) {
  const Profile* p = s.config().currentProfile();
  if (!p) return std::nullopt;
  const std::string* v = p->selectedMap.find(groupName);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

std::optional<std::string> getSelectedProxyName(const Store& s, const std::string& groupName) {
  const Group* g = getGroup(s.app().groups, groupName);
  if (!g) return std::nullopt;
  // With no stored choice, an empty name is passed and the group decides alone.
  return g->getCurrentSelectedName(getProxyName(s, groupName).value_or(std::string()));
}

SelectedProxyState realSelectedProxyState(const Store& s, const std::string& proxyName) {
  return computeRealSelectedProxyState(proxyName, s.app().groups, selectedMap(s));
}

std::string getRealTestUrl(const Store& s, const std::optional<std::string>& testUrl) {
  // An empty override counts as absent, so the configured test URL applies.
  if (testUrl && !testUrl->empty()) return *testUrl;
  return s.config().appSetting.testUrl;
}

std::optional<std::int64_t> getDelay(const Store& s, const std::string& proxyName,
                                     const std::optional<std::string>& testUrl) {
  const SelectedProxyState state = realSelectedProxyState(s, proxyName);
  // Precedence is the deciding group's own test URL, then the caller's override, then the setting.
  // Delays are kept per URL and then per proxy name, and a miss at either level gives no delay.
  const std::string url =
      state.testUrl && !state.testUrl->empty() ? *state.testUrl : getRealTestUrl(s, testUrl);
  const DelayMap& delays = s.app().delayMap;
  auto byUrl = delays.find(url);
  if (byUrl == delays.end()) return std::nullopt;
  auto entry = byUrl->second.find(state.proxyName);
  if (entry == byUrl->second.end()) return std::nullopt;
  return entry->second;
}

std::string getProxyDesc(const Store& s, const Proxy& proxy) {
  const auto types = groupTypeValueList();
  const bool groupType = std::find(types.begin(), types.end(), proxy.type) != types.end();
  // A plain proxy, or a group type whose name is not a loaded group, is described by its type
  // alone.
  if (!groupType || !getGroup(s.app().groups, proxy.name)) return proxy.type;
  // A group whose choices lead nowhere ends the walk on its own name (or, for a
  // loop of stale choices, back on it): nothing is chosen, so "*".
  const std::string leaf = realSelectedProxyState(s, proxy.name).proxyName;
  const bool none = leaf.empty() || leaf == proxy.name;
  std::string out = proxy.type;
  out.push_back('(');
  if (none)
    out.push_back('*');
  else
    out.append(leaf);
  out.push_back(')');
  return out;
}

HotKeyAction getHotKeyAction(const Store& s, HotAction action) {
  // The first stored binding for the action wins.
  for (const HotKeyAction& h : s.config().hotKeyActions)
    if (h.action == action) return h;
  HotKeyAction empty;
  empty.action = action;
  return empty;
}

velmora::theme::Argb colorSchemeSeed(const Store& s, Brightness brightness,
                                     std::optional<velmora::theme::Argb> color, bool ignoreConfig,
                                     const ColorSeedSource& source) {
  // An explicit colour wins over everything, including the setting.
  if (color) return *color;
  const auto& primary = s.config().themeProps.primaryColor;
  if (!ignoreConfig && primary) return static_cast<velmora::theme::Argb>(*primary);
  // The scheme's primary role: tone 40 of the primary palette when light, 80 when dark.
  if (source.corePalette) return source.corePalette->tone(brightness == Brightness::dark ? 80 : 40);
  return source.accentColor;
}

velmora::theme::ColorScheme genColorScheme(const Store& s, Brightness brightness,
                                           std::optional<velmora::theme::Argb> color, bool ignoreConfig,
                                           const ColorSeedSource& source) {
  const auto seed = colorSchemeSeed(s, brightness, color, ignoreConfig, source);
  // The configured variant is matched by its enum name, and a name the theme library does not know
  // falls back to content.
  const auto variant = velmora::theme::variantFromName(enumName(s.config().themeProps.schemeVariant))
                           .value_or(velmora::theme::SchemeVariant::content);
  return velmora::theme::ColorScheme::generate(seed, variant, brightness == Brightness::dark);
}

}  // namespace sel

namespace {
// Turns a plain selector function into the std::function that a Selector takes, taking T from its
// return type.
template <class T>
std::function<T(const Store&)> fn(T (*f)(const Store&)) {
  return f;
}
}  // namespace

// Each Selector computes once here and recomputes only when one of its listed slices changes, so a
// function that reads a slice it does not list goes stale until a listed one fires. configState
// listens to every config slice and yields the revision counter. Members are built in their
// declared order.
StateSelectors::StateSelectors(const Store& store)
    : configState(store, configSlices(), [](const Store& s) { return s.configRevision(); }),
      updateParams(store, slices({Slice::NetworkSetting, Slice::PatchClashConfig}), fn(&sel::updateParams)),
      needSetup(store,
                slices({Slice::CurrentProfileId, Slice::OverrideDns, Slice::PatchClashConfig,
                        Slice::NetworkSetting}),
                fn(&sel::needSetup)),
      isStart(store, slices({Slice::RunTime}), fn(&sel::isStart)),
      trayState(store,
                slices({Slice::RunTime, Slice::NetworkSetting, Slice::PatchClashConfig, Slice::AppSetting,
                        Slice::Groups, Slice::SystemBrightness, Slice::Profiles, Slice::CurrentProfileId}),
                fn(&sel::trayState)),
      proxyState(store,
                 slices({Slice::RunTime, Slice::CoreStatus, Slice::NetworkSetting, Slice::PatchClashConfig}),
                 fn(&sel::proxyState)),
      checkIp(store, slices({Slice::CheckIpNum, Slice::AppSetting}), fn(&sel::checkIp)),
      needUpdateGroups(store, slices({Slice::CurrentPageLabel, Slice::SortNum, Slice::ProxiesStyleSetting}),
                       fn(&sel::needUpdateGroups)),
      autoSetSystemDnsState(store, slices({Slice::RunTime, Slice::RealTunEnable, Slice::NetworkSetting}),
                            fn(&sel::autoSetSystemDnsState)),
      layoutChange(store, slices({Slice::ViewSize, Slice::ThemeSetting}), fn(&sel::layoutChange)),
      viewMode(store, slices({Slice::ViewSize}), fn(&sel::viewMode)),
      openLogs(store, slices({Slice::AppSetting}),
               [](const Store& s) { return s.config().appSetting.openLogs; }),
      autoLaunch(store, slices({Slice::AppSetting}),
                 [](const Store& s) { return s.config().appSetting.autoLaunch; }),
      hotKeyActions(store, slices({Slice::HotKeyActions}),
                    [](const Store& s) { return s.config().hotKeyActions; }) {}
