#pragma once

// The texts of a connection or request: the row's title and subtitle, and the detail's
// label/value rows in their fixed order.

#include <QString>
#include <vector>

#include "base/date_time.h"
#include "common/presentation.h"
#include "models/common.h"

namespace velmora::views {

// network://host/address:port (only the non-empty ones of host and address).
QString trackerTitle(const TrackerInfo& info);
// The age of the entry at `now`, " · ", the process (with its uid) and " · " when there is
// one, then "<up> ↑ <down> ↓".
QString trackerSubtitle(const TrackerInfo& info, const DateTime& now);

struct DetailRow {
  QString label;
  QString value;  // empty for the chains row, which shows the chains as chips
  bool chains = false;
  bool operator==(const DetailRow&) const = default;
};

// The rows of the detail, in order, each only when it has something to show. The creation
// time is shown in local time.
std::vector<DetailRow> detailRows(const TrackerInfo& info);

}  // namespace velmora::views
