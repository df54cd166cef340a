/*
 * Shows this machine's local address on a card. The constructor lays out one TileValue, watches
 * the store's LocalIp slice and renders once. refresh turns the state into text, and the TileValue
 * shows that text or a spinner when there is none.
 */
#include "views/dashboard/intranet_ip.h"

#include <QHBoxLayout>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "views/dashboard/outside_text.h"
#include "views/dashboard/tile_value.h"
#include "widgets/card.h"

namespace velmora::views::dashboard {

IntranetIpTile::IntranetIpTile(QWidget* parent) : DashboardTile(DashboardWidget::intranetIp, parent) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  row->setContentsMargins(pad.left(), 0, pad.right(), 8);
  m_box = new TileValue(QStringLiteral("intranetIpText"));
  row->addWidget(m_box, 1);
  auto* card = new ui::CommonCard(holder);
  card->setInfo(ui::Info{appLocalizations().intranetIP(), "devices"});
  card->setOnPressed([] {});
  card->setAccessibleName(appLocalizations().intranetIP());
  setCard(card);
  watch(this, globalState().store(), slices({Slice::LocalIp}), [this] { refresh(); });
  refresh();
}

bool IntranetIpTile::isLoading() const {
  return m_box->isLoading();
}

QString IntranetIpTile::text() const {
  return m_box->text();
}

// An unset localIp leaves text empty, so the box shows its loading state. An empty address becomes
// the no-network text, and any other address passes through outsideText. The accessible
// description changes only when setValue returns true and there is text, so while loading it keeps
// the last address.
void IntranetIpTile::refresh() {
  const auto& ip = globalState().appState().localIp;
  std::optional<QString> text;
  if (ip) text = ip->empty() ? appLocalizations().noNetwork() : outsideText(*ip);
  if (m_box->setValue(text) && text) card()->setAccessibleDescription(*text);
}

}  // namespace velmora::views::dashboard
