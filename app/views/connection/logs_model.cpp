/*
 * Gives collected log lines serial numbers that last across snapshots, and turns a filtered part
 * of them into keyed rows, newest first. LogSerials::take matches each new snapshot against the
 * last one. setLogs then pairs each shown line with the serial of its collected copy, so the keyed
 * base model can keep those rows in place.
 */
#include "views/connection/logs_model.h"

#include <memory>
#include <string>

namespace velmora::views {

void LogSerials::take(const std::vector<Log>& logs) {
  // The largest tail of the old list that starts the new one.
  std::size_t from = m_logs.size();
  // Tries each start k in the old list. For example, with old [a,b,c] and new [b,c,d], k=1 matches
  // b,c, so b and c keep their serials and d gets the next one. If nothing matches, from stays at
  // the old size and every line gets a new serial.
  for (std::size_t k = 0; k < m_logs.size(); ++k) {
    const std::size_t overlap = m_logs.size() - k;
    if (overlap > logs.size() || !(m_logs[k] == logs[0])) continue;
    if (std::equal(m_logs.begin() + std::ptrdiff_t(k), m_logs.end(), logs.begin())) {
      from = k;
      break;
    }
  }
  std::vector<std::uint64_t> serials;
  serials.reserve(logs.size());
  serials.insert(serials.end(), m_serials.begin() + std::ptrdiff_t(from), m_serials.end());
  while (serials.size() < logs.size()) serials.push_back(m_next++);
  m_serials = std::move(serials);
  m_logs = logs;
}

void LogsModel::setLogs(const std::vector<Log>& filtered, const LogSerials& serials) {
  const auto& all = serials.logs();
  const auto& numbers = serials.serials();
  auto held = std::make_shared<const std::vector<Log>>(filtered.rbegin(), filtered.rend());
  std::vector<const Log*> rows;
  rows.reserve(held->size());
  for (const Log& log : *held) rows.push_back(&log);
  std::vector<std::uint64_t> keys(filtered.size());
  // Walk both lists: each shown line is the next equal collected line.
  std::size_t j = 0;
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    while (j < all.size() && !(all[j] == filtered[i])) ++j;
    // A shown line with no collected copy left to match gets key 0. Keys are written in reverse to
    // match held's newest-first order.
    keys[filtered.size() - 1 - i] = j < all.size() ? numbers[j++] : 0;
  }
  setRows(std::move(held), std::move(rows), keys);
}

QVariant LogsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Log& log = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(log.payload);
    case Qt::AccessibleTextRole:
      return QString::fromStdString(std::string(enumName(log.logLevel)) + ", " + log.payload + ", " +
                                    log.dateTime);
    default:
      return {};
  }
}

}  // namespace velmora::views
