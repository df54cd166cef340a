#include "views/connection/tracker_infos_model.h"

#include <QStringList>
#include <algorithm>

#include "base/clock.h"
#include "views/connection/tracker_info_text.h"

namespace velmora::views {

void TrackerInfosModel::setInfos(std::vector<TrackerInfo> infos, bool newestFirst) {
  if (newestFirst) std::reverse(infos.begin(), infos.end());
  std::vector<std::string> keys;
  keys.reserve(infos.size());
  for (const auto& info : infos) keys.push_back(info.id);
  setRows(std::move(infos), std::move(keys));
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
