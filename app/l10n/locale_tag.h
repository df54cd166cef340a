#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace l10n {

// A language with optional script and country, as the settings store it.
struct LocaleTag {
  QString languageCode;
  QString scriptCode;
  QString countryCode;

  // "zh_CN", "zh_Hant_TW", "ja": present parts joined by "_".
  QString toString() const;
  bool operator==(const LocaleTag&) const = default;
};

// The stored locale setting as a locale: one part is a language, two are
// language and country, three are language, script and country; none, an
// empty or blank text, or any other number of parts gives none (follow the
// operating system).
std::optional<LocaleTag> localeForString(const std::optional<QString>& text);

// A BCP 47 style tag as the operating system reports it ("en-US",
// "zh-Hant-TW", "ru"); "-" and "_" both separate. Case is normalised.
std::optional<LocaleTag> parseLocaleTag(QStringView tag);

}  // namespace l10n
