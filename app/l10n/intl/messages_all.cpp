/*
 * Holds the process-wide message state and answers every lookup from it. Compiled tables become
 * QString rows on first use and stay for the process. initializeMessages maps names to those rows,
 * setCurrentLocaleName picks the name lookups read, and Registry::current resolves that name to a
 * table, caching the answer until the name changes. Positional lookups fall back to the English
 * table, while lookupByName falls back to the key itself.
 */
#include "l10n/intl/messages_all.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "l10n/intl/locale_names.h"
#include "l10n/intl/message_data.h"
#include "l10n/intl/plural_rules.h"

namespace l10n {

namespace {

struct Message {
  MessageKind kind = MessageKind::Simple;
  std::optional<QString> one, few, many, other;

  // The pointers point into this row's own optionals, so they live as long as the row; rows sit in
  // tables that are built once and then kept.
  PluralForms forms() const {
    return {one ? &*one : nullptr, few ? &*few : nullptr, many ? &*many : nullptr, other ? &*other : nullptr};
  }
};

struct MessageTable {
  QString name;
  std::vector<Message> rows;
};

// A null column, such as a plural form the language lacks, stays nullopt, so forms() reports it as
// missing rather than as an empty text.
std::optional<QString> fromUtf8(const char* text) {
  if (!text) return std::nullopt;
  return QString::fromUtf8(text);
}

// All process-wide state of the localisation. Lookups normally happen on
// the UI thread only; the mutex keeps a stray call from a worker harmless.
struct Registry {
  std::mutex mutex;
  std::vector<std::unique_ptr<MessageTable>> built;  // by generated table, built at first use
  // Filled only in the constructor; lookupByName reads it before taking the lock.
  QHash<QString, int> keyIndex;
  // Every name a table was registered under; several names can point to one table in built.
  QHash<QString, const MessageTable*> registered;
  QString currentName;
  // The currentName that cachedTable was resolved for; nullopt makes the next current() resolve
  // again.
  std::optional<QString> cachedName;
  const MessageTable* cachedTable = nullptr;

  Registry() {
    built.resize(static_cast<size_t>(kGeneratedTableCount));
    keyIndex.reserve(kMessageKeyCount);
    for (int i = 0; i < kMessageKeyCount; ++i) keyIndex.insert(QString::fromUtf8(kMessageKeys[i]), i);
  }

  // `generated` must lie in 0 to kGeneratedTableCount - 1. Each row's texts are converted once
  // here and the same pointer is returned afterwards.
  const MessageTable* table(int generated) {
    auto& slot = built[static_cast<size_t>(generated)];
    if (!slot) {
      const GeneratedTable& source = kGeneratedTables[generated];
      auto table = std::make_unique<MessageTable>();
      table->name = QString::fromUtf8(source.name);
      table->rows.reserve(static_cast<size_t>(kMessageKeyCount));
      for (int i = 0; i < kMessageKeyCount; ++i) {
        const MessageData& d = source.rows[i];
        table->rows.push_back(
            {d.kind, fromUtf8(d.one), fromUtf8(d.few), fromUtf8(d.many), fromUtf8(d.other)});
      }
      slot = std::move(table);
    }
    return slot.get();
  }

  // The compiled table whose name is exactly `name`.
  const MessageTable* findExact(const QString& name) {
    for (int i = 0; i < kGeneratedTableCount; ++i) {
      if (name == QLatin1String(kGeneratedTables[i].name)) return table(i);
    }
    return nullptr;
  }

  // Answers by name alone without building a table, so matchLocaleName can probe candidate names
  // cheaply.
  bool hasTable(const QString& name) const {
    for (int i = 0; i < kGeneratedTableCount; ++i) {
      if (name == QLatin1String(kGeneratedTables[i].name)) return true;
    }
    return false;
  }

  const MessageTable* english() { return table(0); }

  // With no registered match the name itself is looked up, which gives nullptr. That nullptr is
  // cached too, so callers use English until currentName changes.
  const MessageTable* current() {
    if (cachedName && *cachedName == currentName) return cachedTable;
    const QString matched = matchLocaleName(currentName, [this](const QString& n) {
                              return registered.contains(n);
                            }).value_or(currentName);
    cachedName = currentName;
    cachedTable = registered.value(matched, nullptr);
    return cachedTable;
  }
};

Registry& registry() {
  static Registry instance;
  return instance;
}

bool validIndex(int index) {
  return index >= 0 && index < kMessageKeyCount;
}

}  // namespace

QStringList tableNames() {
  QStringList names;
  for (int i = 0; i < kGeneratedTableCount; ++i) names.append(QString::fromUtf8(kGeneratedTables[i].name));
  return names;
}

bool initializeMessages(const QString& localeName) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // The match is a compiled table's own name: "en_US" gives "en" through its short form.
  const auto matched = matchLocaleName(localeName, [&r](const QString& n) { return r.hasTable(n); });
  if (!matched) return false;
  if (!r.registered.contains(*matched)) {
    const QString canonical = canonicalLocaleName(*matched);
    const auto found = matchLocaleName(canonical, [&r](const QString& n) { return r.hasTable(n); });
    if (const MessageTable* table = found ? r.findExact(*found) : nullptr) {
      r.registered.insert(*matched, table);
      r.registered.insert(canonical, table);
      // Only a cache made for this exact name is dropped.
      if (r.cachedName == *matched) r.cachedName.reset();
    }
  }
  return true;
}

void setCurrentLocaleName(const QString& localeName) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.currentName = localeName;
}

QString currentLocaleName() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.currentName;
}

int keyIndex(QStringView key) {
  Registry& r = registry();
  return r.keyIndex.value(key.toString(), -1);
}

// A '{' not followed by exactly the name and '}' is copied and the scan resumes after it. With
// name "arg" and value "X", "{a}{arg}" copies "{" then "a}" and gives "{a}X". The end < size test
// stops an unclosed "{arg" at the end from being read past.
QString fillPlaceholder(QStringView text, QStringView name, QStringView value) {
  QString result;
  result.reserve(text.size() + value.size());
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(u'{', pos);
    if (open < 0) break;
    const qsizetype end = open + 1 + name.size();
    if (end < text.size() && text[end] == u'}' && text.mid(open + 1, name.size()) == name) {
      result += text.mid(pos, open - pos);
      result += value;
      pos = end + 1;
    } else {
      result += text.mid(pos, open + 1 - pos);
      pos = open + 1;
    }
  }
  result += text.mid(pos);
  return result;
}

// `name` is tried before `name2`. "{arg2}" still reaches the second test, because the first needs
// '}' right after "arg". pos skips the name and both braces.
QString fillPlaceholders(QStringView text, QStringView name, QStringView value, QStringView name2,
                         QStringView value2) {
  QString result;
  result.reserve(text.size() + value.size() + value2.size());
  qsizetype pos = 0;
  const auto at = [&text](qsizetype open, QStringView n) {
    const qsizetype end = open + 1 + n.size();
    return end < text.size() && text[end] == u'}' && text.mid(open + 1, n.size()) == n;
  };
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(u'{', pos);
    if (open < 0) break;
    result += text.mid(pos, open - pos);
    if (at(open, name)) {
      result += value;
      pos = open + name.size() + 2;
    } else if (at(open, name2)) {
      result += value2;
      pos = open + name2.size() + 2;
    } else {
      result += u'{';
      pos = open + 1;
    }
  }
  result += text.mid(pos);
  return result;
}

// An index outside the catalogue, or a row without text, gives an empty text.
QString lookupSimple(int index) {
  if (!validIndex(index)) return {};
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const MessageTable* table = r.current();
  if (!table) table = r.english();
  return table->rows[static_cast<size_t>(index)].other.value_or(QString());
}

QString lookupArgument(int index, const QString& arg) {
  if (!validIndex(index)) return arg;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const MessageTable* table = r.current();
  if (!table) table = r.english();
  return fillPlaceholder(table->rows[static_cast<size_t>(index)].other.value_or(QString()), u"arg", arg);
}

QString lookupArguments(int index, const QString& arg, const QString& arg2) {
  if (!validIndex(index)) return arg;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const MessageTable* table = r.current();
  if (!table) table = r.english();
  return fillPlaceholders(table->rows[static_cast<size_t>(index)].other.value_or(QString()), u"arg", arg,
                          u"arg2", arg2);
}

// The chosen form's "{count}" is filled with the decimal count. With no form at all, the bare
// number is returned.
QString lookupPlural(int index, int count) {
  if (!validIndex(index)) return QString::number(count);
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  const MessageTable* table = r.current();
  if (!table) table = r.english();  // the accessor's own English forms, chosen by the current locale's rules
  const Message& message = table->rows[static_cast<size_t>(index)];
  const QString* form = selectPluralForm(message.forms(), r.currentName, count);
  return form ? fillPlaceholder(*form, u"count", QString::number(count)) : QString::number(count);
}

// Positional lookups have an English fallback; this one has none. No current table, an unknown key
// or a non-Simple message returns the key text.
QString lookupByName(QStringView key) {
  Registry& r = registry();
  const int index = r.keyIndex.value(key.toString(), -1);
  std::lock_guard lock(r.mutex);
  const MessageTable* table = r.current();
  if (!table || index < 0) return key.toString();
  const Message& message = table->rows[static_cast<size_t>(index)];
  if (message.kind != MessageKind::Simple) return key.toString();
  return message.other.value_or(key.toString());
}

}  // namespace l10n
