/*
 * Small string checks and conversions: a URL scheme prefix test, an MD5 hex digest, the payload of
 * a "base64," marker, an SVG suffix test and list splitting.
 */
#include "common/text.h"

#include <QCryptographicHash>
#include <QRegularExpression>

bool isUrl(const QString& text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
           text.startsWith(QLatin1String("ftp://"));
}

QString toMd5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

std::optional<QByteArray> getBase64(const QString& text)
{
    const qsizetype marker = text.indexOf(QLatin1String("base64,"));
    if (marker < 0) return std::nullopt;
    // 7 is the length of "base64,"; only the first occurrence of the marker counts.
    QString payload = text.mid(marker + 7);
    // "." of the pattern stops at a line terminator.
    static const QRegularExpression lineEnd(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
    if (const auto m = lineEnd.match(payload); m.hasMatch()) payload.truncate(m.capturedStart());
    if (payload.isEmpty()) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Any character outside ASCII makes the Latin-1 and UTF-8 encodings differ, so such a payload
    // gives none.
    if (!decoded || payload.toLatin1() != payload.toUtf8()) return std::nullopt;
    return *decoded;
}

bool isSvg(const QString& text) { return text.endsWith(QLatin1String(".svg")); }

QStringList splitByMultipleSeparators(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[, ;]+"));
    // Runs of commas, spaces and semicolons count as one separator: "a, b;;c" gives "a", "b", "c".
    return text.split(separators, Qt::SkipEmptyParts);
}
