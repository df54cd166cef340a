/*
 * Turns locale choices into a loaded message table and gives the language row its labels.
 * resolveLocale picks a supported locale from a preference list, and resolveLocaleName feeds it
 * either the stored setting or the system's list. load canonicalises the chosen name, registers
 * its table and makes it current. AppLocalizations values hold no state: each one reads the
 * registry's current locale.
 */
#include "l10n/l10n.h"

#include <QLocale>

#include "l10n/intl/locale_names.h"
#include "l10n/intl/message_data.h"
#include "l10n/intl/messages_all.h"

// The script is dropped too, so zh with script Hant and no country loads "zh".
AppLocalizations AppLocalizations::load(const l10n::LocaleTag& locale) {
  // A locale with an empty country is named by its language alone.
  if (locale.countryCode.isEmpty()) return load(locale.languageCode);
  return load(locale.toString());
}

// The result of initializeMessages is ignored. An unmatched name still becomes current, and
// positional lookups then give English.
AppLocalizations AppLocalizations::load(const QString& localeName) {
  const QString name = l10n::canonicalLocaleName(localeName);
  l10n::initializeMessages(name);
  l10n::setCurrentLocaleName(name);
  return AppLocalizations{};
}

QString AppLocalizations::currentLocaleName() {
  return l10n::currentLocaleName();
}

QStringList AppLocalizations::keys() {
  QStringList result;
  result.reserve(l10n::kMessageKeyCount);
  for (int i = 0; i < l10n::kMessageKeyCount; ++i) result.append(QString::fromUtf8(l10n::kMessageKeys[i]));
  return result;
}

QString AppLocalizations::byName(QStringView key) const {
  return l10n::lookupByName(key);
}

const AppLocalizations& appLocalizations() {
  static const AppLocalizations instance;
  return instance;
}

namespace l10n {

const QList<LocaleTag>& supportedLocales() {
  static const QList<LocaleTag> locales = {
      {QStringLiteral("en"), {}, {}},
      {QStringLiteral("ja"), {}, {}},
      {QStringLiteral("ru"), {}, {}},
      {QStringLiteral("zh"), {}, QStringLiteral("CN")},
  };
  return locales;
}

static QString canonicalLanguage(const QString& code) {
  // Deprecated subtags that the platform still reports now and then.
  static const std::pair<const char16_t*, const char16_t*> replaced[] = {
      {u"iw", u"he"}, {u"in", u"id"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"}};
  const QString lower = code.toLower();
  for (const auto& [from, to] : replaced) {
    if (lower == from) return QString::fromUtf16(to);
  }
  return lower;
}

bool isSupported(const LocaleTag& locale) {
  const QString language = canonicalLanguage(locale.languageCode);
  for (const LocaleTag& s : supportedLocales()) {
    if (s.languageCode == language) return true;
  }
  return false;
}

LocaleTag resolveLocale(const QList<LocaleTag>& preferred) {
  const QList<LocaleTag>& supported = supportedLocales();
  if (preferred.isEmpty()) return supported.first();

  // Only language and country are normalised; the script is compared as given.
  const auto normalised = [](const LocaleTag& t) {
    return LocaleTag{canonicalLanguage(t.languageCode), t.scriptCode, t.countryCode.toUpper()};
  };
  std::optional<LocaleTag> languageMatch;
  std::optional<LocaleTag> countryMatch;
  for (qsizetype i = 0; i < preferred.size(); ++i) {
    const LocaleTag user = normalised(preferred[i]);
    for (const LocaleTag& s : supported) {
      if (s == user) return s;
    }
    if (!user.scriptCode.isEmpty()) {
      for (const LocaleTag& s : supported) {
        if (!s.scriptCode.isEmpty() && s.languageCode == user.languageCode && s.scriptCode == user.scriptCode)
          return s;
      }
    }
    // "zh-Hans-CN" parses with script Hans, so it misses the exact test but returns zh_CN here.
    if (!user.countryCode.isEmpty()) {
      for (const LocaleTag& s : supported) {
        if (!s.countryCode.isEmpty() && s.languageCode == user.languageCode &&
            s.countryCode == user.countryCode)
          return s;
      }
    }
    // Only the first supported locale of the language counts. A later preference never returns
    // here; it only fills languageMatch, which after the loop beats a country match. For ["fr_CN",
    // "ru_RU"], the first sets countryMatch to zh_CN, the second sets languageMatch to ru, and ru
    // wins.
    for (const LocaleTag& s : supported) {
      if (s.languageCode != user.languageCode) continue;
      if (!languageMatch) languageMatch = s;
      // A more specific next choice of the same language may still match exactly.
      const bool nextIsSameLanguage =
          i + 1 < preferred.size() && canonicalLanguage(preferred[i + 1].languageCode) == user.languageCode;
      if (i == 0 && !nextIsSameLanguage) return *languageMatch;
      break;
    }
    if (!user.countryCode.isEmpty() && !countryMatch) {
      for (const LocaleTag& s : supported) {
        if (s.countryCode == user.countryCode) {
          countryMatch = s;
          break;
        }
      }
    }
  }
  if (languageMatch) return *languageMatch;
  if (countryMatch) return *countryMatch;
  return supported.first();
}

QList<LocaleTag> systemPreferredLocales() {
  QList<LocaleTag> result;
  const QStringList languages = QLocale::system().uiLanguages();
  for (const QString& tag : languages) {
    if (auto parsed = parseLocaleTag(tag)) result.append(*parsed);
  }
  // The system locale's own name is used only when no UI language parsed.
  if (result.isEmpty()) {
    if (auto parsed = parseLocaleTag(QLocale::system().name())) result.append(*parsed);
  }
  return result;
}

// A setting that parses is resolved on its own and never against the system list, so "fr" gives
// "en".
QString resolveLocaleName(const std::optional<QString>& setting, const QList<LocaleTag>& systemPreferred) {
  const std::optional<LocaleTag> requested = localeForString(setting);
  const LocaleTag resolved = resolveLocale(requested ? QList<LocaleTag>{*requested} : systemPreferred);
  return resolved.toString();
}

QString localeLabel(const std::optional<LocaleTag>& locale) {
  if (!locale) return appLocalizations().defaultText();
  // The locale's text form is the key; byName returns that text itself when no message has it.
  return appLocalizations().byName(locale->toString());
}

QString localeSettingLabel(const std::optional<QString>& setting) {
  // The default text is itself looked up as a key, and so is a stored setting, so an unknown
  // setting shows verbatim.
  if (!setting || setting->trimmed().isEmpty())
    return appLocalizations().byName(appLocalizations().defaultText());
  return appLocalizations().byName(*setting);
}

}  // namespace l10n
