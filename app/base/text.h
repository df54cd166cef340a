#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Text operations the application applies to outside texts.

// Begins with http://, https:// or ftp:// (case-sensitive).
bool isUrl(const QString& text);
// MD5 of the UTF-8 bytes as 32 lower-case hexadecimal digits.
QString toMd5(const QString& text);
// The standard Base64 after the first "base64," up to the end of that line, decoded;
// none when the marker is absent, nothing follows it or it does not decode.
std::optional<QByteArray> getBase64(const QString& text);
// Ends with ".svg" (case-sensitive).
bool isSvg(const QString& text);
// Split at every run of commas, blanks and semicolons; no empty pieces.
QStringList splitByMultipleSeparators(const QString& text);

namespace Utils {
// "name" → "name(1)", "name(9)" → "name(10)": the label of a copy.
QString getOverwriteLabel(const QString& label);
}  // namespace Utils
