#pragma once

// Records the reader thread makes of the engine's bulk replies and pushed events.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "models/common.h"
#include "models/core.h"

namespace velmora::core {

// The getProxies table: every entry in the engine's order under its key.
struct ProxiesTable {
  std::vector<std::pair<std::string, ProxyTableEntry>> entries;
};

// A reply's data read into records; monostate when the data is kept as JSON. Large records are
// held by pointer: lines are handed on several times between the threads, and a burst of them
// should not copy kilobytes each time.
using ReplyRecords =
    std::variant<std::monostate, std::shared_ptr<const ProxiesTable>, std::vector<TrackerInfo>,
                 std::vector<ExternalProvider>, std::shared_ptr<ExternalProvider>, Traffic, Delay>;

// A pushed event's data read into its record; monostate when it is kept as JSON.
using EventRecord = std::variant<std::monostate, Log, Delay, std::shared_ptr<const TrackerInfo>>;

}  // namespace velmora::core
