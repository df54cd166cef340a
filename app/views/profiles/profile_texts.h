#pragma once

// Texts of the profile screens that are formed from values: a profile's shown name and the
// checks of the URL and interval fields.

#include <QString>
#include <chrono>
#include <optional>

#include "common/presentation.h"
#include "models/profile.h"

namespace velmora::views {

// The label, or the id when there is none.
QString profileName(const Profile& profile);
// The name the export's save dialog suggests: the profile's name with ".yaml".
QString exportFileName(const Profile& profile);

// The URL dialog of the add page: empty, not an http, https or ftp address (lower-case scheme),
// or acceptable (none).
std::optional<QString> addUrlError(const QString& text);

// The edit form's fields: a message, or none when acceptable.
std::optional<QString> profileNameError(const QString& text);
std::optional<QString> profileUrlError(const QString& text);
std::optional<QString> autoUpdateIntervalError(const QString& text);

// The interval field's text: whole minutes (a remainder dropped).
QString intervalText(std::chrono::microseconds duration);
// The duration of the interval field's text in minutes; none when it is not an integer.
std::optional<std::chrono::microseconds> parseInterval(const QString& text);

}  // namespace velmora::views
