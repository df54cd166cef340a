#pragma once

#include "common/date_time.h"

#include <functional>

// The wall clock as the helpers see it; tests replace it to get fixed dates and ages.
namespace Clock {
DateTime nowLocal();
// nullptr (an empty function) restores the real clock.
void setNowLocal(std::function<DateTime()> now);
} // namespace Clock
