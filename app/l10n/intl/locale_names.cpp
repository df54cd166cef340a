/*
 * Normalises locale names and looks for a form the caller knows. matchLocaleName tries the name as
 * given, its canonical and short forms, and then the deprecated-code swap of each, returning the
 * first one that isKnown accepts.
 */
#include "l10n/intl/locale_names.h"

namespace l10n {

static qsizetype separatorIndex(const QString& name) {
  // A separator is recognised only after a 2- or 3-letter code, as in "en-us" at index 2 or
  // "fil_PH" at index 3.
  for (qsizetype i : {2, 3}) {
    if (name.size() > i && (name[i] == u'-' || name[i] == u'_')) return i;
  }
  return -1;
}

QString canonicalLocaleName(const QString& name) {
  if (name == u"C") return QStringLiteral("en_ISO");
  if (name.size() <= 4) return name;
  const qsizetype sep = separatorIndex(name);
  if (sep < 0) return name;
  const QString region = name.mid(sep + 1);
  // Parts shorter than four characters are upper-cased and longer ones are kept. For example,
  // "en-us" becomes "en_US", while "zh-Hant" becomes "zh_Hant".
  return name.left(sep) + u'_' + (region.size() < 4 ? region.toUpper() : region);
}

QString shortLocaleName(const QString& name) {
  if (name == u"invalid") return QStringLiteral("in");
  if (name.size() < 2) return name;
  const qsizetype sep = separatorIndex(name);
  // With no separator, names of up to three characters are lower-cased and longer ones come back
  // as they are; "EN" gives "en".
  if (sep < 0) return name.size() > 3 ? name : name.toLower();
  return name.left(sep).toLower();
}

QString swapDeprecatedLocaleName(const QString& name) {
  static const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"iw", u"he"}, {u"fil", u"tl"}, {u"id", u"in"}, {u"no", u"nb"}};
  // Each pair maps both ways, so "iw" gives "he" and "he" gives "iw"; a name in no pair comes back
  // unchanged.
  for (const auto& [a, b] : pairs) {
    if (name == a) return QString::fromUtf16(b);
    if (name == b) return QString::fromUtf16(a);
  }
  return name;
}

std::optional<QString> matchLocaleName(const QString& name,
                                       const std::function<bool(const QString&)>& isKnown) {
  const QString canonical = canonicalLocaleName(name);
  const QString shortName = shortLocaleName(name);
  const QString candidates[] = {
      name,
      canonical,
      shortName,
      swapDeprecatedLocaleName(name),
      swapDeprecatedLocaleName(shortName),
      swapDeprecatedLocaleName(canonical),
  };
  for (const QString& candidate : candidates) {
    if (isKnown(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace l10n
