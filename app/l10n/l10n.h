#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "l10n/app_localizations.h"
#include "l10n/locale_tag.h"

// The process-wide accessor for code without a view context (tray menu,
// notices, dialogs raised by the application core, most views). Every
// instance reads the locale loaded last, so this one always does too.
const AppLocalizations& appLocalizations();

namespace l10n {

// English, Japanese, Russian and Simplified Chinese, in this order: the
// order of the registry and of the language row's options after "Default".
const QList<LocaleTag>& supportedLocales();

// Whether a table answers the locale's language; script and country play
// no part, so "zh_TW" and "zh_Hant" count as supported.
bool isSupported(const LocaleTag& locale);

// The supported locale that a list of preferred locales resolves to: an
// exact match, else language and country, else the language (a first
// choice whose language matches wins at once), else the country, else
// English.
LocaleTag resolveLocale(const QList<LocaleTag>& preferred);

// The operating system's preferred UI languages, most preferred first.
QList<LocaleTag> systemPreferredLocales();

// The table name ("en", "ja", "ru", "zh_CN") for the locale setting: the
// setting when it names a locale, otherwise the system's preferred list.
QString resolveLocaleName(const std::optional<QString>& setting, const QList<LocaleTag>& systemPreferred);

// Label of a language option, in the current language: no locale reads as
// `defaultText`, a locale as the message keyed by its text form.
QString localeLabel(const std::optional<LocaleTag>& locale);
// The language row's current value: the stored setting read as a key, or
// `defaultText` when unset.
QString localeSettingLabel(const std::optional<QString>& setting);

}  // namespace l10n
