/*
 * Maps a locale name to one of three plural rule sets and picks a message form for a count.
 * rulesFor matches the name through matchLocaleName against the four listed locales, so "ru_RU"
 * reaches "ru" by its short form. Anything unmatched uses the one/other rules. selectPluralForm
 * asks pluralCategory and falls back to the other form when the chosen one is missing.
 */
#include "l10n/intl/plural_rules.h"

#include "l10n/intl/locale_names.h"

namespace l10n {

namespace {

enum class RuleSet { OneOther, EastSlavic, OtherOnly };

struct RuleEntry {
  const char16_t* locale;
  RuleSet rules;
};

constexpr RuleEntry kRules[] = {
    {u"en", RuleSet::OneOther},
    {u"ja", RuleSet::OtherOnly},
    {u"ru", RuleSet::EastSlavic},
    {u"zh", RuleSet::OtherOnly},
};

RuleSet rulesFor(const QString& localeName) {
  const auto known = [](const QString& name) {
    for (const RuleEntry& e : kRules) {
      if (name == e.locale) return true;
    }
    return false;
  };
  if (const auto match = matchLocaleName(localeName, known)) {
    for (const RuleEntry& e : kRules) {
      if (*match == e.locale) return e.rules;
    }
  }
  return RuleSet::OneOther;
}

}  // namespace

PluralCategory pluralCategory(const QString& localeName, long long count) {
  const long long n = count < 0 ? -count : count;
  switch (rulesFor(localeName)) {
    case RuleSet::OtherOnly:
      return PluralCategory::Other;
    case RuleSet::EastSlavic: {
      const long long mod10 = n % 10;
      const long long mod100 = n % 100;
      // For example, 21 gives One, 11 Many, 3 and 22 Few, 0 and 12 Many. Negative counts use their
      // absolute value.
      if (mod10 == 1 && mod100 != 11) return PluralCategory::One;
      if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) return PluralCategory::Few;
      return PluralCategory::Many;
    }
    case RuleSet::OneOther:
      break;
  }
  return n == 1 ? PluralCategory::One : PluralCategory::Other;
}

const QString* selectPluralForm(const PluralForms& forms, const QString& localeName, long long count) {
  // Only exactly 1 takes this shortcut, so a Japanese message with a one form still shows it for
  // 1.
  if (count == 1 && forms.one) return forms.one;
  const QString* chosen = nullptr;
  switch (pluralCategory(localeName, count)) {
    case PluralCategory::One:
      chosen = forms.one;
      break;
    case PluralCategory::Few:
      chosen = forms.few;
      break;
    case PluralCategory::Many:
      chosen = forms.many;
      break;
    case PluralCategory::Zero:
    case PluralCategory::Two:
    case PluralCategory::Other:
      break;
  }
  return chosen ? chosen : forms.other;
}

}  // namespace l10n
