/*
 * Lays out the network page body from the dashboard's own row widgets in two sections, System and
 * Options, inside one list view with no outer margins.
 */
#include "views/config/network_list_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "views/dashboard/network_items.h"
#include "widgets/list_section.h"

namespace velmora::views {

NetworkListView::NetworkListView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("NetworkListView"));
  const auto& l = appLocalizations();
  // The same rows as the dashboard's quick-switch sheets, so both places act alike.
  using namespace dashboard;
  QList<QWidget*> widgets =
      ui::generateSection({new SystemProxyItem, new BypassDomainItem}, l.system(), true);
  // The TUN rows follow the system rows in the same list.
  widgets << ui::generateSection({new TunItem, new TunStackItem}, l.options());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(ui::generateListView(widgets));
}

}  // namespace velmora::views
