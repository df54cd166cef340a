#pragma once

// The checks of the engine-settings forms. Each gives the message shown under the field, or
// none when the text is accepted.

#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::views {

// A whole integer in decimal: surrounding blanks allowed, an optional sign, digits only, and
// within 64 bits (a longer run of digits is not a number, never an overflow).
std::optional<qint64> parseWholeInteger(const QString& text);

// Empty text: "<subject> cannot be empty".
std::optional<QString> validateNotEmpty(const QString& subject, const QString& text);
// Keep-alive interval: not empty, then a whole integer (zero and negatives pass).
std::optional<QString> validateKeepAliveInterval(const QString& text);
// Test URL: not empty, then starting with http://, https:// or ftp:// (case and blanks count).
std::optional<QString> validateTestUrl(const QString& text);

inline constexpr qint64 kMinPort = 1024;
inline constexpr qint64 kMaxPort = 49151;
// A port field: not empty, a whole integer, from 1024 to 49151, then unequal (blanks trimmed on
// both sides) to each of the other fields' texts, shown or not. A shown 0 (a stored port that
// is off) is out of range too: Submit passes it only while its field is folded away.
std::optional<QString> validatePort(const QString& label, const QString& text, const QStringList& others);

}  // namespace velmora::views
