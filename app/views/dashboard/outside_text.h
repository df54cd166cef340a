#pragma once

// Texts that come from outside services (addresses, country codes) as the tiles show them:
// plain text of bounded length, line breaks and other control characters dropped.

#include <QString>

#include <string>

namespace velmora::views::dashboard {

inline constexpr int kOutsideTextLimit = 64;

// At most `limit` characters; a longer text is cut and ends with "…".
QString outsideText(const std::string& text, int limit = kOutsideTextLimit);

}  // namespace velmora::views::dashboard
