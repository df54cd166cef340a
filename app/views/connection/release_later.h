#pragma once

// Lists of thousands of rows are tens of thousands of small blocks: freeing them is left to
// a pool thread instead of holding up the UI thread. The rows must be plain data.

#include <QThreadPool>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "base/memory.h"

namespace velmora::views {

// Lets go of `held`: freed here when it is small, else on a pool thread; while another owner
// holds it, letting go is only a count and that owner frees it. With `giveBack`, a list freed
// on the pool thread is handed back to the system after it (a list nobody needs soon).
template <class T>
void releaseLater(std::shared_ptr<const std::vector<T>>&& held, bool giveBack = false) {
  constexpr std::size_t kWorthAThread = 256;
  if (!held || held->size() < kWorthAThread || held.use_count() > 1) {
    held.reset();
    return;
  }
  QThreadPool::globalInstance()->start([held = std::move(held), giveBack]() mutable {
    held.reset();
    if (giveBack) releaseFreedMemory();
  });
}

}  // namespace velmora::views
