/*
 * Builds the advanced configuration page as a list of four rows, each opening another page when
 * tapped. The network and DNS rows construct their pages directly. The added-rules and script rows
 * go through the page-link registry instead, so these rows still open something when no page is
 * registered for that link.
 */
#include "views/config/advanced_config_view.h"

#include "l10n/l10n.h"
#include "views/config/dns_view.h"
#include "views/config/network_view.h"
#include "views/config/setting_rows.h"
#include "widgets/icon_glyph.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/page_links.h"

#include <QScrollArea>

namespace velmora::views {

namespace {

// An open row; what the page hands back when left is not used.
ui::ListItem* openRow(const char* name, const QString& title, const QString& subtitle, const char* icon,
                      std::function<QWidget*()> page) {
  auto* row = new ui::ListItem(title);
  row->setObjectName(QString::fromLatin1(name));
  row->setSubtitle(subtitle);
  row->setLeading(new ui::IconGlyph(icon));
  // The page is kept as a factory in an OpenDelegate, so it is built only when the row is opened,
  // not when this list is built.
  ui::OpenDelegate d;
  d.content = std::move(page);
  row->setDelegate(std::move(d));
  return row;
}

// A page of another screen area, or an empty page while that area has registered none.
std::function<QWidget*()> linked(ui::PageLink link) {
  return [link]() -> QWidget* {
    // When buildPageLink gives null, a blank widget takes its place, so the delegate never hands
    // back a null page.
    if (QWidget* page = ui::buildPageLink(link)) return page;
    return new QWidget;
  };
}

}  // namespace

AdvancedConfigView::AdvancedConfigView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("AdvancedConfigView"));
  const auto& l = appLocalizations();
  setTitle(l.advancedConfig());
  const QList<QWidget*> rows{
      openRow("NetworkItem", l.network(), l.networkDesc(), "vpn_key", [] { return new NetworkView; }),
      openRow("DnsItem", QStringLiteral("DNS"), l.dnsDesc(), "dns", [] { return new DnsView; }),
      openRow("AddedRulesItem", l.addedRules(), l.controlGlobalAddedRules(), "library_books",
              linked(ui::PageLink::addedRules)),
      openRow("ScriptItem", l.script(), l.overrideScript(), "rocket", linked(ui::PageLink::scripts)),
  };
  // Separators are placed between the rows before they go into the list view.
  setBody(ui::generateListView(separated(rows)));
}

}  // namespace velmora::views
