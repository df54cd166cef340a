#pragma once

// The logs page: the collected log lines, newest at the top, refreshed at most every 300 ms
// while lines arrive and following the newest line until the user scrolls; a search text and
// level keywords filter them; the app-bar action exports every collected line to a file.

#include <QPointer>

#include "models/app_state.h"
#include "views/connection/live_list.h"
#include "views/connection/logs_model.h"
#include "widgets/null_status.h"
#include "widgets/scaffold.h"

class QStackedWidget;

namespace velmora::ui {
class MinIconButton;
}

namespace velmora::views {

class FollowButton;
class ListFollower;
class LogItem;
class RowListView;

class LogsView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit LogsView(QWidget* parent = nullptr);

  static constexpr std::chrono::milliseconds kRefreshInterval{300};

  const LogsState& state() const { return m_state; }
  LogsModel* model() const { return m_model; }
  RowListView* list() const { return m_list; }
  LogItem* item() const { return m_item; }
  ui::NullStatus* emptyState() const { return m_empty; }
  bool showsEmptyState() const;
  FollowButton* followButton() const { return m_follow; }
  ui::MinIconButton* exportButton() const { return m_export; }
  void setAutoScrollToEnd(bool on);
  // Exports every collected line through the application (busy indicator, then a message).
  void handleExport();
  int refreshes() const { return m_refreshes; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setState(LogsState next);
  // Shows the collected lines when they differ from the shown ones.
  void take(const SharedFixedList<Log>& latest);

  LiveList<Slice::Logs> m_live;
  LogsState m_state;
  LogSerials m_serials;
  LogsModel* m_model;
  RowListView* m_list;
  LogItem* m_item;
  ui::NullStatus* m_empty;
  QStackedWidget* m_stack;
  FollowButton* m_follow;
  ListFollower* m_follower;
  ui::MinIconButton* m_export;
  int m_refreshes = 0;
};

}  // namespace velmora::views
