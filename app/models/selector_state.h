/*
 * Declares the joined-state records that views and listeners receive. Each named record gives a
 * kName and a fields() table, so the shared text form and hash apply, and each uses defaulted
 * member-wise equality. VM2 to VM5 are generic tuples without a field table: their toString and
 * hash members are built by tupleText and tupleHash. appendText and hashValue then find those
 * members through their toString() and hash() branches. SetupState adds needSetup, which compares
 * a current build's inputs with the last recorded ones.
 */
#pragma once

// Small records in which derived selections hand joined state to views and
// listeners, and the fingerprint of one configuration build (SetupState).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "enum/enum.h"
#include "models/app_state.h"
#include "models/clash_config.h"
#include "models/common.h"
#include "models/group_list.h"
#include "models/profile.h"
#include "models/record.h"
#include "models/rule.h"
#include "models/widget.h"

// Generic tuples: equal only with the same type arguments (distinct types) and equal members.
namespace rec {
// The fold adds ", " before every name except the first. For int and bool it gives "int, bool"; an
// empty pack gives "".
template <class... Ts>
std::string typeArgs() {
  std::string out;
  ((out += (out.empty() ? "" : ", "), out += typeName<Ts>()), ...);
  return out;
}

// Text form of a generic tuple, "VM2<int, bool>(a: 1, b: true)": members are labelled a, b, c, ...
template <class... Ts>
std::string tupleText(std::string_view name, const Ts&... members) {
  // Labels come from the five-letter string, hence the limit of five members.
  static_assert(sizeof...(Ts) <= 5, "labels run from a to e");
  std::string out(name);
  out += '<' + typeArgs<Ts...>() + ">(";
  std::size_t i = 0;
  auto member = [&](const auto& m) {
    if (i) out += ", ";
    // The post-increment picks this member's label and makes every later member add a separator.
    out += "abcde"[i++];
    out += ": ";
    appendText(out, m);
  };
  (member(members), ...);
  return out + ")";
}

// Hash of a generic tuple: the members' hashes mixed in from left to right.
template <class T, class... Ts>
std::size_t tupleHash(const T& first, const Ts&... rest) {
  // The tuple's name is not mixed in; the hash is seeded with the first member's hash and mixes
  // the rest in order.
  std::size_t h = hashValue(first);
  ((h = hashMix(h, hashValue(rest))), ...);
  return h;
}
}  // namespace rec

// typeName has no branch for these tuples and they have no kName, so a tuple nested in another
// reads "Object" in the type list.
template <class A, class B>
struct VM2 {
  A a;
  B b;
  bool operator==(const VM2&) const = default;
  std::string toString() const { return rec::tupleText("VM2", a, b); }
  std::size_t hash() const { return rec::tupleHash(a, b); }
};

// Same scheme with three members labelled a to c.
template <class A, class B, class C>
struct VM3 {
  A a;
  B b;
  C c;
  bool operator==(const VM3&) const = default;
  std::string toString() const { return rec::tupleText("VM3", a, b, c); }
  std::size_t hash() const { return rec::tupleHash(a, b, c); }
};

// Same scheme with four members labelled a to d.
template <class A, class B, class C, class D>
struct VM4 {
  A a;
  B b;
  C c;
  D d;
  bool operator==(const VM4&) const = default;
  std::string toString() const { return rec::tupleText("VM4", a, b, c, d); }
  std::size_t hash() const { return rec::tupleHash(a, b, c, d); }
};

// Five members, the most tupleText allows.
template <class A, class B, class C, class D, class E>
struct VM5 {
  A a;
  B b;
  C c;
  D d;
  E e;
  bool operator==(const VM5&) const = default;
  std::string toString() const { return rec::tupleText("VM5", a, b, c, d, e); }
  std::size_t hash() const { return rec::tupleHash(a, b, c, d, e); }
};

// Stringizes the member, so each field's label is its member name. No flags are passed, so every
// field is printed and hashed. The macro is undefined at the end of the header.
#define VM_FIELD(S, m) rec::field(#m, &S::m)

struct StartButtonSelectorState {
  static constexpr std::string_view kName = "StartButtonSelectorState";
  bool isInit = false;
  bool hasProfile = false;
  bool operator==(const StartButtonSelectorState&) const = default;
  static constexpr auto fields() {
    using S = StartButtonSelectorState;
    return std::tuple{VM_FIELD(S, isInit), VM_FIELD(S, hasProfile)};
  }
};

struct ProfilesSelectorState {
  static constexpr std::string_view kName = "ProfilesSelectorState";
  std::vector<Profile> profiles;
  // Empty when no profile is current.
  std::optional<std::string> currentProfileId;
  std::int64_t columns = 0;
  bool operator==(const ProfilesSelectorState&) const = default;
  static constexpr auto fields() {
    using S = ProfilesSelectorState;
    return std::tuple{VM_FIELD(S, profiles), VM_FIELD(S, currentProfileId), VM_FIELD(S, columns)};
  }
};

struct NetworkDetectionState {
  static constexpr std::string_view kName = "NetworkDetectionState";
  bool isLoading = false;
  std::optional<IpInfo> ipInfo;
  bool operator==(const NetworkDetectionState&) const = default;
  static constexpr auto fields() {
    using S = NetworkDetectionState;
    return std::tuple{VM_FIELD(S, isLoading), VM_FIELD(S, ipInfo)};
  }
};

struct TrayState {
  static constexpr std::string_view kName = "TrayState";
  Mode mode = Mode::rule;
  std::int64_t port = 0;
  bool autoLaunch = false;
  bool systemProxy = false;
  bool tunEnable = false;
  bool isStart = false;
  std::optional<std::string> locale;
  std::optional<Brightness> brightness;
  ShownGroups groups;
  // In the hash, entries are summed, so their order does not change it; equality follows
  // OrderedMap's own comparison.
  OrderedMap<std::string, std::string> selectedMap;
  bool showTrayTitle = false;
  bool operator==(const TrayState&) const = default;
  static constexpr auto fields() {
    using S = TrayState;
    return std::tuple{VM_FIELD(S, mode),        VM_FIELD(S, port),         VM_FIELD(S, autoLaunch),
                      VM_FIELD(S, systemProxy), VM_FIELD(S, tunEnable),    VM_FIELD(S, isStart),
                      VM_FIELD(S, locale),      VM_FIELD(S, brightness),   VM_FIELD(S, groups),
                      VM_FIELD(S, selectedMap), VM_FIELD(S, showTrayTitle)};
  }
};

struct NavigationState {
  static constexpr std::string_view kName = "NavigationState";
  PageLabel pageLabel = PageLabel::dashboard;
  std::vector<NavigationItem> navigationItems;
  ViewMode viewMode = ViewMode::mobile;
  std::optional<std::string> locale;
  std::int64_t currentIndex = 0;
  bool operator==(const NavigationState&) const = default;
  static constexpr auto fields() {
    using S = NavigationState;
    return std::tuple{VM_FIELD(S, pageLabel), VM_FIELD(S, navigationItems), VM_FIELD(S, viewMode),
                      VM_FIELD(S, locale), VM_FIELD(S, currentIndex)};
  }
};

struct GroupsState {
  static constexpr std::string_view kName = "GroupsState";
  ShownGroups value;
  bool operator==(const GroupsState&) const = default;
  static constexpr auto fields() { return std::tuple{VM_FIELD(GroupsState, value)}; }
};

struct NavigationItemsState {
  static constexpr std::string_view kName = "NavigationItemsState";
  std::vector<NavigationItem> value;
  bool operator==(const NavigationItemsState&) const = default;
  static constexpr auto fields() { return std::tuple{VM_FIELD(NavigationItemsState, value)}; }
};

struct ProxiesListState {
  static constexpr std::string_view kName = "ProxiesListState";
  ShownGroups groups;
  OrderedSet<std::string> currentUnfoldSet;  // equal whatever the order
  ProxyCardType proxyCardType = ProxyCardType::expand;
  std::int64_t columns = 0;
  bool operator==(const ProxiesListState&) const = default;
  static constexpr auto fields() {
    using S = ProxiesListState;
    // Fields are listed in declaration order, which the text form and hash follow.
    return std::tuple{VM_FIELD(S, groups), VM_FIELD(S, currentUnfoldSet), VM_FIELD(S, proxyCardType),
                      VM_FIELD(S, columns)};
  }
};

struct ProxiesTabState {
  static constexpr std::string_view kName = "ProxiesTabState";
  ShownGroups groups;
  std::optional<std::string> currentGroupName;
  ProxyCardType proxyCardType = ProxyCardType::expand;
  std::int64_t columns = 0;
  bool operator==(const ProxiesTabState&) const = default;
  static constexpr auto fields() {
    using S = ProxiesTabState;
    return std::tuple{VM_FIELD(S, groups), VM_FIELD(S, currentGroupName), VM_FIELD(S, proxyCardType),
                      VM_FIELD(S, columns)};
  }
};

struct MoreToolsSelectorState {
  static constexpr std::string_view kName = "MoreToolsSelectorState";
  std::vector<NavigationItem> navigationItems;
  bool operator==(const MoreToolsSelectorState&) const = default;
  static constexpr auto fields() { return std::tuple{VM_FIELD(MoreToolsSelectorState, navigationItems)}; }
};

struct ProxiesListHeaderSelectorState {
  static constexpr std::string_view kName = "ProxiesListHeaderSelectorState";
  double offset = 0;  // never negative
  std::int64_t currentIndex = 0;
  bool operator==(const ProxiesListHeaderSelectorState&) const = default;
  static constexpr auto fields() {
    using S = ProxiesListHeaderSelectorState;
    return std::tuple{VM_FIELD(S, offset), VM_FIELD(S, currentIndex)};
  }
};

struct ProxyState {
  static constexpr std::string_view kName = "ProxyState";
  bool isStart = false;
  bool systemProxy = false;
  std::vector<std::string> bassDomain;  // the bypass patterns of the network settings
  std::int64_t port = 0;
  bool operator==(const ProxyState&) const = default;
  static constexpr auto fields() {
    using S = ProxyState;
    return std::tuple{VM_FIELD(S, isStart), VM_FIELD(S, systemProxy), VM_FIELD(S, bassDomain),
                      VM_FIELD(S, port)};
  }
};

struct DashboardState {
  static constexpr std::string_view kName = "DashboardState";
  std::vector<DashboardWidget> dashboardWidgets;
  double contentWidth = 0;
  bool operator==(const DashboardState&) const = default;
  static constexpr auto fields() {
    using S = DashboardState;
    return std::tuple{VM_FIELD(S, dashboardWidgets), VM_FIELD(S, contentWidth)};
  }
};

struct SelectedProxyState {
  static constexpr std::string_view kName = "SelectedProxyState";
  std::string proxyName;
  bool group = false;
  std::optional<std::string> testUrl;
  bool operator==(const SelectedProxyState&) const = default;
  static constexpr auto fields() {
    using S = SelectedProxyState;
    return std::tuple{VM_FIELD(S, proxyName), VM_FIELD(S, group), VM_FIELD(S, testUrl)};
  }
};

// The inputs of one configuration build.
struct SetupState {
  // needSetup is narrower than ==. With an unchanged override kind, only that kind's input counts.
  // DNS counts when overrideDns differs, or when both sides have it set and dns differs. A switch
  // of kind with no rules on the standard side and no script text triggers nothing. So two states
  // can differ under == and still need no new setup.
  static constexpr std::string_view kName = "SetupState";
  std::string profileId;                              // "" without a current profile
  std::optional<std::int64_t> profileLastUpdateDate;  // ms since the epoch
  OverwriteType overwriteType = OverwriteType::standard;
  std::vector<Rule> addedRules;  // the profile's own, then the global ones it does not disable
  std::optional<std::string> scriptContent;
  bool overrideDns = false;
  // Compared in needSetup only while both states have overrideDns set.
  Dns dns;
  bool operator==(const SetupState&) const = default;
  static constexpr auto fields() {
    using S = SetupState;
    return std::tuple{VM_FIELD(S, profileId),  VM_FIELD(S, profileLastUpdateDate), VM_FIELD(S, overwriteType),
                      VM_FIELD(S, addedRules), VM_FIELD(S, scriptContent),         VM_FIELD(S, overrideDns),
                      VM_FIELD(S, dns)};
  }

  // Whether the configuration must be built and set up again, given the state
  // recorded at the last setup (none before the first).
  bool needSetup(const std::optional<SetupState>& previous) const;
};

#undef VM_FIELD
