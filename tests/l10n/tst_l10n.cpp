/*
 * Tests the localization layer: turning stored settings and system language tags into locale tags,
 * choosing one of the four message tables, loading a locale, and producing simple, argument and
 * plural texts. Most checks are data-driven, so each `x_data` slot adds named rows and the
 * matching `x` slot fetches one row per run. `AppLocalizations::load` changes which table is
 * current for the whole process, and `appLocalizations()` and the free lookup functions read that
 * table. For that reason every test loads the locale it needs first, and some tests reload "en"
 * when they finish. Small helpers map key names to member-function pointers so that table rows can
 * name the accessor to call.
 */
#include <QSet>
#include <QTest>
#include <functional>

#include "l10n/intl/locale_names.h"
#include "l10n/intl/message_data.h"
#include "l10n/intl/messages_all.h"
#include "l10n/intl/plural_rules.h"
#include "l10n/l10n.h"
#include "l10n/spoken.h"

using l10n::LocaleTag;

// Registers both optional types with the meta-type system, so `QTest::addColumn` and `QFETCH` can
// carry an absent setting or an absent tag as row data.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<LocaleTag>)

namespace l10n {
// This overload is found by argument-dependent lookup, because `LocaleTag` lives in this
// namespace. `QCOMPARE` uses it to print both sides when a comparison fails. The three parts are
// shown with bars, so `{"zh", {}, "CN"}` prints as "LocaleTag(zh||CN)" and an empty optional
// prints as "none".
char* toString(const std::optional<LocaleTag>& tag) {
  return QTest::toString(
      tag ? QStringLiteral("LocaleTag(%1|%2|%3)").arg(tag->languageCode, tag->scriptCode, tag->countryCode)
          : QStringLiteral("none"));
}
}  // namespace l10n

namespace {

// A null pointer stands for a setting that was never stored and becomes `nullopt`. An empty C
// string stays a present but empty `QString`, which lets rows tell "unset" apart from "stored as
// empty".
std::optional<QString> setting(const char* text) {
  return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// Keeps the order of the preference list, because resolution takes the first supported entry.
// Every string in a row must parse, since the parse result is dereferenced without a check.
QList<LocaleTag> tags(const QStringList& list) {
  QList<LocaleTag> result;
  for (const QString& t : list) result.append(*l10n::parseLocaleTag(t));
  return result;
}

// The plural and argument accessors, by key, so tables can name them.
using PluralAccessor = QString (AppLocalizations::*)(int) const;
using ArgumentAccessor = QString (AppLocalizations::*)(const QString&) const;

// The table is built once, on the first call. `QHash::value` returns a null member pointer for an
// unknown key, and the calling test checks that with `QVERIFY` before it calls through the
// pointer.
PluralAccessor plural(const QString& key) {
  static const QHash<QString, PluralAccessor> accessors = {
      {"daysAgo", &AppLocalizations::daysAgo},       {"hoursAgo", &AppLocalizations::hoursAgo},
      {"minutesAgo", &AppLocalizations::minutesAgo}, {"monthsAgo", &AppLocalizations::monthsAgo},
      {"yearsAgo", &AppLocalizations::yearsAgo},
  };
  return accessors.value(key);
}

// Same lookup as `plural` for one-argument messages. An unknown or misspelt key yields a null
// pointer, which `argumentMessages` rejects.
ArgumentAccessor argument(const QString& key) {
  static const QHash<QString, ArgumentAccessor> accessors = {
      {"deleteMultipTip", &AppLocalizations::deleteMultipTip},
      {"deleteTip", &AppLocalizations::deleteTip},
      {"details", &AppLocalizations::details},
      {"emptyTip", &AppLocalizations::emptyTip},
      {"existsTip", &AppLocalizations::existsTip},
      {"fileTooLarge", &AppLocalizations::fileTooLarge},
      {"nullTip", &AppLocalizations::nullTip},
      {"numberTip", &AppLocalizations::numberTip},
      {"portTip", &AppLocalizations::portTip},
      {"urlTip", &AppLocalizations::urlTip},
  };
  return accessors.value(key);
}

// Stands for the second argument of a two-argument message.
const QString kSecondMarker = QStringLiteral("\u2042SECOND\u2042");

// Every message of the current table as one text per key; plural messages
// at a spread of counts, argument messages with a marker argument.
QString render(int index, const QString& marker) {
  // The kind always comes from `kGeneratedTables[0]`, whatever table is loaded, so every table is
  // taken to keep one kind per row. Row index `i` is also taken to match
  // `AppLocalizations::keys()[i]`. The text itself comes from the current table through the lookup
  // functions.
  switch (l10n::kGeneratedTables[0].rows[index].kind) {
    case l10n::MessageKind::Simple:
      return l10n::lookupSimple(index);
    case l10n::MessageKind::Argument:
      return l10n::lookupArguments(index, marker, kSecondMarker);
    case l10n::MessageKind::Plural: {
      QStringList forms;
      // These counts reach every Russian form. In the `plurals` rows, 1, 21 and 101 give "минута",
      // 2 and 22 give "минуты", and 5 and 11 give "минут". Joining the forms with '|' lets one
      // string comparison cover all seven at once.
      for (int n : {1, 2, 5, 11, 21, 22, 101}) forms.append(l10n::lookupPlural(index, n));
      return forms.join(u'|');
    }
  }
  // This is reached only if a kind falls outside the three enum values. The empty text it returns
  // is then rejected by the non-empty check in `everyKeyInEveryTable`.
  return {};
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and each `x_data` slot feeds the
// slot `x`. Because loading a locale changes global state, a test cannot rely on the locale an
// earlier test left behind.
class TestL10n : public QObject {
  Q_OBJECT

 private slots:
  void catalogueSize();
  void localeForString_data();
  void localeForString();
  void parseLocaleTag_data();
  void parseLocaleTag();
  void resolution_data();
  void resolution();
  void isSupported_data();
  void isSupported();
  void localeNameForms_data();
  void localeNameForms();
  void tableMatching_data();
  void tableMatching();
  void loadWithoutTable();
  void plurals_data();
  void plurals();
  void argumentMessages_data();
  void argumentMessages();
  void fixedRows_data();
  void fixedRows();
  void everyKeyInEveryTable_data();
  void everyKeyInEveryTable();
  void byNameFamilies_data();
  void byNameFamilies();
  void byNameFallbacks_data();
  void byNameFallbacks();
  void languageLabels_data();
  void languageLabels();
  void twoArgumentMessages_data();
  void twoArgumentMessages();
  void fillPlaceholder_data();
  void fillPlaceholder();
  void spokenTitles_data();
  void spokenTitles();
};

void TestL10n::catalogueSize() {
  // The catalogue's 345 keys, profileFileMissing, the accessible names of the connections,
  // requests and logs pages (closeAllConnections, closeConnection, followNewEntries), the
  // notice of an engine that stopped (coreStopped), the question before Update all overwrites
  // a hand-edited profile (profileOverwriteTip), a picked file past the size limit
  // (fileTooLarge), and 17 for texts that were English only:
  // the detection tile's time-out, the override script's time-out, and the names of controls
  // drawn without a text (back, close, clearSearch, toggleLabels, currentProfile, find,
  // selected, pin, minimize, maximize, restoreWindow, titleBar, locate, color, showPassword); 7 for
  // the profile file and subscription errors and the card's stopSync; 3 for an engine start that
  // got no answer and a TUN switch that could not get its rights; 1 for a download ended for
  // being too slow; 3 for a file that could not be saved, a WebDAV password no credential store
  // keeps and a backup too large to restore; 1 for the dialogs' barrier; 51 for texts that
  // reached the user in English: failed requests and the update check, file writes, the
  // engine's silence, backups and WebDAV, the picture filter and accessible names and
  // descriptions.
  QCOMPARE(AppLocalizations::keyCount, 435);
  // The accessor count is pinned apart from the key count. The 31 keys between 404 and 435 are
  // counted as having no accessor.
  QCOMPARE(AppLocalizations::accessorCount, 404);
  const QStringList keys = AppLocalizations::keys();
  QCOMPARE(keys.size(), 435);
  // Turning the list into a set and getting the same size, 435, proves that no key appears twice.
  QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 435);
  // Pins both the set of tables and their order.
  QCOMPARE(l10n::tableNames(), (QStringList{"en", "ja", "ru", "zh_CN"}));
  int simple = 0, arguments = 0, plurals = 0;
  // Each row adds to exactly one counter. So when the three totals sum to 435 (377 + 53 + 5),
  // every row of table 0 has a known kind and the loop covered 435 rows.
  for (int i = 0; i < l10n::kMessageKeyCount; ++i) {
    switch (l10n::kGeneratedTables[0].rows[i].kind) {
      case l10n::MessageKind::Simple:
        ++simple;
        break;
      case l10n::MessageKind::Argument:
        ++arguments;
        break;
      case l10n::MessageKind::Plural:
        ++plurals;
        break;
    }
  }
  QCOMPARE(simple, 377);
  QCOMPARE(arguments, 53);
  QCOMPARE(plurals, 5);
}

// `localeForString` splits a stored setting on '_' into language, script and country. It yields no
// tag for unset, empty or blank input, and for more than three parts. A trailing empty country, as
// in "en_", is dropped.
void TestL10n::localeForString_data() {
  QTest::addColumn<std::optional<QString>>("input");
  QTest::addColumn<std::optional<LocaleTag>>("expected");
  QTest::newRow("unset") << setting(nullptr) << std::optional<LocaleTag>();
  QTest::newRow("empty") << setting("") << std::optional<LocaleTag>();
  QTest::newRow("blank") << setting("  ") << std::optional<LocaleTag>();
  QTest::newRow("language") << setting("ja") << std::optional(LocaleTag{"ja", {}, {}});
  QTest::newRow("language+country") << setting("zh_CN") << std::optional(LocaleTag{"zh", {}, "CN"});
  QTest::newRow("three parts") << setting("zh_Hant_TW") << std::optional(LocaleTag{"zh", "Hant", "TW"});
  QTest::newRow("empty country") << setting("en_") << std::optional(LocaleTag{"en", {}, {}});
  QTest::newRow("four parts") << setting("a_b_c_d") << std::optional<LocaleTag>();
}

void TestL10n::localeForString() {
  QFETCH(std::optional<QString>, input);
  QFETCH(std::optional<LocaleTag>, expected);
  // On a mismatch, `QCOMPARE` prints both optionals through `l10n::toString` above.
  QCOMPARE(l10n::localeForString(input), expected);
}

// `parseLocaleTag` accepts '-' or '_' as the separator. It lowercases the language and uppercases
// the country ("zh_cn" gives CN, "RU" gives ru) and keeps a numeric region such as 419. A part
// after the country is ignored ("de-DE-1996" gives DE), and an empty input or one starting with a
// separator gives no tag.
void TestL10n::parseLocaleTag_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<std::optional<LocaleTag>>("expected");
  QTest::newRow("bcp47") << "en-US" << std::optional(LocaleTag{"en", {}, "US"});
  QTest::newRow("script") << "zh-Hant-TW" << std::optional(LocaleTag{"zh", "Hant", "TW"});
  QTest::newRow("underscore, small country") << "zh_cn" << std::optional(LocaleTag{"zh", {}, "CN"});
  QTest::newRow("language only") << "RU" << std::optional(LocaleTag{"ru", {}, {}});
  QTest::newRow("numeric region") << "es-419" << std::optional(LocaleTag{"es", {}, "419"});
  QTest::newRow("variant ignored") << "de-DE-1996" << std::optional(LocaleTag{"de", {}, "DE"});
  QTest::newRow("empty") << "" << std::optional<LocaleTag>();
  QTest::newRow("separator first") << "-US" << std::optional<LocaleTag>();
}

void TestL10n::parseLocaleTag() {
  QFETCH(QString, input);
  QFETCH(std::optional<LocaleTag>, expected);
  QCOMPARE(l10n::parseLocaleTag(input), expected);
}

// A stored setting that parses and is supported wins. A setting that does not parse, such as "" or
// four parts, counts as unset, and the system list is then searched in order. A stored setting
// that parses but is unsupported gives "en" without consulting the system list: "de" with ja-JP
// resolves to "en", not "ja".
void TestL10n::resolution_data() {
  QTest::addColumn<std::optional<QString>>("stored");
  QTest::addColumn<QStringList>("system");
  QTest::addColumn<QString>("expected");
  QTest::newRow("unset, en_US") << setting(nullptr) << QStringList{"en-US"} << "en";
  QTest::newRow("ja over ru_RU") << setting("ja") << QStringList{"ru-RU"} << "ja";
  QTest::newRow("unset, de_DE") << setting(nullptr) << QStringList{"de-DE"} << "en";
  // Traditional Chinese tags have no table of their own, so resolution maps them to "zh_CN".
  QTest::newRow("unset, zh_TW") << setting(nullptr) << QStringList{"zh-TW"} << "zh_CN";
  QTest::newRow("unset, zh_Hant_TW") << setting(nullptr) << QStringList{"zh-Hant-TW"} << "zh_CN";
  QTest::newRow("unset, ru_RU") << setting(nullptr) << QStringList{"ru-RU"} << "ru";
  QTest::newRow("four parts is unset") << setting("a_b_c_d") << QStringList{"ru-RU"} << "ru";
  QTest::newRow("empty is unset") << setting("") << QStringList{"ja-JP"} << "ja";
  QTest::newRow("stored zh_CN") << setting("zh_CN") << QStringList{"en-US"} << "zh_CN";
  QTest::newRow("stored unsupported") << setting("de") << QStringList{"ja-JP"} << "en";
  QTest::newRow("stored ru_UA") << setting("ru_UA") << QStringList{"en-US"} << "ru";
  QTest::newRow("en_US then en") << setting(nullptr) << QStringList{"en-US", "en"} << "en";
  QTest::newRow("second choice") << setting(nullptr) << QStringList{"de-DE", "ja-JP"} << "ja";
  // The language "ug" is unsupported, yet the row expects "zh_CN", so the country CN alone is
  // enough to choose the Chinese table.
  QTest::newRow("country only") << setting(nullptr) << QStringList{"ug-CN"} << "zh_CN";
  // An empty preference list with no stored setting falls back to "en".
  QTest::newRow("no preference") << setting(nullptr) << QStringList{} << "en";
}

void TestL10n::resolution() {
  QFETCH(std::optional<QString>, stored);
  QFETCH(QStringList, system);
  QFETCH(QString, expected);
  QCOMPARE(l10n::resolveLocaleName(stored, tags(system)), expected);
}

// Support is decided by language: en-GB, zh-TW, zh-Hant and ru-UA all count as supported even
// though only "zh_CN" names a country. "de-DE" and "iw" are not supported.
void TestL10n::isSupported_data() {
  QTest::addColumn<QString>("tag");
  QTest::addColumn<bool>("supported");
  QTest::newRow("en") << "en" << true;
  QTest::newRow("en_GB") << "en-GB" << true;
  QTest::newRow("zh_TW") << "zh-TW" << true;
  QTest::newRow("zh_Hant") << "zh-Hant" << true;
  QTest::newRow("ru_UA") << "ru-UA" << true;
  QTest::newRow("de") << "de-DE" << false;
  QTest::newRow("iw is he") << "iw" << false;
}

void TestL10n::isSupported() {
  QFETCH(QString, tag);
  QFETCH(bool, supported);
  // Every row's tag must parse, because the optional is dereferenced directly.
  QCOMPARE(l10n::isSupported(*l10n::parseLocaleTag(tag)), supported);
}

// Three name transforms are checked on the same input. The canonical form joins the parts with '_'
// and uppercases a country ("zh-cn" gives "zh_CN"); "C" maps to "en_ISO", and a lone "EN" keeps
// its case. The short form is the lowercased language ("fil_PH" gives "fil"), while "invalid"
// shortens to "in". The swap changes only "iw" to "he" and otherwise returns the input unchanged,
// without normalizing it.
void TestL10n::localeNameForms_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("canonical");
  QTest::addColumn<QString>("shortName");
  QTest::addColumn<QString>("swapped");
  QTest::newRow("zh-cn") << "zh-cn"
                         << "zh_CN"
                         << "zh"
                         << "zh-cn";
  QTest::newRow("zh_CN") << "zh_CN"
                         << "zh_CN"
                         << "zh"
                         << "zh_CN";
  QTest::newRow("script kept") << "zh_Hant_TW"
                               << "zh_Hant_TW"
                               << "zh"
                               << "zh_Hant_TW";
  QTest::newRow("three-letter language") << "fil_PH"
                                         << "fil_PH"
                                         << "fil"
                                         << "fil_PH";
  QTest::newRow("C") << "C"
                     << "en_ISO"
                     << "C"
                     << "C";
  QTest::newRow("short name") << "EN"
                              << "EN"
                              << "en"
                              << "EN";
  QTest::newRow("deprecated") << "iw"
                              << "iw"
                              << "iw"
                              << "he";
  QTest::newRow("invalid") << "invalid"
                           << "invalid"
                           << "in"
                           << "invalid";
}

void TestL10n::localeNameForms() {
  QFETCH(QString, name);
  QFETCH(QString, canonical);
  QFETCH(QString, shortName);
  QFETCH(QString, swapped);
  QCOMPARE(l10n::canonicalLocaleName(name), canonical);
  QCOMPARE(l10n::shortLocaleName(name), shortName);
  QCOMPARE(l10n::swapDeprecatedLocaleName(name), swapped);
}

// The name must match a table after canonicalizing: "zh-cn" finds the Chinese table, but "zh_TW"
// and plain "zh" do not. Unlike `resolveLocaleName`, table matching does no mapping, and a name
// without a table reads the English "About".
void TestL10n::tableMatching_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("hasTable");
  QTest::addColumn<QString>("about");
  QTest::newRow("en_US") << "en_US" << true << "About";
  QTest::newRow("ru_RU") << "ru_RU" << true << "О программе";
  QTest::newRow("zh_CN") << "zh_CN" << true << "关于";
  QTest::newRow("zh-cn") << "zh-cn" << true << "关于";
  QTest::newRow("ja_JP") << "ja_JP" << true << "アプリについて";
  QTest::newRow("zh_TW") << "zh_TW" << false << "About";
  QTest::newRow("zh") << "zh" << false << "About";
  QTest::newRow("de_DE") << "de_DE" << false << "About";
}

void TestL10n::tableMatching() {
  QFETCH(QString, name);
  QFETCH(bool, hasTable);
  QFETCH(QString, about);
  // `initializeMessages` reports whether a table was found for the name. It is checked on its own,
  // before `load`.
  QCOMPARE(l10n::initializeMessages(name), hasTable);
  const AppLocalizations loc = AppLocalizations::load(name);
  // The current name is the canonical form of the requested name even when there is no table. For
  // example, "zh-cn" is reported as "zh_CN".
  QCOMPARE(AppLocalizations::currentLocaleName(), l10n::canonicalLocaleName(name));
  QCOMPARE(loc.about(), about);
  // `load` both returns an instance and makes that locale current. The global accessor must
  // therefore agree with the returned copy.
  QCOMPARE(appLocalizations().about(), about);
}

// Checks the `LocaleTag` overload of `load`. It loads "ja" first so that the later English texts
// show the table really changed.
void TestL10n::loadWithoutTable() {
  AppLocalizations::load(QStringLiteral("ja"));
  QCOMPARE(appLocalizations().cancel(), QStringLiteral("キャンセル"));

  // A locale without a table still becomes current: English accessor texts,
  // computed keys as their own text.
  AppLocalizations::load(LocaleTag{"de", {}, "DE"});
  // The current name is built from the tag's parts joined by '_', so `{"de", {}, "DE"}` becomes
  // "de_DE".
  QCOMPARE(AppLocalizations::currentLocaleName(), QStringLiteral("de_DE"));
  QCOMPARE(appLocalizations().cancel(), QStringLiteral("Cancel"));
  QCOMPARE(appLocalizations().deleteTip(QStringLiteral("Profile")),
           QStringLiteral("Are you sure you want to delete the current Profile?"));
  // Even without a table, English plural selection still applies: 1 gives "day" and 3 gives
  // "days".
  QCOMPARE(appLocalizations().daysAgo(1), QStringLiteral("1 day ago"));
  QCOMPARE(appLocalizations().daysAgo(3), QStringLiteral("3 days ago"));
  // With no table, a key reached only by name returns the key itself rather than an English text.
  QCOMPARE(appLocalizations().byName(u"ja"), QStringLiteral("ja"));

  // A tag with an empty country is named by its language alone.
  AppLocalizations::load(LocaleTag{"ru", {}, {}});
  // The empty country is dropped, which gives "ru" and not "ru_".
  QCOMPARE(AppLocalizations::currentLocaleName(), QStringLiteral("ru"));
  AppLocalizations::load(LocaleTag{"zh", {}, "CN"});
  QCOMPARE(AppLocalizations::currentLocaleName(), QStringLiteral("zh_CN"));
  // Reloading a table-backed locale restores by-name texts, so "ja" reads as the Chinese name of
  // Japanese.
  QCOMPARE(appLocalizations().byName(u"ja"), QStringLiteral("日语"));
}

// The Russian rows cover every form: 1, 21 and 101 take the singular; 2, 3, 4 and 22 take the
// "few" form; and 5, 11, 12, 14, 25 and 111 take the "many" form, since 11–14 and 111 are
// exceptions by their last two digits. The Japanese and Chinese rows show a single form with the
// count in front.
void TestL10n::plurals_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("expected");
  struct Row {
    const char* locale;
    const char* key;
    int count;
    const char* expected;
  };
  const Row rows[] = {
      {"en", "daysAgo", 1, "1 day ago"},
      {"en", "daysAgo", 2, "2 days ago"},
      {"en", "hoursAgo", 1, "1 hour ago"},
      {"en", "minutesAgo", 21, "21 minutes ago"},
      {"en", "monthsAgo", 11, "11 months ago"},
      {"en", "yearsAgo", 1, "1 year ago"},
      {"ru", "minutesAgo", 1, "1 минута назад"},
      {"ru", "minutesAgo", 21, "21 минута назад"},
      {"ru", "minutesAgo", 2, "2 минуты назад"},
      {"ru", "minutesAgo", 3, "3 минуты назад"},
      {"ru", "minutesAgo", 4, "4 минуты назад"},
      {"ru", "minutesAgo", 22, "22 минуты назад"},
      {"ru", "minutesAgo", 5, "5 минут назад"},
      {"ru", "minutesAgo", 11, "11 минут назад"},
      {"ru", "minutesAgo", 12, "12 минут назад"},
      {"ru", "minutesAgo", 14, "14 минут назад"},
      {"ru", "minutesAgo", 25, "25 минут назад"},
      {"ru", "minutesAgo", 111, "111 минут назад"},
      {"ru", "minutesAgo", 101, "101 минута назад"},
      {"ru", "yearsAgo", 2, "2 года назад"},
      {"ru", "yearsAgo", 5, "5 лет назад"},
      {"ru", "yearsAgo", 1, "1 год назад"},
      {"ru", "daysAgo", 1, "1 день назад"},
      {"ru", "daysAgo", 3, "3 дня назад"},
      {"ru", "daysAgo", 13, "13 дней назад"},
      {"ru", "hoursAgo", 23, "23 часа назад"},
      {"ru", "hoursAgo", 5, "5 часов назад"},
      {"ru", "monthsAgo", 1, "1 месяц назад"},
      {"ru", "monthsAgo", 11, "11 месяцев назад"},
      {"ja", "daysAgo", 1, "1日前"},
      {"ja", "daysAgo", 7, "7日前"},
      {"ja", "hoursAgo", 1, "1時間前"},
      {"ja", "minutesAgo", 2, "2分前"},
      {"ja", "monthsAgo", 3, "3ヶ月前"},
      {"ja", "yearsAgo", 1, "1年前"},
      {"zh_CN", "daysAgo", 1, "1 天前"},
      {"zh_CN", "daysAgo", 7, "7 天前"},
      {"zh_CN", "hoursAgo", 5, "5 小时前"},
      {"zh_CN", "minutesAgo", 1, "1 分钟前"},
      {"zh_CN", "monthsAgo", 2, "2 个月前"},
      {"zh_CN", "yearsAgo", 10, "10 年前"},
  };
  // Row names such as "ru minutesAgo(21)" keep each case unique and readable in failure output.
  for (const Row& r : rows) {
    QTest::addRow("%s %s(%d)", r.locale, r.key, r.count)
        << QString::fromUtf8(r.locale) << QString::fromUtf8(r.key) << r.count
        << QString::fromUtf8(r.expected);
  }
}

void TestL10n::plurals() {
  QFETCH(QString, locale);
  QFETCH(QString, key);
  QFETCH(int, count);
  QFETCH(QString, expected);
  // Each row loads its own locale, because rows of several languages are mixed in one table.
  const AppLocalizations loc = AppLocalizations::load(locale);
  const PluralAccessor accessor = plural(key);
  // Fails the row cleanly when the key is not in the `plural` map, instead of calling through a
  // null member pointer.
  QVERIFY(accessor);
  QCOMPARE((loc.*accessor)(count), expected);
}

// The argument is inserted as given. Text that looks like a placeholder ("{arg}", "%1 %2",
// "{count}") must come out unchanged, so filling cannot be done by repeated substitution or
// `QString::arg`. An empty argument keeps the blank that follows it, as in " must be a url".
void TestL10n::argumentMessages_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("arg");  // "@key" stands for that key's text in the same language
  QTest::addColumn<QString>("expected");
  QTest::newRow("en portTip") << "en"
                              << "portTip"
                              << "@mixedPort"
                              << "Mixed Port must be between 1024 and 49151";
  QTest::newRow("en urlTip empty") << "en"
                                   << "urlTip"
                                   << ""
                                   << " must be a url";
  QTest::newRow("en deleteTip") << "en"
                                << "deleteTip"
                                << "@profile"
                                << "Are you sure you want to delete the current Profile?";
  QTest::newRow("en nullTip") << "en"
                              << "nullTip"
                              << "@profiles"
                              << "No Profiles yet";
  QTest::newRow("en details") << "en"
                              << "details"
                              << "@connection"
                              << "Connection details";
  QTest::newRow("ru details") << "ru"
                              << "details"
                              << "@connection"
                              << "Детали Соединение";
  QTest::newRow("ru portTip") << "ru"
                              << "portTip"
                              << "@port"
                              << "Порт должен быть числом от 1024 до 49151";
  QTest::newRow("ru deleteMultipTip") << "ru"
                                      << "deleteMultipTip"
                                      << "X"
                                      << "Вы уверены, что хотите удалить выбранные X?";
  QTest::newRow("ja portTip") << "ja"
                              << "portTip"
                              << "@port"
                              << "ポート は 1024 から 49151 の間でなければなりません";
  QTest::newRow("ja nullTip") << "ja"
                              << "nullTip"
                              << "X"
                              << "まだXはありません";
  QTest::newRow("ja urlTip") << "ja"
                             << "urlTip"
                             << "X"
                             << "XはURLである必要があります";
  QTest::newRow("zh existsTip") << "zh_CN"
                                << "existsTip"
                                << "X"
                                << "X当前已存在";
  QTest::newRow("zh portTip") << "zh_CN"
                              << "portTip"
                              << "X"
                              << "X 必须在 1024 到 49151 之间";
  QTest::newRow("zh nullTip") << "zh_CN"
                              << "nullTip"
                              << "X"
                              << "暂无X";
  QTest::newRow("en fileTooLarge") << "en"
                                   << "fileTooLarge"
                                   << "big.yaml"
                                   << "big.yaml is larger than the size limit of 64 MiB";
  QTest::newRow("ja fileTooLarge") << "ja"
                                   << "fileTooLarge"
                                   << "big.yaml"
                                   << "big.yaml はサイズ上限の 64 MiB を超えています";
  QTest::newRow("placeholder kept verbatim") << "en"
                                             << "deleteTip"
                                             << "{arg}"
                                             << "Are you sure you want to delete the current {arg}?";
  QTest::newRow("%1 kept verbatim") << "en"
                                    << "emptyTip"
                                    << "%1 %2"
                                    << "%1 %2 cannot be empty";
  QTest::newRow("{count} kept verbatim") << "ja"
                                         << "emptyTip"
                                         << "{count}"
                                         << "{count}は空欄にできません";
}

void TestL10n::argumentMessages() {
  QFETCH(QString, locale);
  QFETCH(QString, key);
  QFETCH(QString, arg);
  QFETCH(QString, expected);
  const AppLocalizations loc = AppLocalizations::load(locale);
  // A leading '@' is resolved after loading the locale, so the inserted word is in the row's own
  // language. For example, "@port" becomes the Russian word under "ru".
  if (arg.startsWith(u'@')) arg = loc.byName(arg.mid(1));
  const ArgumentAccessor accessor = argument(key);
  QVERIFY(accessor);
  QCOMPARE((loc.*accessor)(arg), expected);
}

// Pins the exact text of each key in each table. A `nullptr` entry leaves that locale unchecked
// for that key, and every other entry adds one row.
void TestL10n::fixedRows_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");
  struct Row {
    const char* key;
    const char* en;
    const char* ja;
    const char* ru;
    const char* zh;
  };
  const Row rows[] = {
      {"language", "Language", "言語", "Язык", "语言"},
      {"defaultText", "Default", "デフォルト", "По умолчанию", "默认"},
      {"en", "English", "英語", "Английский", "英语"},
      {"ja", "Japanese", "日本語", "Японский", "日语"},
      {"ru", "Russian", "ロシア語", "Русский", "俄语"},
      {"zh_CN", "Simplified Chinese", "簡体字中国語", "Упрощенный китайский", "中文简体"},
      {"desc", "A desktop client for a rule-based proxy engine: simple to use, open-source and free of ads.",
       "ルールベースのプロキシエンジン用デスクトップクライアント。シンプルで使いやすく、オープンソースで広告"
       "なし。",
       "Настольный клиент для прокси-движка на основе правил: простой в использовании, с открытым исходным "
       "кодом и без рекламы.",
       "基于规则的代理引擎桌面客户端，简单易用，开源无广告。"},
      {"externalControllerDesc", "Once enabled, the Clash kernel can be controlled on port 9090",
       "有効化するとClashコアをポート9090で制御可能",
       "При включении ядро Clash можно контролировать на порту 9090",
       "开启后将可以通过9090端口控制Clash内核"},
      {"entries", " entries", " エントリ", " записей", "个条目"},
      {"connectivity", "Connectivity：", "接続性：", "Связь：", "连通性："},
      {"action_tun", "TUN", "TUN", "TUN", nullptr},
      {"tun", "TUN", "TUN", "TUN", nullptr},
      {"url", "URL", "URL", "URL", "URL"},
      {"logcat", "Logcat", nullptr, "Logcat", nullptr},
      {"fallback", "Fallback", nullptr, nullptr, "Fallback"},
  };
  // The order must follow the `Row` fields en, ja, ru, zh, because `texts[i]` and `locales[i]` are
  // paired by index.
  const char* locales[] = {"en", "ja", "ru", "zh_CN"};
  for (const Row& r : rows) {
    const char* texts[] = {r.en, r.ja, r.ru, r.zh};
    for (int i = 0; i < 4; ++i) {
      if (texts[i])
        QTest::addRow("%s %s", locales[i], r.key) << locales[i] << r.key << QString::fromUtf8(texts[i]);
    }
  }
  // English texts whose case, blanks or punctuation are easy to "correct" by mistake.
  const std::pair<const char*, const char*> english[] = {
      {"tip", "tip"},
      {"none", "none"},
      {"undo", "undo"},
      {"redo", "redo"},
      {"specialRules", "special rules"},
      {"allowLan", "AllowLan"},
      {"testUrl", "Test url"},
      {"themeDesc", "Set dark mode,adjust the color"},
      {"noLongerRemind", "Don't remind again"},
      {"connecting", "Connecting..."},
      {"pressKeyboard", "Please press the keyboard."},
      {"expand", "Standard"},
      {"importUrl", "Import from URL"},
      {"contentScheme", "Content"},
      {"fruitSaladScheme", "FruitSalad"},
      {"keepAliveIntervalDesc", "Tcp keep alive interval"},
      {"nullProfileDesc", "No profile, Please add a profile"},
  };
  // These rows check English only, and each compares the whole string, so any change of case,
  // blank or punctuation fails.
  for (const auto& [key, text] : english)
    QTest::addRow("en %s", key) << "en" << key << QString::fromUtf8(text);
}

// Every fixed row is read through `byName`, including keys that also have accessors.
void TestL10n::fixedRows() {
  QFETCH(QString, locale);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  const AppLocalizations loc = AppLocalizations::load(locale);
  QCOMPARE(loc.byName(key), expected);
}

// `sameAsEnglish` lists, in key order, the keys whose rendered text in that table equals the
// English one. Any other text equal to English counts as untranslated and fails the final
// comparison.
void TestL10n::everyKeyInEveryTable_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QStringList>("sameAsEnglish");
  QTest::newRow("ja") << "ja" << QStringList{"action_tun", "tun", "url"};
  QTest::newRow("ru") << "ru" << QStringList{"action_tun", "logcat", "tun", "url"};
  QTest::newRow("zh_CN") << "zh_CN" << QStringList{"fallback", "url"};
}

void TestL10n::everyKeyInEveryTable() {
  QFETCH(QString, locale);
  QFETCH(QStringList, sameAsEnglish);
  // A marker that real translations do not contain is used as the argument, so counting its
  // occurrences shows where the argument was inserted.
  const QString marker = QStringLiteral("\u2042ARG\u2042");
  const QStringList keys = AppLocalizations::keys();

  // The English texts are rendered first and kept, because loading the target locale next replaces
  // the table that `render` reads.
  AppLocalizations::load(QStringLiteral("en"));
  QStringList english;
  // Index `i` addresses both `keys` and the table rows, so this relies on `keys()` listing keys in
  // row order.
  for (int i = 0; i < keys.size(); ++i) english.append(render(i, marker));

  AppLocalizations::load(locale);
  QStringList identical;
  for (int i = 0; i < keys.size(); ++i) {
    const QString text = render(i, marker);
    // Any empty text fails, and the key name is shown in the message.
    QVERIFY2(!text.isEmpty(), qPrintable(keys[i]));
    if (text == english[i]) identical.append(keys[i]);
    switch (l10n::kGeneratedTables[0].rows[i].kind) {
      case l10n::MessageKind::Simple:
        // A '{' left in a simple text means a placeholder was never filled.
        QVERIFY2(!text.contains(u'{'), qPrintable(keys[i]));
        break;
      case l10n::MessageKind::Argument:
        // A one-argument text must place the argument exactly once and leave no braces. It must
        // also keep as many second markers as English does, so translations neither drop nor add
        // the second argument.
        QVERIFY2(text.count(marker) == 1 && !text.contains(u'{'), qPrintable(keys[i] + ": " + text));
        QVERIFY2(text.count(kSecondMarker) == english[i].count(kSecondMarker),
                 qPrintable(keys[i] + ": " + text));
        break;
      case l10n::MessageKind::Plural:
        // Every form carries its count in this language (English may spell out "1 day").
        for (int n : {1, 2, 5, 11, 21, 22, 101})
          QVERIFY2(l10n::lookupPlural(i, n).contains(QString::number(n)), qPrintable(keys[i]));
        break;
    }
  }
  // The list is compared exactly. Translating one of these keys, or adding a translation identical
  // to English, requires updating the matching `_data` row.
  QCOMPARE(identical, sameAsEnglish);
}

// One row per table, so the by-name families are checked in all four languages.
void TestL10n::byNameFamilies_data() {
  QTest::addColumn<QString>("locale");
  for (const char* locale : {"en", "ja", "ru", "zh_CN"}) QTest::newRow(locale) << locale;
}

// These keys are assembled at run time, so a missing key would show only when it is looked up by
// name. Because `byName` returns the key itself for a miss, a text equal to the key is treated as
// a miss too.
void TestL10n::byNameFamilies() {
  QFETCH(QString, locale);
  // Keys formed at run time from enumeration names and stored texts.
  QStringList keys = {"rule",
                      "global",
                      "direct",
                      "dashboard",
                      "proxies",
                      "profiles",
                      "requests",
                      "connections",
                      "resources",
                      "logs",
                      "tools",
                      "requestsDesc",
                      "connectionsDesc",
                      "resourcesDesc",
                      "logsDesc",
                      "en",
                      "ja",
                      "ru",
                      "zh_CN",
                      "recoveryStrategy_compatible",
                      "recoveryStrategy_override",
                      "expand",
                      "shrink",
                      "min",
                      "tab",
                      "list"};
  // Builds keys such as "action_start" and "action_tun".
  for (const char* action : {"start", "view", "mode", "proxy", "tun"})
    keys.append(QStringLiteral("action_") + QLatin1String(action));
  // Builds keys such as "tonalSpotScheme" and "fruitSaladScheme".
  for (const char* variant : {"tonalSpot", "fidelity", "monochrome", "neutral", "vibrant", "expressive",
                              "content", "rainbow", "fruitSalad"})
    keys.append(QLatin1String(variant) + QStringLiteral("Scheme"));
  const AppLocalizations loc = AppLocalizations::load(locale);
  for (const QString& key : keys) {
    // A negative index means the key is not in the catalogue at all.
    QVERIFY2(l10n::keyIndex(key) >= 0, qPrintable(key));
    const QString text = loc.byName(key);
    QVERIFY2(!text.isEmpty() && text != key, qPrintable(key + " -> " + text));
  }
}

// Each miss returns the key unchanged. This covers an unknown key, an empty key and a key in the
// wrong case ("About" versus "about"). Plural and argument keys are not served by name, and a
// locale with no table returns even a known key such as "ru". Only a simple key in a loaded table
// gives a translation.
void TestL10n::byNameFallbacks_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");
  QTest::newRow("unknown en") << "en"
                              << "noSuchKey"
                              << "noSuchKey";
  QTest::newRow("unknown ru") << "ru"
                              << "noSuchKey"
                              << "noSuchKey";
  QTest::newRow("empty key") << "ja"
                             << ""
                             << "";
  QTest::newRow("case matters") << "en"
                                << "About"
                                << "About";
  QTest::newRow("plural by name") << "en"
                                  << "daysAgo"
                                  << "daysAgo";
  QTest::newRow("argument by name") << "zh_CN"
                                    << "portTip"
                                    << "portTip";
  QTest::newRow("no table") << "de_DE"
                            << "ru"
                            << "ru";
  QTest::newRow("ja by name") << "ja"
                              << "about"
                              << "アプリについて";
}

void TestL10n::byNameFallbacks() {
  QFETCH(QString, locale);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  // The temporary returned by `load` is enough here, since `load` also makes the locale current.
  QCOMPARE(AppLocalizations::load(locale).byName(key), expected);
}

// The label names the stored language in the currently loaded language. An unset or empty setting
// reads as that language's word for "Default".
void TestL10n::languageLabels_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<std::optional<QString>>("stored");
  QTest::addColumn<QString>("expected");
  QTest::newRow("en zh_CN") << "en" << setting("zh_CN") << "Simplified Chinese";
  QTest::newRow("ru zh_CN") << "ru" << setting("zh_CN") << "Упрощенный китайский";
  QTest::newRow("ja zh_CN") << "ja" << setting("zh_CN") << "簡体字中国語";
  QTest::newRow("zh zh_CN") << "zh_CN" << setting("zh_CN") << "中文简体";
  QTest::newRow("en ja") << "en" << setting("ja") << "Japanese";
  QTest::newRow("zh ru") << "zh_CN" << setting("ru") << "俄语";
  QTest::newRow("ja en") << "ja" << setting("en") << "英語";
  QTest::newRow("en unset") << "en" << setting(nullptr) << "Default";
  QTest::newRow("ru unset") << "ru" << setting(nullptr) << "По умолчанию";
  QTest::newRow("ja empty") << "ja" << setting("") << "デフォルト";
}

void TestL10n::languageLabels() {
  QFETCH(QString, locale);
  QFETCH(std::optional<QString>, stored);
  QFETCH(QString, expected);
  AppLocalizations::load(locale);
  // Both paths must agree: the label built from the raw setting, and the label built from the
  // parsed tag. An empty setting parses to no tag and so also gets "Default".
  QCOMPARE(l10n::localeSettingLabel(stored), expected);
  QCOMPARE(l10n::localeLabel(l10n::localeForString(stored)), expected);
}

// Only the exact name in braces is replaced, in a single pass. A value containing "{arg}" is not
// expanded again, an unclosed or longer name is left alone, and "{{arg}}" becomes "{v}" because
// the inner match is replaced and the outer braces stay.
void TestL10n::fillPlaceholder_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("expected");
  QTest::newRow("front") << "{arg} x"
                         << "%1"
                         << "%1 x";
  QTest::newRow("twice, value holds the placeholder") << "a{arg}b{arg}"
                                                      << "{arg}"
                                                      << "a{arg}b{arg}";
  QTest::newRow("unclosed") << "{ar"
                            << "v"
                            << "{ar";
  QTest::newRow("longer name") << "{argx}"
                               << "v"
                               << "{argx}";
  QTest::newRow("brace before") << "{{arg}}"
                                << "v"
                                << "{v}";
  QTest::newRow("none") << "plain"
                        << "v"
                        << "plain";
  QTest::newRow("empty value") << "{arg} must be a url"
                               << ""
                               << " must be a url";
}

// `requestFailed` fills two placeholders in one pass. Each language orders its words differently
// around them, and "de" has no table, so it gets the English text.
void TestL10n::twoArgumentMessages_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("arg");
  QTest::addColumn<QString>("arg2");
  QTest::addColumn<QString>("expected");
  QTest::newRow("en") << "en"
                      << "http://a/"
                      << "Connection refused"
                      << "The request to http://a/ failed: Connection refused";
  QTest::newRow("ru") << "ru"
                      << "http://a/"
                      << "Connection refused"
                      << "Запрос к http://a/ завершился ошибкой: Connection refused";
  QTest::newRow("ja") << "ja"
                      << "http://a/"
                      << "x"
                      << "http://a/ へのリクエストが失敗しました: x";
  QTest::newRow("zh_CN") << "zh_CN"
                         << "http://a/"
                         << "x"
                         << "对 http://a/ 的请求失败：x";
  // Filled in one pass: a value holding a placeholder shows as it is.
  QTest::newRow("values holding placeholders") << "en"
                                               << "{arg2}"
                                               << "{arg}"
                                               << "The request to {arg2} failed: {arg}";
  QTest::newRow("German, no table") << "de"
                                    << "a"
                                    << "b"
                                    << "The request to a failed: b";
}

void TestL10n::twoArgumentMessages() {
  QFETCH(QString, locale);
  QFETCH(QString, arg);
  QFETCH(QString, arg2);
  QFETCH(QString, expected);
  const AppLocalizations loc = AppLocalizations::load(locale);
  QCOMPARE(loc.requestFailed(arg, arg2), expected);
  // Loads English again so the current table is left in a known state for the slots that run
  // later.
  AppLocalizations::load(QStringLiteral("en"));
}

// The placeholder name is passed without braces; the function adds them when matching.
void TestL10n::fillPlaceholder() {
  QFETCH(QString, text);
  QFETCH(QString, value);
  QFETCH(QString, expected);
  QCOMPARE(l10n::fillPlaceholder(text, u"arg", value), expected);
}

// Titles of two texts shown without a blank ("AddProfile") are read as two words, in the
// languages that separate words; other texts are read as shown.
void TestL10n::spokenTitles_data() {
  // `spokenJoin` of two texts and `spokenForm` of the same texts run together must give the same
  // reading. English and Russian insert a blank, so "Add" and "Profile" become "Add Profile".
  // Japanese and Chinese keep the texts joined with no blank.
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("second");
  QTest::addColumn<QString>("spoken");
  QTest::newRow("en") << "en"
                      << "add"
                      << "profile"
                      << "Add Profile";
  QTest::newRow("en create") << "en"
                             << "create"
                             << "profile"
                             << "Create Profile";
  QTest::newRow("ru") << "ru"
                      << "add"
                      << "profile" << QString::fromUtf8("Добавить Профиль");
  QTest::newRow("ja") << "ja"
                      << "add"
                      << "profile" << QString::fromUtf8("追加プロファイル");
  QTest::newRow("zh_CN") << "zh_CN"
                         << "edit"
                         << "profile" << QString::fromUtf8("编辑配置");
}

void TestL10n::spokenTitles() {
  QFETCH(QString, table);
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(QString, spoken);
  AppLocalizations::load(table);
  // Both words come from the table loaded just before, so the pair is always in that row's
  // language.
  const QString a = l10n::lookupByName(first);
  const QString b = l10n::lookupByName(second);
  QCOMPARE(l10n::spokenJoin(a, b), spoken);
  // `spokenForm` must recover the word break from the joined text alone; for example, "AddProfile"
  // must come out as "Add Profile".
  QCOMPARE(l10n::spokenForm(a + b), spoken);
  // A single text, or two texts that already have their blank, stay as they are.
  QCOMPARE(l10n::spokenForm(a), a);
  // Applying `spokenForm` to the already spoken text must change nothing, so the function can be
  // applied twice without adding a second blank.
  QCOMPARE(l10n::spokenForm(spoken), spoken);
  // Restores English, because `load` changed the table shared by the whole process.
  AppLocalizations::load(QStringLiteral("en"));
}

// Supplies `main` with a `QCoreApplication` and no GUI, which is enough since no widgets are
// created.
QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
