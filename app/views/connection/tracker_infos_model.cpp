#include "views/connection/tracker_infos_model.h"

#include <QStringList>

#include "base/clock.h"
#include "views/connection/tracker_info_text.h"

namespace velmora::views {

void TrackerInfosModel::setInfos(const std::vector<TrackerInfo>& infos, bool newestFirst) {
  std::vector<TrackerInfo> rows;
  std::vector<std::string> keys;
  rows.reserve(infos.size());
  keys.reserve(infos.size());
  if (newestFirst) {
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
      rows.push_back(*it);
      keys.push_back(it->id);
    }
  } else {
    rows = infos;
    for (const auto& info : infos) keys.push_back(info.id);
  }
  setRows(std::move(rows), std::move(keys));
}

QVariant TrackerInfosModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TrackerInfo& info = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return trackerTitle(info);
    case Qt::AccessibleTextRole: {
      QStringList parts{trackerTitle(info), trackerSubtitle(info, Clock::nowLocal())};
      for (const auto& c : info.chains) parts << QString::fromStdString(c);
      return parts.join(QStringLiteral(", "));
    }
    default:
      return {};
  }
}

}  // namespace velmora::views
