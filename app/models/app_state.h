#pragma once

// The volatile run-time state of the application (never persisted), the view
// mode that follows from the window's width, and the keys of keyed store entries.

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/fixed_list.h"
#include "enum/enum.h"
#include "models/common.h"
#include "models/core.h"
#include "models/group_list.h"
#include "models/record.h"

// An installed application of the platform (the list stays empty on desktops).
struct Package {
  static constexpr std::string_view kName = "Package";
  std::string packageName;
  std::string label;
  bool system = false;
  std::int64_t lastUpdateTime = 0;

  bool operator==(const Package&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("packageName", &Package::packageName), field("label", &Package::label),
                      field("system", &Package::system), field("lastUpdateTime", &Package::lastUpdateTime)};
  }
};

// Exact comparison (unlike QSizeF's fuzzy one).
struct ViewSize {
  static constexpr std::string_view kName = "Size";
  double width = 0;
  double height = 0;

  bool operator==(const ViewSize&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("width", &ViewSize::width), rec::field("height", &ViewSize::height)};
  }
};

// ≤ 600 mobile, ≤ 840 laptop, otherwise (and for a width that is not a number) desktop.
constexpr ViewMode viewModeOf(double width) {
  if (width <= 600) return ViewMode::mobile;
  if (width <= 840) return ViewMode::laptop;
  return ViewMode::desktop;
}

// Test URL -> proxy name -> delay (none while unknown).
using DelayMap =
    std::unordered_map<std::string, std::unordered_map<std::string, std::optional<std::int64_t>>>;

template <class T>
using SharedFixedList = std::shared_ptr<FixedList<T>>;

template <class T>
SharedFixedList<T> makeFixedList(std::size_t capacity) {
  return std::make_shared<FixedList<T>>(capacity);
}

// A new list object over the same entries: how a change of a held list is published.
template <class T>
SharedFixedList<T> publishedCopy(const SharedFixedList<T>& list) {
  return std::make_shared<FixedList<T>>(list->copyWith());
}

// The bounded lists compare by identity (the shared pointers): a change is
// published by replacing the list object (FixedList::copyWith shares the entries).
struct AppState {
  static constexpr std::string_view kName = "AppState";
  bool isInit = false;
  bool backBlock = false;
  PageLabel pageLabel = PageLabel::dashboard;
  std::vector<Package> packages;
  std::int64_t sortNum = 0;
  ViewSize viewSize;
  double sideWidth = 0;
  DelayMap delayMap;
  GroupList groups;  // shared, never changed in place: a new reply is a new list
  std::int64_t checkIpNum = 0;
  Brightness brightness = Brightness::light;
  std::optional<std::int64_t> runTime;  // ms since the proxy started; none while stopped
  std::vector<ExternalProvider> providers;
  std::optional<std::string> localIp;
  SharedFixedList<TrackerInfo> requests = makeFixedList<TrackerInfo>(1000);
  std::int64_t version = 0;
  SharedFixedList<Log> logs = makeFixedList<Log>(1000);
  SharedFixedList<Traffic> traffics = makeFixedList<Traffic>(30);
  Traffic totalTraffic;
  bool realTunEnable = false;
  bool loading = false;
  std::map<QueryTag, std::string> queryMap;                       // missing key: empty text
  std::map<std::string, std::string> selectedItemMap;             // missing key: empty text
  std::map<std::string, std::set<std::string>> selectedItemsMap;  // missing key: no selection
  CoreStatus coreStatus = CoreStatus::connecting;

  bool operator==(const AppState&) const = default;
  static constexpr auto fields() {
    using rec::field;
    using S = AppState;
    return std::tuple{field("isInit", &S::isInit),
                      field("backBlock", &S::backBlock),
                      field("pageLabel", &S::pageLabel),
                      field("packages", &S::packages),
                      field("sortNum", &S::sortNum),
                      field("viewSize", &S::viewSize),
                      field("sideWidth", &S::sideWidth),
                      field("delayMap", &S::delayMap),
                      field("groups", &S::groups),
                      field("checkIpNum", &S::checkIpNum),
                      field("brightness", &S::brightness),
                      field("runTime", &S::runTime),
                      field("providers", &S::providers),
                      field("localIp", &S::localIp),
                      field("requests", &S::requests),
                      field("version", &S::version),
                      field("logs", &S::logs),
                      field("traffics", &S::traffics),
                      field("totalTraffic", &S::totalTraffic),
                      field("realTunEnable", &S::realTunEnable),
                      field("loading", &S::loading),
                      field("queryMap", &S::queryMap),
                      field("selectedItemMap", &S::selectedItemMap),
                      field("selectedItemsMap", &S::selectedItemsMap),
                      field("coreStatus", &S::coreStatus)};
  }

  ViewMode viewMode() const { return viewModeOf(viewSize.width); }

  // The state at start-up: lists of 1000 requests, 1000 log lines and 30 traffic samples.
  static AppState initial(Brightness brightness, std::int64_t osVersion);
};

// Key of the per-proxy delay entry. An absent test URL differs from an empty one.
struct DelayKey {
  static constexpr std::string_view kName = "DelayKey";
  std::string proxyName;
  std::optional<std::string> testUrl;

  bool operator==(const DelayKey&) const = default;
  static constexpr auto fields() {
    return std::tuple{rec::field("proxyName", &DelayKey::proxyName),
                      rec::field("testUrl", &DelayKey::testUrl)};
  }
};

// Key of a generated colour scheme.
struct ColorSchemeKey {
  static constexpr std::string_view kName = "ColorSchemeKey";
  Brightness brightness = Brightness::light;
  std::optional<std::int64_t> color;  // ARGB
  bool ignoreConfig = false;

  bool operator==(const ColorSchemeKey&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("brightness", &ColorSchemeKey::brightness),
                      field("color", &ColorSchemeKey::color),
                      field("ignoreConfig", &ColorSchemeKey::ignoreConfig)};
  }
};
