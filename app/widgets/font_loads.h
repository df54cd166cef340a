#pragma once

// The fonts a text needs beyond the one its role names (fallback fonts of other scripts, symbols
// and colour emoji) are opened by the first text that needs each, milliseconds apiece. Long lists
// open them in turns of their own, ahead of the texts, so that no turn pays for several at once.

#include <QImage>
#include <QString>

#include "theme/typography.h"

namespace velmora::ui {

// Whether `text` in `role` needs a font that no text in that role has opened yet (at the
// current text scale).
bool textNeedsFont(const QString& text, theme::TextRole role);

// Opens the first such font by drawing the run of characters that needs it where nobody sees
// it, in the given pixel format and scale. False when none was missing.
bool loadNextTextFont(const QString& text, theme::TextRole role,
                      QImage::Format format = QImage::Format_ARGB32_Premultiplied, qreal dpr = 1);

}  // namespace velmora::ui
