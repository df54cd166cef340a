#pragma once

#include <QString>

namespace l10n {

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The cardinal plural category of a whole count under the rules of the
// locale (matched by name: "ru_RU" uses the Russian rules). Locales without
// rules of their own count 1 as one and everything else as other.
PluralCategory pluralCategory(const QString& localeName, long long count);

// The forms a plural message offers; nullptr for a form it lacks.
struct PluralForms {
  const QString* one = nullptr;
  const QString* few = nullptr;
  const QString* many = nullptr;
  const QString* other = nullptr;
};

// The form for `count`: 1 takes the one form when there is one, otherwise
// the category decides, falling back to other.
const QString* selectPluralForm(const PluralForms& forms, const QString& localeName, long long count);

}  // namespace l10n
