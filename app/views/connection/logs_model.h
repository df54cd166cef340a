#pragma once

// The shown log lines, newest first. Lines have no identity of their own: each collected line
// gets a serial number when it first arrives, found by the overlap of the old and the new list
// (the collected list only grows at its end and drops its oldest lines), so rows stay in place
// while new lines flow in.

#include <cstdint>
#include <vector>

#include "models/common.h"
#include "views/connection/keyed_list_model.h"

namespace velmora::views {

// Serial numbers of collected lines across successive snapshots of the collected list.
class LogSerials {
 public:
  // Takes the new list, oldest first; lines carried over keep their numbers.
  void take(const std::vector<Log>& logs);
  const std::vector<std::uint64_t>& serials() const { return m_serials; }
  const std::vector<Log>& logs() const { return m_logs; }

 private:
  std::vector<Log> m_logs;
  std::vector<std::uint64_t> m_serials;
  std::uint64_t m_next = 1;
};

class LogsModel : public KeyedListModel<Log, std::uint64_t> {
 public:
  using KeyedListModel::KeyedListModel;

  // `filtered` is an ordered part of serials.logs() (oldest first); shown newest first.
  void setLogs(const std::vector<Log>& filtered, const LogSerials& serials);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace velmora::views
