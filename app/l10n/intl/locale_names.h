#pragma once

#include <QString>
#include <functional>
#include <optional>

// Forms of a locale name under which a message table or a plural rule set
// may be registered, and the matching of a name against the known ones.
namespace l10n {

// "zh-cn" and "zh_cn" give "zh_CN"; "C" gives "en_ISO"; a name of at most
// four characters, or without a separator at position 2 or 3, is unchanged.
QString canonicalLocaleName(const QString& name);
// The language part in small letters ("en_US" gives "en").
QString shortLocaleName(const QString& name);
// Deprecated and current codes of the same language swap ("iw" and "he").
QString swapDeprecatedLocaleName(const QString& name);
// The first known one among the name, its canonical form, its short form,
// its swap, the swap of its short form and the swap of its canonical form.
std::optional<QString> matchLocaleName(const QString& name,
                                       const std::function<bool(const QString&)>& isKnown);

}  // namespace l10n
