/*
 * Turns a held list of entries, and pointers to the ones to show, into the model's rows keyed by
 * entry id. setInfos() shows a whole list and setShown() a chosen subset; both end in
 * prepareShown() followed by apply(), and data() gives each row's title and screen-reader text.
 */
#include "views/connection/tracker_infos_model.h"

#include <QStringList>
#include <algorithm>

#include "base/clock.h"
#include "views/connection/tracker_info_text.h"

namespace velmora::views {

void TrackerInfosModel::setShown(std::shared_ptr<const std::vector<TrackerInfo>> held,
                                 std::vector<const TrackerInfo*> shown, bool newestFirst) {
  // Preparing against the current snapshot and applying at once is the same-thread form of
  // prepareShown() plus apply().
  apply(prepareShown(snapshot(), std::move(held), std::move(shown), newestFirst));
}

TrackerInfosModel::Refresh TrackerInfosModel::prepareShown(
    const Snapshot& from, std::shared_ptr<const std::vector<TrackerInfo>> held,
    std::vector<const TrackerInfo*> shown, bool newestFirst) {
  // Reversing the given order puts its last entry at row 0.
  if (newestFirst) std::reverse(shown.begin(), shown.end());
  std::vector<std::string_view> keys;
  keys.reserve(shown.size());
  // Keys are views of the ids inside the held entries, valid only while `held` keeps those entries
  // alive.
  for (const TrackerInfo* info : shown) keys.emplace_back(info->id);
  return prepare(from, std::move(held), std::move(shown), keys);
}

void TrackerInfosModel::setInfos(std::vector<TrackerInfo> infos, bool newestFirst) {
  auto held = std::make_shared<const std::vector<TrackerInfo>>(std::move(infos));
  std::vector<const TrackerInfo*> shown;
  shown.reserve(held->size());
  // Pointers into the shared const vector stay valid for as long as it is held.
  for (const auto& info : *held) shown.push_back(&info);
  setShown(std::move(held), std::move(shown), newestFirst);
}

QVariant TrackerInfosModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TrackerInfo& info = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return trackerTitle(info);
    case Qt::AccessibleTextRole: {
      // Screen readers get ages against the current clock, as no paint frame is at hand here.
      QStringList parts{trackerTitle(info), trackerSubtitle(info, Clock::nowLocal())};
      for (const auto& c : info.chains) parts << QString::fromStdString(c);
      return parts.join(QStringLiteral(", "));
    }
    default:
      return {};
  }
}

}  // namespace velmora::views
