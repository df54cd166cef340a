/*
 * Keeps a QListView either pinned to its top by the ScrollToEndBox or anchored on the row at its
 * top edge. update() records that row's key and position, lets `apply` change the rows, and then
 * scrolls by however far the row moved. Each update bumps m_revision so the box sees new content.
 */
#include "views/connection/list_follower.h"

#include <QListView>
#include <QScrollBar>
#include <vector>

namespace velmora::views {

ListFollower::ListFollower(QListView* list, Keys keys, std::function<void()> onUserScroll, QObject* parent)
    : QObject(parent ? parent : list),
      m_list(list),
      m_keys(std::move(keys)),
      m_box(list, std::move(onUserScroll), this) {
  m_box.setEndAtTop(true);
  // A press picks a row or presses a chip; only the wheel and the scroll bar scroll by hand.
  m_box.setPressCancels(false);
  m_box.update(std::vector<int>{m_revision}, true);
}

void ListFollower::update(const std::function<void()>& apply, bool following) {
  QListView* list = m_list;
  std::string anchor;
  int anchorTop = 0;
  // Only when not following and scrolled below the top.
  if (list && !following && list->verticalScrollBar()->value() > list->verticalScrollBar()->minimum()) {
    const QModelIndex top = list->indexAt(QPoint(1, 0));
    if (top.isValid()) {
      anchor = m_keys.keyAt(top.row());
      anchorTop = list->visualRect(top).top();
    }
  }
  apply();
  if (!anchor.empty() && list) {
    const int row = m_keys.rowOfKey(anchor);
    if (row >= 0) {
      // Lays out at once so visualRect reflects the new rows.
      list->doItemsLayout();
      const int now = list->visualRect(list->model()->index(row, 0)).top();
      QScrollBar* bar = list->verticalScrollBar();
      // For example, a row first at y = 0 that now sits at y = 60 moves the scroll value down by
      // 60.
      bar->setValue(bar->value() + (now - anchorTop));
    }
  }
  m_following = following;
  m_box.update(std::vector<int>{++m_revision}, following);
}

void ListFollower::setFollowing(bool following) {
  if (m_following == following) return;
  m_following = following;
  // Passing the same revision changes only the following state.
  m_box.update(std::vector<int>{m_revision}, following);
}

}  // namespace velmora::views
