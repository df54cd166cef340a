#pragma once

// The requests page: the requests the engine reported, newest at the top, refreshed at most
// every 300 ms while new ones arrive, following the newest one until the user scrolls.

#include "models/app_state.h"
#include "views/connection/live_list.h"
#include "views/connection/tracker_infos_page.h"

namespace velmora::views {

class FollowButton;
class ListFollower;

class RequestsView : public TrackerInfosPage {
  Q_OBJECT
 public:
  explicit RequestsView(QWidget* parent = nullptr);

  static constexpr std::chrono::milliseconds kRefreshInterval{300};

  FollowButton* followButton() const { return m_follow; }
  ListFollower* follower() const { return m_follower; }
  void setAutoScrollToEnd(bool on);
  // Refreshes shown so far (for tests and the bench).
  int refreshes() const { return m_refreshes; }

 protected:
  void showEntries(std::shared_ptr<const std::vector<TrackerInfo>> held,
                   std::vector<const TrackerInfo*> shown) override;
  void showEvent(QShowEvent* event) override;

 private:
  LiveList<Slice::Requests> m_live;
  FollowButton* m_follow;
  ListFollower* m_follower;
  int m_refreshes = 0;
};

}  // namespace velmora::views
