#pragma once

// What the connections and requests pages share: the page frame with its search and keyword
// chips, the page's list state, the list (or the empty state) of the filtered entries, and the
// detail of a pressed entry.

#include <QPointer>
#include <string>

#include "models/common.h"
#include "widgets/null_status.h"
#include "widgets/scaffold.h"

class QStackedWidget;

namespace velmora::views {

class RowListView;
class TrackerInfoItem;
class TrackerInfosModel;

class TrackerInfosPage : public ui::CommonScaffold {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString detailTitle;
    ui::Illustration illustration = ui::Illustration::connection;
    bool newestFirst = false;  // the newest entry at the top
    bool closable = false;     // each row ends with a close button
  };

  const TrackerInfosState& state() const { return m_state; }
  TrackerInfosModel* model() const { return m_model; }
  RowListView* list() const { return m_list; }
  TrackerInfoItem* item() const { return m_item; }
  ui::NullStatus* emptyState() const { return m_empty; }
  bool showsEmptyState() const;
  // Opens the detail of an entry (a side sheet, or a page in the mobile view mode).
  void openDetail(const TrackerInfo& info);

 protected:
  TrackerInfosPage(Options options, QWidget* parent);
  // Replaces the list state (one field changed) and shows the filtered entries.
  void setState(TrackerInfosState next);
  // The state with other entries (the rest kept), without copying the current entries.
  TrackerInfosState withInfos(std::vector<TrackerInfo> infos) const;
  // Shows the filtered entries of the state, in place.
  virtual void showEntries(std::vector<TrackerInfo> filtered);
  virtual void closeOne(const std::string&) {}

 private:
  Options m_options;
  TrackerInfosState m_state;
  TrackerInfosModel* m_model;
  RowListView* m_list;
  TrackerInfoItem* m_item;
  ui::NullStatus* m_empty;
  QStackedWidget* m_stack;
};

}  // namespace velmora::views
