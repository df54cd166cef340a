/*
 * Checks and conversions for outside texts: URL and SVG tests, MD5, Base64 after a marker,
 * splitting at separators and counting on a copy's label.
 */
#include "base/text.h"

#include <QCryptographicHash>
#include <QRegularExpression>

bool isUrl(const QString& text) {
  return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
         text.startsWith(QLatin1String("ftp://"));
}

QString toMd5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

std::optional<QByteArray> getBase64(const QString& text) {
  const qsizetype marker = text.indexOf(QLatin1String("base64,"));
  if (marker < 0) return std::nullopt;
  // 7 is the length of "base64,"; the payload starts right after the first marker.
  QString payload = text.mid(marker + 7);
  // "." of the pattern stops at a line terminator.
  static const QRegularExpression lineEnd(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
  if (const auto m = lineEnd.match(payload); m.hasMatch()) payload.truncate(m.capturedStart());
  if (payload.isEmpty()) return std::nullopt;
  const auto decoded =
      QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // A payload with any non-ASCII character is refused: "é" is one Latin-1 byte but two UTF-8
  // bytes, so the two encodings differ.
  if (!decoded || payload.toLatin1() != payload.toUtf8()) return std::nullopt;
  return *decoded;
}

bool isSvg(const QString& text) {
  return text.endsWith(QLatin1String(".svg"));
}

QStringList splitByMultipleSeparators(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[, ;]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

namespace Utils {

QString getOverwriteLabel(const QString& label) {
  static const QRegularExpression counter(QStringLiteral("\\(([0-9]+)\\)$"));  // ASCII digits only
  const auto m = counter.match(label);
  if (!m.hasMatch()) return label + QStringLiteral("(1)");
  // Arbitrarily long counters: add one to the decimal text itself.
  QString digits = m.captured(1);
  qsizetype i = digits.size() - 1;
  // Adds one with carry from the last digit: "199" becomes "200"; for all nines, as in "99", the
  // loop ends at i = -1 and a 1 is prepended, giving "100".
  for (; i >= 0; --i) {
    if (digits[i] == QLatin1Char('9')) {
      digits[i] = QLatin1Char('0');
    } else {
      digits[i] = QChar(digits[i].unicode() + 1);
      break;
    }
  }
  if (i < 0) digits.prepend(QLatin1Char('1'));
  // The counter is a number: "(007)" counts on as "(8)".
  while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits.remove(0, 1);
  // Text before the final parentheses is kept as it is: "a(2)(3)" gives "a(2)(4)".
  return label.left(m.capturedStart()) + QLatin1Char('(') + digits + QLatin1Char(')');
}

}  // namespace Utils
