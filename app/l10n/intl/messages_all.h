#pragma once

#include <QString>
#include <QStringView>

// The registry of message tables and the lookup behind every accessor.
namespace l10n {

// The names that have a compiled table: "en", "ja", "ru", "zh_CN".
QStringList tableNames();

// Registers the table that `localeName` matches ("en_US" matches "en");
// false when no table matches. Registered tables stay for the process.
bool initializeMessages(const QString& localeName);

void setCurrentLocaleName(const QString& localeName);
QString currentLocaleName();

// Position of a key in the catalogue, or -1.
int keyIndex(QStringView key);

// Lookups by catalogue position. Without a table for the current locale they
// give the English text, as an accessor's own default text.
QString lookupSimple(int index);
QString lookupArgument(int index, const QString& arg);
QString lookupArguments(int index, const QString& arg, const QString& arg2);
QString lookupPlural(int index, int count);
// A key formed at run time: the key text itself when the current locale has
// no table, the table lacks the key or the message needs an argument.
QString lookupByName(QStringView key);

// Replaces every "{name}" in one pass; the inserted text is never scanned
// again, so a value holding "{arg}" or "%1" appears verbatim.
QString fillPlaceholder(QStringView text, QStringView name, QStringView value);
// The same for two names, still in one pass.
QString fillPlaceholders(QStringView text, QStringView name, QStringView value, QStringView name2,
                         QStringView value2);

}  // namespace l10n
