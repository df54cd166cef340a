#pragma once

#include "color_scheme.h"

#include <QPalette>

namespace velmora::theme {

// The palette that gives stock widgets the scheme's colours; disabled text at alpha 97 (38 %).
QPalette paletteFor(const ColorScheme& scheme);

} // namespace velmora::theme
