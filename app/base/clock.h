#pragma once

#include <functional>

#include "base/date_time.h"

// The wall clock as the helpers see it; tests replace it to get fixed dates and ages.
namespace Clock {
DateTime nowLocal();
// nullptr (an empty function) restores the real clock.
void setNowLocal(std::function<DateTime()> now);
}  // namespace Clock
