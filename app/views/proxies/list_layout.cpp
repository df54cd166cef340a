/*
 * Computes the list style's vertical geometry from fixed heights alone. buildListLayout stacks
 * header, gap and row entries from y = 0 downward and records where each group's header starts.
 * findInterval, headerState and groupOffset then answer questions over that headerOffsets vector,
 * which is ascending because y only grows. makeVisibleTarget turns one header's span into a
 * clamped scroll target.
 */
#include "views/proxies/list_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace velmora::views::proxies {

double listHeaderHeight(const TextHeights& h) {
  return h.titleMedium + 20 + 4 + h.bodyMedium + 2;
}

double listHeaderHeight() {
  return listHeaderHeight(currentTextHeights());
}

ListLayout buildListLayout(const ShownGroups& groups, const OrderedSet<std::string>& unfolded, int columns,
                           double headerHeight, double itemHeight) {
  // The unfolded names are copied into a hash set so that each group's check below is a single
  // lookup.
  std::unordered_set<std::string> open;
  for (const auto& name : unfolded) open.insert(name);
  // A count below 1 would make the row loop's step 0 or negative, so it is raised to 1.
  columns = std::max(1, columns);
  ListLayout out;
  out.headerOffsets.reserve(groups.size());
  double y = 0;
  // Each entry takes the running y as its top and then advances it, so tops are contiguous and y
  // ends as the total height.
  auto add = [&](ListEntry e) {
    e.top = y;
    y += e.height;
    out.entries.push_back(e);
  };
  for (int g = 0; g < int(groups.size()); ++g) {
    out.headerOffsets.push_back(y);
    add({ListEntry::Kind::header, g, 0, 0, 0, headerHeight});
    add({ListEntry::Kind::gap, g, 0, 0, 0, kCardGap});
    if (!open.count(groups[g].name)) continue;
    const int members = int(groups[g].all.size());
    // Example: 5 members in 2 columns give rows starting at 0, 2 and 4 with counts 2, 2 and 1, and
    // a gap between each pair of rows.
    for (int first = 0; first < members; first += columns) {
      if (first > 0) add({ListEntry::Kind::gap, g, 0, 0, 0, kCardGap});
      add({ListEntry::Kind::row, g, first, std::min(columns, members - first), 0, itemHeight});
    }
    // An unfolded group with no members gets only the gap after its header.
    if (members > 0) add({ListEntry::Kind::gap, g, 0, 0, 0, kCardGap});
  }
  out.height = y;
  return out;
}

int findInterval(const std::vector<double>& offsets, double x) {
  // upper_bound finds the first offset greater than x, and one less is the last offset at or below
  // x. For offsets {0, 100, 300}: x = 100 gives 1, and x = -5 gives -1.
  const auto it = std::upper_bound(offsets.begin(), offsets.end(), x);
  return int(it - offsets.begin()) - 1;
}

HeaderState headerState(const std::vector<double>& offsets, double x, double headerHeight) {
  const int i = findInterval(offsets, x);
  double push = 0;
  if (i + 1 < int(offsets.size())) {
    const double next = offsets[std::size_t(i + 1)];
    // The push starts headerHeight + kCardGap before the next header and grows from 0 until x
    // reaches that header.
    const double start = next - headerHeight - kCardGap;
    if (start < x && x < next) push = x - start;
  }
  return {std::max(0.0, push), i};
}

double groupOffset(const ShownGroups& groups, const std::vector<double>& offsets, const std::string& name,
                   double maxScroll) {
  // When the list cannot scroll, every group already shows, so no offset is needed.
  if (maxScroll <= 0 || offsets.empty()) return 0;
  // The loop stops at the shorter of the two vectors.
  for (std::size_t i = 0; i < groups.size() && i < offsets.size(); ++i)
    if (groups[i].name == name) return offsets[i];
  return offsets.front();
}

std::optional<double> makeVisibleTarget(double start, double headerHeight, double top, double viewport,
                                        double maxScroll) {
  const double end = start + headerHeight;
  const double bottom = top + viewport;
  if (start >= top && end <= bottom) return std::nullopt;
  double target;
  // A header above the viewport is aligned to the top edge. One below it is brought up to the
  // bottom edge plus 24. A header that is partly cut picks the side by comparing the two
  // distances. Example: top 100, viewport 200, start 280, end 320 gives 220 against 20, so the
  // target is 320 - 200 + 24 = 144.
  if (end <= top)
    target = start;
  else if (start >= bottom)
    target = end - viewport + 24;
  else if (std::abs(end - top) >= std::abs(bottom - start))
    target = end - viewport + 24;
  else
    target = start;
  // The upper bound never drops below 0, so a negative maxScroll yields 0.
  return std::clamp(target, 0.0, std::max(0.0, maxScroll));
}

}  // namespace velmora::views::proxies
