#pragma once

// The shown connections or requests, keyed by their ids and updated in place.

#include <vector>

#include "models/common.h"
#include "views/connection/keyed_list_model.h"

namespace velmora::views {

class TrackerInfosModel : public KeyedListModel<TrackerInfo> {
 public:
  using KeyedListModel::KeyedListModel;

  // Newest first when `newestFirst` (the requests page), else in the given order.
  void setInfos(std::vector<TrackerInfo> infos, bool newestFirst = false);

  // The title, and for screen readers the title, the subtitle and the chains.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace velmora::views
