#pragma once

#include <map>
#include <vector>

#include "enum/enum.h"
#include "models/widget.h"

// The eight destinations of the application and where each is shown (bottom bar in
// the mobile view mode, side navigation otherwise, list on the tools page). The
// views register their builders here, so this list needs no widget code.
class Navigation {
 public:
  static Navigation& instance();

  // Always the eight pages in this order: dashboard, proxies, profiles, requests,
  // connections, resources, logs, tools. Proxies has no modes without proxies,
  // logs none unless the logs page is enabled.
  std::vector<NavigationItem> getItems(bool hasProxies, bool openLogs) const;

  // The page's main view builder (one view per page label).
  void setBuilder(PageLabel label, ViewBuilder builder) { builders_[label] = builder; }

 private:
  Navigation() = default;
  std::map<PageLabel, ViewBuilder> builders_;
};

inline Navigation& navigation() {
  return Navigation::instance();
}
