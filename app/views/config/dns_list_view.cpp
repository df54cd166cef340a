/*
 * Builds the rows of the DNS page body. Small helpers wrap the shared row builders with a pointer
 * to one Dns member. Each row then reads that member from the stored config's patchClashConfig.dns
 * and writes back through updateDns, using a lambda that changes only that member. These rows
 * watch Slice::PatchClashConfig; the override row instead watches and writes Slice::OverrideDns.
 * The constructor stacks the override row, the options section and the fallback-filter section
 * into one list view.
 */
#include "views/config/dns_list_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "enum/enum.h"
#include "l10n/l10n.h"
#include "views/config/config_validators.h"
#include "views/config/editor_rows.h"
#include "views/config/fallback_filter_options.h"
#include "views/config/setting_rows.h"
#include "widgets/list_section.h"

namespace velmora::views {

namespace {

using ui::ListItem;

// The length is passed explicitly, so the view need not be null-terminated; enumName's result is
// taken as a plain view.
QString dnsText(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Binds a switch row to one bool member of Dns. For example, &Dns::ipv6 reads
// c.patchClashConfig.dns.ipv6, and a toggle sets only d.ipv6, leaving every other DNS field as
// stored.
ListItem* dnsSwitch(const char* name, const QString& title, const std::optional<QString>& subtitle,
                    bool Dns::*field) {
  return switchRow(
      name, title, subtitle, nullptr, Slice::PatchClashConfig,
      [field](const Config& c) { return c.patchClashConfig.dns.*field; },
      [field](bool on) { updateDns([&](Dns& d) { d.*field = on; }); });
}

// This overload takes a row name and a member pointer; the single-argument dnsText above converts
// text. A typed value passes to the writer only after validateNotEmpty, which is given the row
// title for its message.
ListItem* dnsText(const char* name, const QString& title, std::string Dns::*field) {
  return textInputRow(
      name, title, Slice::PatchClashConfig,
      [field](const Config& c) { return c.patchClashConfig.dns.*field; },
      [title](const QString& text) { return validateNotEmpty(title, text); },
      [field](std::string text) { updateDns([&](Dns& d) { d.*field = std::move(text); }); });
}

// Lists open the list editor; the whole returned list replaces the one member.
ListItem* dnsList(const char* name, const QString& title, const std::optional<QString>& subtitle,
                  TextList Dns::*field) {
  return listEditorRow(
      name, title, subtitle, nullptr, Slice::PatchClashConfig,
      [field](const Config& c) { return c.patchClashConfig.dns.*field; },
      [field](TextList list) { updateDns([&](Dns& d) { d.*field = std::move(list); }); });
}

// The watched callback runs again whenever the mode changes, rebuilding both the subtitle and the
// picker delegate so they show the current mode.
ListItem* dnsModeItem() {
  return watchedRow<DnsMode>(
      "DnsModeItem", appLocalizations().dnsMode(), nullptr, Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.dns.enhancedMode; },
      [](ListItem* row, const DnsMode& mode) {
        // The value's own name (fakeIp), never the engine's text (fake-ip).
        row->setSubtitle(dnsText(enumName(mode)));
        // Modes travel through QVariant as ints, one per value from enumValues, and textBuilder
        // turns each back into its DnsMode name.
        QVariantList options;
        for (DnsMode m : enumValues<DnsMode>()) options << QVariant(int(m));
        ui::OptionsDelegate d;
        d.title = appLocalizations().dnsMode();
        d.options = options;
        d.value = QVariant(int(mode));
        d.textBuilder = [](const QVariant& v) { return dnsText(enumName(DnsMode(v.toInt()))); };
        // An empty optional writes nothing, so the stored mode stays unchanged.
        d.onChanged = [](std::optional<QVariant> v) {
          if (v) updateDns([&](Dns& dns) { dns.enhancedMode = DnsMode(v->toInt()); });
        };
        row->setDelegate(std::move(d));
      });
}

}  // namespace

// Writes the store slice directly rather than through updateDns, so toggling it never touches the
// DNS record itself.
QWidget* overrideItem() {
  const auto& l = appLocalizations();
  return switchRow(
      "OverrideItem", l.overrideDns(), l.overrideDnsDesc(), nullptr, Slice::OverrideDns,
      [](const Config& c) { return c.overrideDns; },
      [](bool on) { globalState().store().set<Slice::OverrideDns>(on); });
}

// The name-server policy is a map, so that row uses mapEditorRow directly instead of a Dns-member
// helper.
QList<QWidget*> dnsOptions() {
  const auto& l = appLocalizations();
  const QList<QWidget*> rows{
      dnsSwitch("StatusItem", l.status(), l.statusDesc(), &Dns::enable),
      dnsText("ListenItem", l.listen(), &Dns::listen),
      dnsSwitch("UseHostsItem", l.useHosts(), std::nullopt, &Dns::useHosts),
      dnsSwitch("UseSystemHostsItem", l.useSystemHosts(), std::nullopt, &Dns::useSystemHosts),
      dnsSwitch("IPv6Item", QStringLiteral("IPv6"), std::nullopt, &Dns::ipv6),
      dnsSwitch("RespectRulesItem", l.respectRules(), l.respectRulesDesc(), &Dns::respectRules),
      dnsSwitch("PreferH3Item", QStringLiteral("PreferH3"), l.preferH3Desc(), &Dns::preferH3),
      dnsModeItem(),
      dnsText("FakeIpRangeItem", l.fakeipRange(), &Dns::fakeIpRange),
      dnsList("FakeIpFilterItem", l.fakeipFilter(), std::nullopt, &Dns::fakeIpFilter),
      dnsList("DefaultNameserverItem", l.defaultNameserver(), l.defaultNameserverDesc(),
              &Dns::defaultNameserver),
      mapEditorRow(
          "NameserverPolicyItem", l.nameserverPolicy(), l.nameserverPolicyDesc(), nullptr,
          Slice::PatchClashConfig, [](const Config& c) { return c.patchClashConfig.dns.nameserverPolicy; },
          [](TextMap map) { updateDns([&](Dns& d) { d.nameserverPolicy = std::move(map); }); }),
      dnsList("NameserverItem", l.nameserver(), l.nameserverDesc(), &Dns::nameserver),
      dnsList("FallbackItem", l.fallback(), l.fallbackDesc(), &Dns::fallback),
      dnsList("ProxyServerNameserverItem", l.proxyNameserver(), l.proxyNameserverDesc(),
              &Dns::proxyServerNameserver),
  };
  // generateSection puts the localized "Options" header above these rows.
  return ui::generateSection(rows, l.options());
}

// The override row comes first, then both sections, in one scrolling list with no outer margins.
DnsListView::DnsListView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DnsListView"));
  QList<QWidget*> widgets{overrideItem()};
  widgets << dnsOptions() << fallbackFilterOptions();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(ui::generateListView(widgets));
}

}  // namespace velmora::views
