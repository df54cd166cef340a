#pragma once

// The stand-in of a page whose screen does not exist yet: its empty state, named after it.

#include <QWidget>

#include "enum/enum.h"

namespace velmora::pages {

QWidget* makeEmptyPage(PageLabel label);

}  // namespace velmora::pages
