/*
 * Builds the "Fallback filter" section of the DNS page. Each row reads one member of
 * c.patchClashConfig.dns.fallbackFilter and writes through updateFallbackFilter with a lambda that
 * sets only that member. The other filter fields and the rest of the DNS record stay as stored.
 */
#include "views/config/fallback_filter_options.h"

#include "l10n/l10n.h"
#include "views/config/config_validators.h"
#include "views/config/editor_rows.h"
#include "views/config/setting_rows.h"
#include "widgets/list_section.h"

namespace velmora::views {

namespace {

// For list-valued filter fields: the member pointer selects both the field read and the field
// replaced by the editor's list.
ui::ListItem* filterList(const char* name, const QString& title, TextList FallbackFilter::*field) {
  return listEditorRow(
      name, title, std::nullopt, nullptr, Slice::PatchClashConfig,
      [field](const Config& c) { return c.patchClashConfig.dns.fallbackFilter.*field; },
      [field](TextList list) {
        // Moves the edited list in, replacing only the selected field.
        updateFallbackFilter([&](FallbackFilter& f) { f.*field = std::move(list); });
      });
}

}  // namespace

QList<QWidget*> fallbackFilterOptions() {
  const auto& l = appLocalizations();
  // Copied once, so the row title and the validator's empty-text message use the same text.
  const QString code = l.geoipCode();
  const QList<QWidget*> rows{
      switchRow(
          "GeoipItem", QStringLiteral("Geoip"), std::nullopt, nullptr, Slice::PatchClashConfig,
          [](const Config& c) { return c.patchClashConfig.dns.fallbackFilter.geoip; },
          [](bool on) { updateFallbackFilter([&](FallbackFilter& f) { f.geoip = on; }); }),
      textInputRow(
          "GeoipCodeItem", code, Slice::PatchClashConfig,
          [](const Config& c) { return c.patchClashConfig.dns.fallbackFilter.geoipCode; },
          [code](const QString& text) { return validateNotEmpty(code, text); },
          [](std::string text) {
            // Empty text never reaches here, since validateNotEmpty rejects it first.
            updateFallbackFilter([&](FallbackFilter& f) { f.geoipCode = std::move(text); });
          }),
      filterList("GeositeItem", QStringLiteral("Geosite"), &FallbackFilter::geosite),
      filterList("IpcidrItem", l.ipcidr(), &FallbackFilter::ipcidr),
      filterList("DomainItem", l.domain(), &FallbackFilter::domain),
  };
  // The localized "Fallback filter" header goes above the five rows.
  return ui::generateSection(rows, l.fallbackFilter());
}

}  // namespace velmora::views
