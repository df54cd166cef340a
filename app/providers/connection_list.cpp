#include "providers/connection_list.h"

#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// Consecutive rows as ranges, in ascending order.
std::vector<RowRange> rangesOf(const std::vector<std::size_t>& rows) {
  std::vector<RowRange> out;
  for (std::size_t r : rows) {
    if (!out.empty() && out.back().last + 1 == r)
      out.back().last = r;
    else
      out.push_back(RowRange{r, r});
  }
  return out;
}

}  // namespace

ListChange ConnectionList::apply(std::vector<TrackerInfo> next) {
  ListChange change;
  std::unordered_map<std::string_view, std::size_t> oldRows;
  oldRows.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i)
    oldRows.emplace(items_[i].id, i);  // a repeated id: the first

  std::vector<bool> kept(items_.size(), false);
  std::vector<std::size_t> inserted;
  std::size_t lastKept = 0;
  bool anyKept = false;
  for (std::size_t j = 0; j < next.size(); ++j) {
    auto it = oldRows.find(next[j].id);
    if (it == oldRows.end() || kept[it->second]) {
      inserted.push_back(j);
      continue;
    }
    const std::size_t i = it->second;
    kept[i] = true;
    if (anyKept && i < lastKept) change.reset = true;  // kept rows changed their order
    anyKept = true;
    lastKept = i;
    if (!(items_[i] == next[j])) change.changed.push_back(j);
  }
  if (change.reset) {
    change.changed.clear();
  } else {
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (!kept[i]) removed.push_back(i);
    change.removed = rangesOf(removed);
    std::reverse(change.removed.begin(), change.removed.end());
    change.inserted = rangesOf(inserted);
  }
  // Thousands of entries hold tens of thousands of small blocks: they are freed on a pool
  // thread, not on the UI thread.
  auto old = std::make_shared<std::vector<TrackerInfo>>(std::exchange(items_, std::move(next)));
  QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
  return change;
}
