#pragma once

// Where an uploaded provider file may be written: only inside the data folder. Both sides are
// compared as canonical paths (links resolved, "." and ".." gone) with a separator after the
// folder, so a sibling folder with the same prefix ("data2"), a ".." that climbs out, and a link
// that points elsewhere are all refused.

#include <QByteArray>
#include <QString>
#include <optional>

namespace velmora::views::proxies {

bool isInsideFolder(const QString& path, const QString& folder);

// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

}  // namespace velmora::views::proxies
