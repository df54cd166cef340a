#pragma once

// Lists of thousands of rows are tens of thousands of small blocks: freeing them is left to
// a pool thread instead of holding up the UI thread. The rows must be plain data.

#include <QThreadPool>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::views {

template <class T>
void releaseLater(std::vector<T>&& rows) {
  constexpr std::size_t kWorthAThread = 256;
  if (rows.size() < kWorthAThread) {
    std::vector<T>().swap(rows);
    return;
  }
  auto box = std::make_shared<std::vector<T>>(std::move(rows));
  QThreadPool::globalInstance()->start([box = std::move(box)]() mutable { box.reset(); });
}

}  // namespace velmora::views
