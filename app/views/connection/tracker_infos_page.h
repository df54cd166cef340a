#pragma once

// What the connections and requests pages share: the page frame with its search and keyword
// chips, the page's list state, the list (or the empty state) of the filtered entries, and the
// detail of a pressed entry.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/common.h"
#include "views/connection/tracker_infos_model.h"
#include "widgets/null_status.h"
#include "widgets/scaffold.h"

class QStackedWidget;

namespace velmora::views {

class RowListView;
class TrackerInfoItem;

class TrackerInfosPage : public ui::CommonScaffold {
  Q_OBJECT
 public:
  struct Options {
    // Read again at each language switch.
    std::function<QString()> title;
    std::function<QString()> detailTitle;
    ui::Illustration illustration = ui::Illustration::connection;
    bool newestFirst = false;  // the newest entry at the top
    bool closable = false;     // each row ends with a close button
  };

  // The keywords, the query and following; the entries are kept apart (infos()), shared with
  // the list, so the state's own list stays empty.
  const TrackerInfosState& state() const { return m_state; }
  const std::vector<TrackerInfo>& infos() const { return *m_infos; }
  TrackerInfosModel* model() const { return m_model; }
  RowListView* list() const { return m_list; }
  TrackerInfoItem* item() const { return m_item; }
  ui::NullStatus* emptyState() const { return m_empty; }
  bool showsEmptyState() const;
  // Opens the detail of an entry (a side sheet, or a page in the mobile view mode).
  void openDetail(const TrackerInfo& info);
  // The thread that setInfosOffThread works on (for tests).
  QThreadPool& worker() { return m_worker; }

 protected:
  TrackerInfosPage(Options options, QWidget* parent);
  // Replaces the keywords, the query or following (the list of `next` is not read) and shows
  // the filtered entries.
  void setState(TrackerInfosState next);
  // Replaces the entries and shows the filtered ones; false when they are the same.
  bool setInfos(std::vector<TrackerInfo> infos);
  // The same, with the filtering and the comparison with the rows shown (thousands of entries)
  // done on the page's worker thread; the UI thread only announces the changed rows. What
  // changed on the page meanwhile (entries, filter) is taken into account; an answer that
  // finds the page hidden is dropped.
  QCoro::Task<void> setInfosOffThread(std::vector<TrackerInfo> infos);
  // Lets go of the entries (a page left keeps no list it will fetch anew); the list or the
  // empty state stays as it was until the next setInfos, which shows whatever it is given.
  void releaseInfos();
  // Shows `shown`, the filtered entries of `held`, in place.
  virtual void showEntries(std::shared_ptr<const std::vector<TrackerInfo>> held,
                           std::vector<const TrackerInfo*> shown);
  virtual void closeOne(const std::string&) {}

 private:
  Options m_options;
  void showFiltered();
  bool setHeld(std::shared_ptr<const std::vector<TrackerInfo>> held);
  void showRefresh(TrackerInfosModel::Refresh refresh, bool empty);
  // The list, or the empty state when nothing is shown, laid out at once.
  void showListOrEmpty(bool empty);

  TrackerInfosState m_state;
  std::shared_ptr<const std::vector<TrackerInfo>> m_infos;
  bool m_released = false;  // the entries were let go of; the next ones are shown as they are
  // Counts changes of what is shown (entries, filter): work begun before one is done again.
  std::uint64_t m_generation = 0;
  // One thread: its allocations stay in one heap of the C library, which the page hands back
  // when it is left, where every thread of a pool would keep a heap of its own.
  QThreadPool m_worker;
  TrackerInfosModel* m_model;
  RowListView* m_list;
  TrackerInfoItem* m_item;
  ui::NullStatus* m_empty;
  QStackedWidget* m_stack;
};

}  // namespace velmora::views
