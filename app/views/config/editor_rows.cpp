/*
 * Builds rows that open the list or map editor over one stored value. Each row is a watchedRow. On
 * every change of the watched value, it resets its subtitle and an open delegate that holds a copy
 * of the current value, so the editor always opens on the latest data. The editor's result is
 * converted from Qt types back to std::string and handed to write.
 */
#include "views/config/editor_rows.h"

#include "views/config/setting_rows.h"
#include "widgets/entry_editor.h"

namespace velmora::views {

namespace {

// Converts each element in order, so the editor shows the list as stored.
QStringList toQt(const TextList& list) {
  QStringList out;
  for (const auto& s : list) out << QString::fromStdString(s);
  return out;
}

// Entries are appended in the map's iteration order, so the editor keeps the stored order.
ui::MapEntries toQt(const TextMap& map) {
  ui::MapEntries out;
  for (const auto& [k, v] : map) out.append({QString::fromStdString(k), QString::fromStdString(v)});
  return out;
}

}  // namespace

ui::ListItem* listEditorRow(const char* name, const QString& title, const std::optional<QString>& subtitle,
                            const char* icon, Slice slice, std::function<TextList(const Config&)> read,
                            std::function<void(TextList)> write) {
  return watchedRow<TextList>(
      name, title, icon, slice, read, [title, subtitle, write](ui::ListItem* row, const TextList& list) {
        if (subtitle) row->setSubtitle(*subtitle);
        ui::OpenDelegate d;
        // A new page is built on each tap, from the copy captured when the value last changed.
        d.content = [title, list] { return new ui::ListInputPage(title, toQt(list)); };
        d.onChanged = [write](ui::RouteResult result) {
          // No result, or one that is not a string list, writes nothing and leaves the stored list
          // as it was.
          if (!result || !result->canConvert<QStringList>()) return;
          TextList out;
          for (const QString& s : result->toStringList()) out.push_back(s.toStdString());
          write(std::move(out));
        };
        row->setDelegate(std::move(d));
      });
}

ui::ListItem* mapEditorRow(const char* name, const QString& title, const std::optional<QString>& subtitle,
                           const char* icon, Slice slice, std::function<TextMap(const Config&)> read,
                           std::function<void(TextMap)> write) {
  return watchedRow<TextMap>(name, title, icon, slice, read,
                             [title, subtitle, write](ui::ListItem* row, const TextMap& map) {
                               if (subtitle) row->setSubtitle(*subtitle);
                               ui::OpenDelegate d;
                               // The two lambdas pass the key through as each entry's title and
                               // the value as its text below.
                               d.content = [title, map] {
                                 return new ui::MapInputPage(
                                     title, toQt(map), [](const QString& key, const QString&) { return key; },
                                     [](const QString&, const QString& value) { return value; });
                               };
                               d.onChanged = [write](ui::RouteResult result) {
                                 // As with lists: a missing or wrongly typed result writes
                                 // nothing.
                                 if (!result || !result->canConvert<ui::MapEntries>()) return;
                                 TextMap out;
                                 for (const auto& [k, v] : result->value<ui::MapEntries>())
                                   out.set(k.toStdString(), v.toStdString());
                                 write(std::move(out));
                               };
                               row->setDelegate(std::move(d));
                             });
}

}  // namespace velmora::views
