#include "views/dashboard/intranet_ip.h"

#include <QHBoxLayout>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "views/dashboard/outside_text.h"
#include "widgets/card.h"
#include "widgets/circle_loading.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

IntranetIpTile::IntranetIpTile(QWidget* parent) : DashboardTile(DashboardWidget::intranetIp, parent) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  row->setContentsMargins(pad.left(), 0, pad.right(), 8);
  m_loading = new ui::CommonCircleLoading;
  m_loading->setFixedSize(20, 20);
  row->addWidget(m_loading, 0, Qt::AlignLeft | Qt::AlignVCenter);
  m_text = new ui::TooltipText({}, theme::TextRole::titleMedium);
  m_text->setObjectName(QStringLiteral("intranetIpText"));
  row->addWidget(m_text, 1);
  auto* card = new ui::CommonCard(holder);
  card->setInfo(ui::Info{appLocalizations().intranetIP(), "devices"});
  card->setOnPressed([] {});
  card->setAccessibleName(appLocalizations().intranetIP());
  setCard(card);
  watch(this, globalState().store(), slices({Slice::LocalIp}), [this] { refresh(); });
  refresh();
}

bool IntranetIpTile::isLoading() const {
  return !m_loading->isHidden();
}

QString IntranetIpTile::text() const {
  return m_text->isHidden() ? QString() : m_text->text();
}

void IntranetIpTile::refresh() {
  const auto& ip = globalState().appState().localIp;
  m_loading->setVisible(!ip.has_value());
  m_text->setVisible(ip.has_value());
  if (!ip) return;
  m_text->setText(ip->empty() ? appLocalizations().noNetwork() : outsideText(*ip));
  card()->setAccessibleDescription(m_text->text());
}

}  // namespace velmora::views::dashboard
