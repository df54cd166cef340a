#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "l10n/locale_tag.h"

namespace l10n {

// Applies the stored locale setting (none, empty or malformed: follow the
// operating system): loads the matching table, installs Qt's own
// translations of standard controls (line-edit menus, button boxes) and,
// when the language changed, sends QEvent::LanguageChange so that every
// widget re-reads its texts in changeEvent(). Returns the table name.
QString applyLocaleSetting(const std::optional<QString>& setting);
QString applyLocaleSetting(const std::optional<QString>& setting, const QList<LocaleTag>& systemPreferred);

// Whether a change of the stored locale setting loads its messages at once, before anything
// else hears of the change. The program turns it on; tests that build screens on their own
// keep the language they load themselves.
void setFollowLocaleSetting(bool follow);
bool followsLocaleSetting();

// The table whose Qt translations are installed ("" for none).
QString installedQtTranslation();

}  // namespace l10n
