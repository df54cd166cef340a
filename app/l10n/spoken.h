#pragma once

// Texts as a screen reader says them. Titles made of two message texts are shown joined with
// nothing between them ("AddProfile", "CreateProfile"); read aloud that is one unknown word.
// Accessible names put a blank between the two where the language separates its words.

#include <QString>

namespace l10n {

// `first` and `second` with a blank between them, none between Chinese or Japanese characters.
QString spokenJoin(const QString& first, const QString& second);

// `shown` as a reader says it: where it is two texts of the current table joined with nothing
// between them (a lower-case letter then a capital at the seam), the two with a blank between;
// any other text as it is.
QString spokenForm(const QString& shown);

}  // namespace l10n
