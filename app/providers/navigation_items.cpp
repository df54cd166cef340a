/*
 * Builds the navigation entries in display order, each with an icon name, page label, optional
 * description key, keep flag and the modes it appears in. Two entries depend on the arguments.
 * Proxies get no modes without proxies, and logs get none unless openLogs is set, so both stay in
 * the list but appear nowhere.
 */
#include "providers/navigation_items.h"

namespace providers {

std::vector<NavigationItem> navigationItems(bool hasProxies, bool openLogs) {
  using M = NavigationItemMode;
  auto item = [](const char* icon, PageLabel label, std::optional<std::string> description, bool keep,
                 std::vector<M> modes) {
    NavigationItem i;
    i.icon = icon;
    i.label = label;
    i.description = std::move(description);
    i.keep = keep;
    i.modes = std::move(modes);
    return i;
  };
  // Only the dashboard has keep false, and resources appear only under more.
  return {
      item("space_dashboard", PageLabel::dashboard, std::nullopt, false, {M::mobile, M::desktop}),
      item("article", PageLabel::proxies, std::nullopt, true,
           hasProxies ? std::vector<M>{M::mobile, M::desktop} : std::vector<M>{}),
      item("folder", PageLabel::profiles, std::nullopt, true, {M::mobile, M::desktop}),
      item("view_timeline", PageLabel::requests, "requestsDesc", true, {M::desktop, M::more}),
      item("ballot", PageLabel::connections, "connectionsDesc", true, {M::desktop, M::more}),
      item("storage", PageLabel::resources, "resourcesDesc", true, {M::more}),
      item("adb", PageLabel::logs, "logsDesc", true, openLogs ? std::vector<M>{M::desktop, M::more} : std::vector<M>{}),
      item("construction", PageLabel::tools, std::nullopt, true, {M::desktop, M::mobile}),
  };
}

}  // namespace providers
