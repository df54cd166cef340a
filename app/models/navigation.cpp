/*
 * Navigation is a process-wide singleton that builds the ordered list of navigation items. Each
 * item takes its page builder from builders_ by label. The proxies and logs items get no modes
 * unless the matching flag is set.
 */
#include "models/navigation.h"

Navigation& Navigation::instance() {
  // A function-local static is built once, on first call, and C++ guarantees that initialisation
  // is thread-safe.
  static Navigation navigation;
  return navigation;
}

std::vector<NavigationItem> Navigation::getItems(bool hasProxies, bool openLogs) const {
  using M = NavigationItemMode;
  auto item = [this](const char* icon, PageLabel label, std::optional<std::string> description, bool keep,
                     std::vector<M> modes) {
    NavigationItem i;
    i.icon = icon;
    i.label = label;
    i.description = std::move(description);
    auto b = builders_.find(label);
    // A label with no registered builder gets a null builder.
    i.builder = b == builders_.end() ? nullptr : b->second;
    i.keep = keep;
    i.modes = std::move(modes);
    return i;
  };
  // The items appear in this order. Dashboard is the only item created with keep set to false.
  return {
      item("space_dashboard", PageLabel::dashboard, std::nullopt, false, {M::mobile, M::desktop}),
      item("article", PageLabel::proxies, std::nullopt, true,
           hasProxies ? std::vector<M>{M::mobile, M::desktop} : std::vector<M>{}),
      item("folder", PageLabel::profiles, std::nullopt, true, {M::mobile, M::desktop}),
      item("view_timeline", PageLabel::requests, "requestsDesc", true, {M::desktop, M::more}),
      item("ballot", PageLabel::connections, "connectionsDesc", true, {M::desktop, M::more}),
      item("storage", PageLabel::resources, "resourcesDesc", true, {M::more}),
      item("adb", PageLabel::logs, "logsDesc", true,
           openLogs ? std::vector<M>{M::desktop, M::more} : std::vector<M>{}),
      item("construction", PageLabel::tools, std::nullopt, true, {M::desktop, M::mobile}),
  };
}
