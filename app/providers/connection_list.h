#pragma once

// The live connections of one connections page, refreshed from each poll by difference: a
// poll's answer becomes the list (in the engine's order), and the refresh tells which rows went,
// which came and which changed, so a list view moves rows in batches instead of rebuilding.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "models/common.h"

// Rows as [first, last] ranges.
struct RowRange {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const RowRange&) const = default;
};

struct ListChange {
  bool reset = false;                // the order of kept rows changed: take the list anew
  std::vector<RowRange> removed;     // rows of the old list, last range first (remove in this order)
  std::vector<RowRange> inserted;    // rows of the new list, first range first (insert in this order)
  std::vector<std::size_t> changed;  // rows of the new list whose entry changed in place
  bool empty() const { return !reset && removed.empty() && inserted.empty() && changed.empty(); }
};

class ConnectionList {
 public:
  const std::vector<TrackerInfo>& items() const { return items_; }

  // Makes `next` the list and tells what changed; entries are matched by id.
  ListChange apply(std::vector<TrackerInfo> next);

 private:
  std::vector<TrackerInfo> items_;
};
