/*
 * Gives the network page its localized title and a NetworkListView body.
 */
#include "views/config/network_view.h"

#include "l10n/l10n.h"
#include "views/config/network_list_view.h"

namespace velmora::views {

NetworkView::NetworkView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("NetworkView"));
  setTitle(appLocalizations().network());
  setBody(new NetworkListView);
}

}  // namespace velmora::views
