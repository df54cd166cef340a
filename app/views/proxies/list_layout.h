#pragma once

// The arithmetic of the list style: every entry has a fixed height known in advance, so the
// offsets of all group headers, the pinned header and the scroll targets follow without
// laying anything out.

#include <optional>
#include <string>
#include <vector>

#include "models/common.h"
#include "models/group_list.h"
#include "models/ordered.h"
#include "views/proxies/card_metrics.h"

namespace velmora::views::proxies {

// The two text heights plus 26: H(tm) + 20 + 4 + H(bm) + 2.
double listHeaderHeight(const TextHeights& h);
double listHeaderHeight();

struct ListEntry {
  enum class Kind { header, gap, row };
  Kind kind = Kind::gap;
  int group = 0;        // index in the displayed groups
  int firstMember = 0;  // rows: the first member of the row
  int count = 0;        // rows: members in the row (the rest of the row is empty shares)
  double top = 0;       // within the content, the list's top space not counted
  double height = 0;
};

struct ListLayout {
  std::vector<ListEntry> entries;
  std::vector<double> headerOffsets;  // per displayed group
  double height = 0;                  // of all entries
};

// Per group: its header, a gap of 8 and, when unfolded, its members in rows of `columns`
// separated by gaps of 8 with one more gap after the last row.
ListLayout buildListLayout(const ShownGroups& groups, const OrderedSet<std::string>& unfolded, int columns,
                           double headerHeight, double itemHeight);

// The last index whose offset is at most x; −1 before the first.
int findInterval(const std::vector<double>& offsets, double x);

// Which header is pinned at scroll offset x and how far the next header pushes it up.
struct HeaderState {
  double offset = 0;  // the push
  int currentIndex = -1;
  bool operator==(const HeaderState&) const = default;
};
HeaderState headerState(const std::vector<double>& offsets, double x, double headerHeight);

// 0 when the list cannot scroll; else the header offset of the group of that name (the first
// one when it is not displayed).
double groupOffset(const ShownGroups& groups, const std::vector<double>& offsets, const std::string& name,
                   double maxScroll);

// The jump that shows a header (start .. start + height) fully within [top, top + viewport],
// clamped to [0, maxScroll]; none when it already shows.
std::optional<double> makeVisibleTarget(double start, double headerHeight, double top, double viewport,
                                        double maxScroll);

}  // namespace velmora::views::proxies
