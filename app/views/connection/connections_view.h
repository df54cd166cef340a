#pragma once

// The connections page: the engine's open connections, fetched 1 s after the previous fetch
// ended while the page is shown; each row can close its connection, the app-bar action closes
// them all.

#include <qcoro/qcorotask.h>

#include <optional>

#include "base/scheduler.h"
#include "views/connection/tracker_infos_page.h"

namespace velmora::ui {
class MinIconButton;
}

namespace velmora::views {

class ConnectionsView : public TrackerInfosPage {
  Q_OBJECT
 public:
  explicit ConnectionsView(QWidget* parent = nullptr);
  ~ConnectionsView() override;

  static constexpr std::chrono::milliseconds kPollInterval{1000};

  ui::MinIconButton* closeAllButton() const { return m_closeAll; }
  // Fetches now and shows the answer (none from the engine: no connections).
  void updateConnections();
  void closeAll();
  // Shows an answer of the engine (keywords, query and following kept); the rows on screen are
  // drawn again for their ages.
  void applyConnections(std::vector<TrackerInfo> infos);
  // The same as a poll does it: the answer is compared with the rows shown on the page's worker
  // thread and shown when that is done, if the page is still shown.
  QCoro::Task<void> showConnections(std::vector<TrackerInfo> infos);
  // Fetches finished so far (for tests and the bench).
  int fetches() const { return m_fetches; }
  bool isPolling() const { return m_polling; }

 signals:
  void fetched();

 protected:
  void closeOne(const std::string& id) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startPolling();
  void poll();
  // The list's place when the page was left, given back by the first answer after it shows
  // again (its rows were let go of meanwhile).
  void restoreScroll();
  QCoro::Task<void> fetch();

  ui::MinIconButton* m_closeAll;
  std::optional<Scheduler::TimerId> m_timer;
  bool m_polling = false;
  int m_fetches = 0;
  std::optional<int> m_keptScroll;
};

}  // namespace velmora::views
