#pragma once

// Settings rows that follow one value of the stored configuration, and the writes that change
// one field while keeping every other one.
//
//   auto* row = watchedRow<bool>("Ipv6Item", "IPv6", "water_outlined", Slice::PatchClashConfig,
//       [](const Config& c) { return c.patchClashConfig.ipv6; },
//       [](ui::ListItem* row, const bool& on) { row->setDelegate(SwitchDelegate{on, ...}); });
//
// The row shows its value at once and again after each change of that value alone: a change of
// another field in the same slice leaves it as it is.

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "models/config.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/icon_glyph.h"
#include "widgets/list_item.h"

namespace velmora::views {

template <class T>
ui::ListItem* watchedRow(const char* name, const QString& title, const char* icon, Slice slice,
                         std::function<T(const Config&)> read,
                         std::function<void(ui::ListItem*, const T&)> show) {
  auto* row = new ui::ListItem(title);
  row->setObjectName(QString::fromLatin1(name));
  if (icon) row->setLeading(new ui::IconGlyph(icon));
  Store& store = globalState().store();
  auto last = std::make_shared<T>(read(store.config()));
  show(row, *last);
  watch(row, store, slices({slice}), [row, &store, last, read, show] {
    T now = read(store.config());
    if (now == *last) return;
    *last = std::move(now);
    show(row, *last);
  });
  return row;
}

// A switch row over one flag (flipping the switch or tapping the row writes the other state).
ui::ListItem* switchRow(const char* name, const QString& title, const std::optional<QString>& subtitle,
                        const char* icon, Slice slice, std::function<bool(const Config&)> read,
                        std::function<void(bool)> write);

// A row that edits one text in the input dialog titled with the row's title, showing the text as
// its subtitle; a text the dialog accepts goes to `write` as typed.
ui::ListItem* textInputRow(const char* name, const QString& title, Slice slice,
                           std::function<std::string(const Config&)> read, ui::TextValidator validator,
                           std::function<void(std::string)> write);

// The engine options laid over every profile, with one change applied.
void updateClashConfig(const std::function<void(ClashConfig&)>& edit);
// Its DNS options, and their fallback filter.
void updateDns(const std::function<void(Dns&)>& edit);
void updateFallbackFilter(const std::function<void(FallbackFilter&)>& edit);
void updateAppSetting(const std::function<void(AppSettingProps&)>& edit);
void updateNetworkSetting(const std::function<void(NetworkProps&)>& edit);

// The rows with a zero-height divider between neighbours.
QList<QWidget*> separated(const QList<QWidget*>& rows);

}  // namespace velmora::views
