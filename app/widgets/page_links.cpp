/*
 * Keeps one process-wide map from each link to its builder; registering a link again replaces its
 * builder, and an empty builder counts as none.
 */
#include "widgets/page_links.h"

#include <map>

namespace velmora::ui {

namespace {
std::map<PageLink, PageLinkBuilder>& links() {
  static std::map<PageLink, PageLinkBuilder> map;
  return map;
}
}  // namespace

void setPageLink(PageLink link, PageLinkBuilder builder) {
  links()[link] = std::move(builder);
}

QWidget* buildPageLink(PageLink link, const QVariantMap& args) {
  const auto it = links().find(link);
  // An empty function is treated as unregistered, so it is never called and the caller gets
  // nullptr.
  return it == links().end() || !it->second ? nullptr : it->second(args);
}

bool hasPageLink(PageLink link) {
  const auto it = links().find(link);
  return it != links().end() && bool(it->second);
}

}  // namespace velmora::ui
