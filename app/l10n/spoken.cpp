/*
 * Builds screen-reader forms of texts that are shown as two messages run together, checking both
 * halves against the current language's simple messages.
 */
#include "l10n/spoken.h"

#include <QHash>
#include <QSet>

#include "l10n/intl/message_data.h"
#include "l10n/intl/messages_all.h"

namespace l10n {

namespace {

// Han, kana, the CJK punctuation and the full-width forms: scripts written without blanks.
bool unspaced(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// The simple texts of the current table.
const QSet<QString>& currentTexts() {
  // One set per locale name, built on first use and kept. A name that is not a compiled table's
  // exact name gets an empty set, and spokenForm then changes nothing.
  static QHash<QString, QSet<QString>> tables;
  const QString name = currentLocaleName();
  auto it = tables.find(name);
  if (it == tables.end()) {
    QSet<QString> texts;
    for (int t = 0; t < kGeneratedTableCount; ++t) {
      if (QString::fromUtf8(kGeneratedTables[t].name) != name) continue;
      for (int k = 0; k < kMessageKeyCount; ++k) {
        const MessageData& row = kGeneratedTables[t].rows[k];
        if (row.kind == MessageKind::Simple && row.other && *row.other)
          texts.insert(QString::fromUtf8(row.other));
      }
    }
    it = tables.insert(name, texts);
  }
  return *it;
}

}  // namespace

QString spokenJoin(const QString& first, const QString& second) {
  // An empty side gets no blank.
  if (first.isEmpty() || second.isEmpty() || unspaced(first.back()) || unspaced(second.front()))
    return first + second;
  return first + QLatin1Char(' ') + second;
}

QString spokenForm(const QString& shown) {
  // The first seam whose two halves are both texts wins: "AddProfile" splits at i = 3 into "Add"
  // and "Profile".
  for (qsizetype i = 1; i < shown.size(); ++i) {
    if (!shown[i - 1].isLower() || !shown[i].isUpper()) continue;
    const QString first = shown.left(i);
    const QString second = shown.mid(i);
    const QSet<QString>& texts = currentTexts();
    if (texts.contains(first) && texts.contains(second)) return spokenJoin(first, second);
  }
  return shown;
}

}  // namespace l10n
