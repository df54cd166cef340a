#pragma once

// Records the reader thread makes of the engine's bulk replies and pushed events.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "models/common.h"
#include "models/core.h"

namespace velmora::core {

// The getProxies table: every entry in the engine's order under its key, and the groups' members
// ("all") as places in it, a member the table does not list left out (no group can show it). A
// large profile's groups list about a million members: as texts, names with a flag or another
// script took a heap block each, too long to be kept inside the string; as places, 4 bytes.
struct ProxiesTable {
  std::vector<std::pair<std::string, ProxyTableEntry>> entries;
  std::vector<std::uint32_t> members;       // every entry's members, entry after entry
  std::vector<std::uint32_t> memberStarts;  // entry i's: [memberStarts[i], memberStarts[i + 1])

  std::span<const std::uint32_t> membersOf(std::size_t entry) const {
    if (entry + 1 >= memberStarts.size()) return {};
    return {members.data() + memberStarts[entry], members.data() + memberStarts[entry + 1]};
  }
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
