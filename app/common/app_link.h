#pragma once

// The program's own links ("clash://install-config?url=...", also under "clashmeta"), as the
// desktop hands them over on the command line or from a second start.

#include <QString>
#include <QtGlobal>
#include <optional>

inline constexpr qsizetype kMaxLinkMessage = 8 * 1024;

// A link this program handles: a well-formed URL of the scheme "clash" or "clashmeta", at
// most kMaxLinkMessage characters.
bool isAppLink(const QString& text);

// The subscription address of an "install-config" link (its "url" query item, decoded); none
// for any other link.
std::optional<QString> installUrlOf(const QString& link);
