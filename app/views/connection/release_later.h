#pragma once

// Lists of thousands of rows are tens of thousands of small blocks: freeing them is left to
// a pool thread instead of holding up the UI thread. The rows must be plain data.

#include <QThreadPool>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::views {

// Lets go of `held` (freed here when it is small, else on a pool thread, by whichever owner
// lets go last).
template <class T>
void releaseLater(std::shared_ptr<const std::vector<T>>&& held) {
  constexpr std::size_t kWorthAThread = 256;
  if (!held || held->size() < kWorthAThread) {
    held.reset();
    return;
  }
  QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace velmora::views
