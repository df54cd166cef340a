#include "l10n/locale_tag.h"

namespace l10n {

QString LocaleTag::toString() const {
  QString text = languageCode;
  if (!scriptCode.isEmpty()) text += u'_' + scriptCode;
  if (!countryCode.isEmpty()) text += u'_' + countryCode;
  return text;
}

std::optional<LocaleTag> localeForString(const std::optional<QString>& text) {
  // A blank setting is what a cleared field leaves behind: treat it as unset
  // rather than as a locale with an empty language.
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  const QStringList parts = text->split(u'_');
  switch (parts.size()) {
    case 1:
      return LocaleTag{parts[0], {}, {}};
    case 2:
      return LocaleTag{parts[0], {}, parts[1]};
    case 3:
      return LocaleTag{parts[0], parts[1], parts[2]};
    default:
      return std::nullopt;
  }
}

static bool isScriptSubtag(QStringView part) {
  if (part.size() != 4) return false;
  for (QChar c : part) {
    if (!c.isLetter()) return false;
  }
  return true;
}

std::optional<LocaleTag> parseLocaleTag(QStringView tag) {
  QList<QStringView> parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= tag.size(); ++i) {
    if (i == tag.size() || tag[i] == u'-' || tag[i] == u'_') {
      parts.append(tag.mid(start, i - start));
      start = i + 1;
    }
  }
  if (parts.isEmpty() || parts[0].isEmpty()) return std::nullopt;
  LocaleTag result;
  result.languageCode = parts[0].toString().toLower();
  qsizetype next = 1;
  if (next < parts.size() && isScriptSubtag(parts[next])) {
    const QString script = parts[next].toString().toLower();
    result.scriptCode = script.left(1).toUpper() + script.mid(1);
    ++next;
  }
  // A region is two letters or three digits; variants and extensions after it are ignored.
  if (next < parts.size() && (parts[next].size() == 2 || parts[next].size() == 3))
    result.countryCode = parts[next].toString().toUpper();
  return result;
}

}  // namespace l10n
