/*
 * Forms the texts shown for a profile and checks the profile form's fields. Each check returns a
 * localized message or nothing, and tests emptiness before form, so an empty field always gets its
 * own message. The auto-update interval passes through whole minutes both ways: intervalText
 * writes the minutes, parseInterval reads them back, and autoUpdateIntervalError uses
 * parseInterval as its check.
 */
#include "views/profiles/profile_texts.h"

#include "base/text.h"
#include "l10n/l10n.h"

namespace velmora::views {

QString profileName(const Profile& profile) {
  return QString::fromStdString(profile.label.value_or(profile.id));
}

QString exportFileName(const Profile& profile) {
  const QString name = profileName(profile);
  // The file is a profile's YAML: the dialog suggests it so, without doubling an extension
  // the name already carries.
  if (name.endsWith(QLatin1String(".yaml"), Qt::CaseInsensitive) ||
      name.endsWith(QLatin1String(".yml"), Qt::CaseInsensitive))
    return name;
  return name + QStringLiteral(".yaml");
}

std::optional<QString> addUrlError(const QString& text) {
  const auto& l = appLocalizations();
  if (text.isEmpty()) return l.emptyTip(QString()).trimmed();
  if (!isUrl(text)) return l.urlTip(QString()).trimmed();
  return std::nullopt;
}

std::optional<QString> profileNameError(const QString& text) {
  if (text.isEmpty()) return appLocalizations().profileNameNullValidationDesc();
  return std::nullopt;
}

std::optional<QString> profileUrlError(const QString& text) {
  const auto& l = appLocalizations();
  if (text.isEmpty()) return l.profileUrlNullValidationDesc();
  if (!isUrl(text)) return l.profileUrlInvalidValidationDesc();
  return std::nullopt;
}

std::optional<QString> autoUpdateIntervalError(const QString& text) {
  const auto& l = appLocalizations();
  if (text.isEmpty()) return l.profileAutoUpdateIntervalNullValidationDesc();
  if (!parseInterval(text)) return l.profileAutoUpdateIntervalInvalidValidationDesc();
  return std::nullopt;
}

QString intervalText(std::chrono::microseconds duration) {
  // duration_cast truncates toward zero: 5,400,000,000 µs gives "90", and 90 seconds gives "1".
  return QString::number(std::chrono::duration_cast<std::chrono::minutes>(duration).count());
}

std::optional<std::chrono::microseconds> parseInterval(const QString& text) {
  bool ok = false;
  // A text that is not an integer, such as "1.5" or "abc", leaves ok false.
  const qlonglong minutes = text.toLongLong(&ok);
  // About a thousand years: a date plus this many microseconds stays far inside 64 bits.
  constexpr qlonglong kMaxMinutes = 1000LL * 366 * 24 * 60;
  // The bound is 527,040,000 minutes, about 3.2e16 µs, well below the int64 limit. Zero and
  // negative values within it pass.
  if (!ok || minutes > kMaxMinutes || minutes < -kMaxMinutes) return std::nullopt;
  // Minutes convert to microseconds exactly, with no loss.
  return std::chrono::minutes(minutes);
}

}  // namespace velmora::views
