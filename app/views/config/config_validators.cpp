/*
 * Implements the form checks on top of a strict decimal parser. Each validator tests for empty
 * text first, then the number or URL form, then the range, and returns the message of the first
 * check that fails.
 */
#include "views/config/config_validators.h"

#include "base/text.h"
#include "l10n/l10n.h"

namespace velmora::views {

std::optional<qint64> parseWholeInteger(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  // At most one leading sign is skipped. A lone "+" or "-" leaves no digits and gives none.
  if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
  if (i == t.size()) return std::nullopt;
  // Any character that is not a decimal digit after the sign rejects the text, so only plain digit
  // runs reach toLongLong.
  for (qsizetype j = i; j < t.size(); ++j)
    if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9')) return std::nullopt;
  bool ok = false;
  const qint64 value = t.toLongLong(&ok, 10);
  // toLongLong reports failure for a value beyond 64 bits, such as a run of twenty nines, so that
  // text gives none.
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QString> validateNotEmpty(const QString& subject, const QString& text) {
  if (text.isEmpty()) return appLocalizations().emptyTip(subject);
  return std::nullopt;
}

std::optional<QString> validateKeepAliveInterval(const QString& text) {
  const auto& l = appLocalizations();
  if (text.isEmpty()) return l.emptyTip(l.interval());
  if (!parseWholeInteger(text)) return l.numberTip(l.interval());
  return std::nullopt;
}

std::optional<QString> validateTestUrl(const QString& text) {
  const auto& l = appLocalizations();
  if (text.isEmpty()) return l.emptyTip(l.testUrl());
  if (!isUrl(text)) return l.urlTip(l.testUrl());
  return std::nullopt;
}

std::optional<QString> validatePort(const QString& label, const QString& text, const QStringList& others) {
  const auto& l = appLocalizations();
  if (text.isEmpty()) return l.emptyTip(label);
  const auto port = parseWholeInteger(text);
  if (!port) return l.numberTip(label);
  // The bounds are inclusive: 1023 and 49152 get the port tip, while 1024 and 49151 pass.
  if (*port < kMinPort || *port > kMaxPort) return l.portTip(label);
  // Compared as numbers: "07890" is the port 7890.
  for (const QString& other : others)
    if (parseWholeInteger(other) == port) return l.portConflictTip();
  return std::nullopt;
}

}  // namespace velmora::views
