#include "register_views.h"

#include "features/overwrite/added_rules_view.h"
#include "features/overwrite/overwrite_view.h"
#include "models/navigation.h"
#include "views/connection/pages.h"
#include "views/dashboard/dashboard_view.h"
#include "views/profiles/profiles_view.h"
#include "views/scripts/scripts_view.h"
#include "views/tools/tools_view.h"
#include "widgets/page_links.h"

// One include and one call per screen area, each on its own lines.

namespace velmora::app {

void registerViews() {
  // dashboard
  navigation().setBuilder(PageLabel::dashboard, &views::dashboard::buildDashboard);

  // proxies

  // connections, requests, logs
  navigation().setBuilder(PageLabel::connections, &views::buildConnectionsView);
  navigation().setBuilder(PageLabel::requests, &views::buildRequestsView);
  navigation().setBuilder(PageLabel::logs, &views::buildLogsView);

  // editor, scripts
  ui::setPageLink(ui::PageLink::scripts,
                  [](const QVariantMap&) -> QWidget* { return new views::ScriptsView; });

  // profiles
  navigation().setBuilder(PageLabel::profiles, &views::buildProfilesView);

  // overrides
  ui::setPageLink(ui::PageLink::overwrite, [](const QVariantMap& args) -> QWidget* {
    return new overwrite::OverwriteView(args.value(QStringLiteral("profileId")).toString().toStdString());
  });
  ui::setPageLink(ui::PageLink::addedRules,
                  [](const QVariantMap&) -> QWidget* { return new overwrite::AddedRulesView; });

  // backup

  // engine settings, resources

  // tools and application pages
  navigation().setBuilder(PageLabel::tools, &views::buildToolsView);
}

}  // namespace velmora::app
