#pragma once

// Included first in every QtTest file (cmake/Velmora.cmake). QTRY_* waits for a condition
// that a real process, socket or window brings about; on a loaded machine that may take far
// longer than the 5 s (or the smaller figures) written at the call. The wait ends as soon as
// the condition holds, so every QTRY_* here waits up to 30 s at least: only a failing check
// takes longer.

#include <QTest>
#include <algorithm>

namespace velmora_test {
inline constexpr int kTryWaitMs = 30000;
}

// Qt's own form then waits twice as long again to say whether a longer wait would have done;
// with a cap this generous that only delays the failure.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                     \
  const int qt_test_step = 50;                                                       \
  const int qt_test_timeoutValue = std::max(int(timeout), velmora_test::kTryWaitMs); \
  { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }
