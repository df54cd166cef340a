/*
 * Sets up the requests page on top of TrackerInfosPage. LiveList hands each snapshot of requests
 * to setInfos, and m_refreshes counts those that changed what is shown. Each showEntries the base
 * class makes is wrapped in ListFollower::update, so following the newest row carries across the
 * refresh. The follow button and the follower's own callback both go through setAutoScrollToEnd,
 * which keeps the page state, the button and the follower in step.
 */
#include "views/connection/requests_view.h"

#include "l10n/l10n.h"
#include "views/connection/follow_button.h"
#include "views/connection/list_follower.h"
#include "views/connection/row_list_view.h"
#include "views/connection/tracker_infos_model.h"

namespace velmora::views {

namespace {
TrackerInfosPage::Options requestsOptions() {
  TrackerInfosPage::Options o;
  o.title = [] { return appLocalizations().requests(); };
  o.detailTitle = [] { return appLocalizations().details(appLocalizations().request()); };
  o.illustration = ui::Illustration::data;
  o.newestFirst = true;
  return o;
}
}  // namespace

RequestsView::RequestsView(QWidget* parent)
    : TrackerInfosPage(requestsOptions(), parent),
      m_live(this, kRefreshInterval, [this](const SharedFixedList<TrackerInfo>& requests) {
        if (setInfos(requests->list())) ++m_refreshes;
      }) {
  setObjectName(QStringLiteral("requestsView"));
  // Rows all have one height, so the view measures a single row instead of each one.
  list()->setUniformItemSizes(true);
  ListFollower::Keys keys{[this](int row) { return model()->keyAt(row); },
                          [this](const std::string& key) { return model()->rowOfKey(key); }};
  m_follower = new ListFollower(
      list(), std::move(keys), [this] { setAutoScrollToEnd(false); }, this);
  m_follow = new FollowButton();
  connect(m_follow, &QAbstractButton::clicked, this,
          [this] { setAutoScrollToEnd(!state().autoScrollToEnd); });
  setFloatingActionButton(m_follow);

  // Shows the requests already reported before the first live refresh arrives.
  setInfos(m_live.latest()->list());
}

void RequestsView::setAutoScrollToEnd(bool on) {
  if (state().autoScrollToEnd == on) return;
  TrackerInfosState next = state();
  next.autoScrollToEnd = on;
  setState(std::move(next));
  m_follow->setFollowing(on);
  m_follower->setFollowing(on);
}

void RequestsView::showEntries(std::shared_ptr<const std::vector<TrackerInfo>> held,
                               std::vector<const TrackerInfo*> shown) {
  // The base class's model update runs inside the follower, which then either scrolls to the
  // newest row or keeps the rows that were in view.
  m_follower->update([&] { TrackerInfosPage::showEntries(std::move(held), std::move(shown)); },
                     state().autoScrollToEnd);
}

void RequestsView::showEvent(QShowEvent* event) {
  TrackerInfosPage::showEvent(event);
  // Tells the live list the page is visible, so it can deliver what arrived while it was hidden.
  m_live.pageShown();
}

}  // namespace velmora::views
