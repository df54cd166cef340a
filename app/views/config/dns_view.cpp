/*
 * Wires the DNS page: the "DNS" title, a Reset action and a DnsListView body. Reset runs a
 * detached coroutine that asks for confirmation, then replaces the whole Dns record with a
 * default-constructed one.
 */
#include "views/config/dns_view.h"

#include "base/guarded.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/config/dns_list_view.h"
#include "views/config/setting_rows.h"
#include "widgets/compact_buttons.h"

namespace velmora::views {

DnsView::DnsView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("DnsView"));
  setTitle(QStringLiteral("DNS"));
  m_reset = new ui::MinIconButton("replay", appLocalizations().reset());
  connect(m_reset, &QAbstractButton::clicked, this, &DnsView::handleReset);
  setActions({m_reset});
  setBody(new DnsListView);
}

void DnsView::handleReset() {
  auto confirm = []() -> QCoro::Task<void> {
    const auto& l = appLocalizations();
    auto asking = globalState().showMessage(messageOptions(l.reset(), plainText(l.resetTip())));
    const std::optional<bool> answer = co_await std::move(asking);
    // Both false and an empty answer (the message dismissed) end here without writing.
    if (answer != true) co_return;
    updateDns([](Dns& d) { d = Dns{}; });
  };
  detach(confirm(), QStringLiteral("DNS reset"));
}

}  // namespace velmora::views
