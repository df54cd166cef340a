#pragma once

// The shown connections or requests, keyed by their ids and updated in place.

#include <memory>
#include <string_view>
#include <vector>

#include "models/common.h"
#include "views/connection/keyed_list_model.h"

namespace velmora::views {

class TrackerInfosModel : public KeyedListModel<TrackerInfo, std::string_view> {
 public:
  using KeyedListModel::KeyedListModel;

  // Shows `shown`, entries of the list `held`, newest first when `newestFirst` (the requests
  // page), else in the given order.
  void setShown(std::shared_ptr<const std::vector<TrackerInfo>> held, std::vector<const TrackerInfo*> shown,
                bool newestFirst = false);
  // Works out what setShown would show, against `from`, on any thread (see apply()).
  static Refresh prepareShown(const Snapshot& from, std::shared_ptr<const std::vector<TrackerInfo>> held,
                              std::vector<const TrackerInfo*> shown, bool newestFirst);
  // Shows every entry of `infos`.
  void setInfos(std::vector<TrackerInfo> infos, bool newestFirst = false);

  // The title, and for screen readers the title, the subtitle and the chains.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

}  // namespace velmora::views
