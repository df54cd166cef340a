#pragma once

#include <QPalette>

#include "theme/color_scheme.h"

namespace velmora::theme {

// The palette that gives stock widgets the scheme's colours; disabled content is onSurface at
// 38 % over the surface, disabled fills at 12 %.
QPalette paletteFor(const ColorScheme& scheme);

}  // namespace velmora::theme
