#include "views/config/network_list_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "enum/enum.h"
#include "l10n/l10n.h"
#include "views/config/editor_rows.h"
#include "views/config/setting_rows.h"
#include "widgets/list_section.h"

namespace velmora::views {

namespace {

using ui::ListItem;

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ListItem* systemProxyItem() {
  const auto& l = appLocalizations();
  return switchRow(
      "SystemProxyItem", l.systemProxy(), l.systemProxyDesc(), nullptr, Slice::NetworkSetting,
      [](const Config& c) { return c.networkProps.systemProxy; },
      [](bool on) { updateNetworkSetting([&](NetworkProps& n) { n.systemProxy = on; }); });
}

ListItem* bypassDomainItem() {
  const auto& l = appLocalizations();
  return listEditorRow(
      "BypassDomainItem", l.bypassDomain(), l.bypassDomainDesc(), nullptr, Slice::NetworkSetting,
      [](const Config& c) { return c.networkProps.bypassDomain; },
      [](TextList list) {
        updateNetworkSetting([&](NetworkProps& n) { n.bypassDomain = std::move(list); });
      });
}

ListItem* tunItem() {
  const auto& l = appLocalizations();
  return switchRow(
      "TUNItem", l.tun(), l.tunDesc(), nullptr, Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.tun.enable; },
      [](bool on) { updateClashConfig([&](ClashConfig& c) { c.tun.enable = on; }); });
}

ListItem* tunStackItem() {
  return watchedRow<TunStack>(
      "TunStackItem", appLocalizations().stackMode(), nullptr, Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.tun.stack; },
      [](ListItem* row, const TunStack& stack) {
        row->setSubtitle(qs(enumName(stack)));
        QVariantList options;
        for (TunStack s : enumValues<TunStack>()) options << QVariant(int(s));
        ui::OptionsDelegate d;
        d.title = appLocalizations().stackMode();
        d.options = options;
        d.value = QVariant(int(stack));
        d.textBuilder = [](const QVariant& v) { return qs(enumName(TunStack(v.toInt()))); };
        d.onChanged = [](std::optional<QVariant> v) {
          if (v) updateClashConfig([&](ClashConfig& c) { c.tun.stack = TunStack(v->toInt()); });
        };
        row->setDelegate(std::move(d));
      });
}

}  // namespace

NetworkListView::NetworkListView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("NetworkListView"));
  const auto& l = appLocalizations();
  QList<QWidget*> widgets = ui::generateSection({systemProxyItem(), bypassDomainItem()}, l.system(), true);
  widgets << ui::generateSection({tunItem(), tunStackItem()}, l.options());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(ui::generateListView(widgets));
}

}  // namespace velmora::views
