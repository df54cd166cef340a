#include "views/dashboard/intranet_ip.h"

#include <QHBoxLayout>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "views/dashboard/outside_text.h"
#include "widgets/card.h"
#include "widgets/circle_loading.h"
#include "widgets/fade_box.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

IntranetIpTile::IntranetIpTile(QWidget* parent) : DashboardTile(DashboardWidget::intranetIp, parent) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  row->setContentsMargins(pad.left(), 0, pad.right(), 8);
  m_box = new ui::FadeThroughBox(Qt::AlignVCenter | Qt::AlignLeft);
  m_box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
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
  return m_loading;
}

QString IntranetIpTile::text() const {
  return m_loading ? QString() : m_text;
}

void IntranetIpTile::refresh() {
  const auto& ip = globalState().appState().localIp;
  const bool loading = !ip.has_value();
  const QString text = loading ? QString() : ip->empty() ? appLocalizations().noNetwork() : outsideText(*ip);
  if (m_shown && loading == m_loading && text == m_text) return;
  m_shown = true;
  m_loading = loading;
  m_text = text;
  QWidget* element = nullptr;
  if (loading) {
    auto* spinner = new ui::CommonCircleLoading;
    spinner->setFixedSize(20, 20);
    element = spinner;
  } else {
    auto* label = new ui::TooltipText(text, theme::TextRole::titleMedium);
    label->setObjectName(QStringLiteral("intranetIpText"));
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    element = label;
    card()->setAccessibleDescription(text);
  }
  m_box->setChild(element, loading ? QStringLiteral("loading") : QStringLiteral("text:") + text);
}

}  // namespace velmora::views::dashboard
