/*
 * Builds settings rows on top of watchedRow, and write helpers that copy part of the stored
 * configuration, apply one edit to the copy and hand it back to the store. switchRow and
 * textInputRow each read one value and rebuild the row's delegate whenever that value changes.
 * updateDns and updateFallbackFilter nest inside updateClashConfig, so an edit can reach a nested
 * field while every other field is carried over from the current value.
 */
#include "views/config/setting_rows.h"

#include "widgets/list_section.h"

namespace velmora::views {

ui::ListItem* switchRow(const char* name, const QString& title, const std::optional<QString>& subtitle,
                        const char* icon, Slice slice, std::function<bool(const Config&)> read,
                        std::function<void(bool)> write) {
  return watchedRow<bool>(name, title, icon, slice, read,
                          [subtitle, write](ui::ListItem* row, const bool& on) {
                            // The subtitle is fixed text; when none is given, the row keeps
                            // whatever subtitle it already has.
                            if (subtitle) row->setSubtitle(*subtitle);
                            // A new delegate is installed on each change, so the switch shows the
                            // stored flag rather than the state of its last toggle.
                            row->setDelegate(ui::SwitchDelegate{on, write});
                          });
}

ui::ListItem* textInputRow(const char* name, const QString& title, Slice slice,
                           std::function<std::string(const Config&)> read, ui::TextValidator validator,
                           std::function<void(std::string)> write) {
  return watchedRow<std::string>(name, title, nullptr, slice, read,
                                 [title, validator, write](ui::ListItem* row, const std::string& value) {
                                   // The subtitle always shows the stored text, not the text last
                                   // typed.
                                   row->setSubtitle(QString::fromStdString(value));
                                   ui::InputDelegate d;
                                   d.title = title;
                                   d.value = QString::fromStdString(value);
                                   d.validator = validator;
                                   d.onChanged = [write](std::optional<QString> text) {
                                     // An empty optional writes nothing, so the stored value stays
                                     // as it was.
                                     if (text) write(text->toStdString());
                                   };
                                   row->setDelegate(std::move(d));
                                 });
}

void updateClashConfig(const std::function<void(ClashConfig&)>& edit) {
  // The callback returns the edited copy on every call; the empty optional is never returned here.
  globalState().store().updatePatchClashConfig([&](const ClashConfig& current) -> std::optional<ClashConfig> {
    // The edit works on a copy, so `current` stays untouched.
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
  // The slice value comes in by value, is edited in place and is returned as the new value.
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
