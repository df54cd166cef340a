#pragma once

// Rows that open the list and map editors over one stored value.

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "models/ordered.h"
#include "providers/store.h"
#include "widgets/list_item.h"

namespace velmora::views {

using TextList = std::vector<std::string>;
using TextMap = OrderedMap<std::string, std::string>;

// A row whose tap opens the list editor titled `title` over the value that `read` gives;
// the list the editor hands back when left is passed to `write` (nothing when it gives none).
ui::ListItem* listEditorRow(const char* name, const QString& title, const std::optional<QString>& subtitle,
                            const char* icon, Slice slice, std::function<TextList(const Config&)> read,
                            std::function<void(TextList)> write);

// The same with the map editor: each entry shown with its key as title and its value below.
ui::ListItem* mapEditorRow(const char* name, const QString& title, const std::optional<QString>& subtitle,
                           const char* icon, Slice slice, std::function<TextMap(const Config&)> read,
                           std::function<void(TextMap)> write);

}  // namespace velmora::views
