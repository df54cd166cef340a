#include "views/config/setting_rows.h"

#include "widgets/list_section.h"

namespace velmora::views {

void updateClashConfig(const std::function<void(ClashConfig&)>& edit) {
  globalState().store().updatePatchClashConfig([&](const ClashConfig& current) -> std::optional<ClashConfig> {
    ClashConfig next = current;
    edit(next);
    return next;
  });
}

void updateDns(const std::function<void(Dns&)>& edit) {
  updateClashConfig([&](ClashConfig& c) { edit(c.dns); });
}

void updateFallbackFilter(const std::function<void(FallbackFilter&)>& edit) {
  updateDns([&](Dns& d) { edit(d.fallbackFilter); });
}

void updateAppSetting(const std::function<void(AppSettingProps&)>& edit) {
  globalState().store().update<Slice::AppSetting>([&](AppSettingProps s) {
    edit(s);
    return s;
  });
}

void updateNetworkSetting(const std::function<void(NetworkProps&)>& edit) {
  globalState().store().update<Slice::NetworkSetting>([&](NetworkProps s) {
    edit(s);
    return s;
  });
}

QList<QWidget*> separated(const QList<QWidget*>& rows) {
  return ui::generateSection(rows, QString(), false, true);
}

}  // namespace velmora::views
