#pragma once

// The tab style of the proxies page: a tab per displayed group and under it the grid of the
// current group's cards. The shown tab is the profile's current group; each group's grid keeps
// its scroll position per profile for the life of the process.

#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "models/common.h"
#include "providers/selectors.h"

class QScrollArea;
class QStackedLayout;

namespace velmora::ui {
class IconButton;
class NullStatus;
}  // namespace velmora::ui

namespace velmora::views::proxies {

class GroupTabBar;
class PageSlide;
class ProxyItemsArea;

class ProxiesTabView : public QWidget {
  Q_OBJECT
 public:
  explicit ProxiesTabView(QWidget* parent = nullptr);

  // Scrolls the current group's grid to its selected proxy (the page's locate action).
  void scrollToGroupSelected();
  // Tests the shown members of the current group; with no group shown it tests nothing but
  // still bumps the sort counter.
  QCoro::Task<void> delayTestCurrentGroup();

  GroupTabBar* tabBar() const { return m_tabs; }
  ProxyItemsArea* grid() const { return m_grid; }
  // Holds the grid; slides the pages when the user changes the tab.
  PageSlide* pageSlide() const { return m_slide; }
  // The running scroll of the tab row towards a picked tab (300 ms, ease), or nullptr.
  QVariantAnimation* tabRowScroll() {
    return m_rowScroll.state() == QAbstractAnimation::Stopped ? nullptr : &m_rowScroll;
  }
  ui::IconButton* moreButton() const { return m_more; }
  bool showsEmptyState() const;
  // The group whose cards are shown (null with the empty state): the store's record.
  const Group* shownGroup() const { return m_shown.empty() ? nullptr : &m_shown.front(); }
  // Opens the sheet of group names (the more button); while open it follows the groups and
  // the current group.
  void showGroupSheet();
  // The open sheet's column of group cards (null while no sheet is open).
  QWidget* groupSheetCards() const { return m_sheetCards; }

  // The per-process grid positions, keyed by profile id, "_proxiesTabList_" and group name.
  static QHash<QString, int>& pageStorage();
  // How long one turn of the event loop measures tab names (one at least after the first turn);
  // later turns go on. The turn that builds the page has its own time.
  struct MeasureSlices {
    std::chrono::milliseconds building{0};
    std::chrono::milliseconds later{4};
  };
  static MeasureSlices& measureSlices();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void applyController(const sel::ProxiesTabControllerState& state);
  // `picked`: the user's pick, whose tab the row scrolls to as the underline moves.
  void onTabChanged(int index, bool picked = false);
  // Scrolls the row so that the tab shows whole; `animated` moves it with the tab change.
  void revealTab(int index, bool animated);
  // Where the row's scroll ends for the running reveal, from the tab's place now.
  int rowScrollTarget() const;
  // Shows the current tab whole once the row has its width.
  void revealAfterLayout();
  void showGroup(const ProxiesTabState& state);
  void placeMore();
  void measureTabs();
  void startMeasureSlice(QDeadlineTimer until);
  QString storageKey(const std::string& group) const;
  void saveScroll();
  void fillGroupSheet();

  // Null until built: the event filter sees events sent while the view is being built.
  GroupTabBar* m_tabs = nullptr;
  QScrollArea* m_tabScroll = nullptr;
  QWidget* m_tabRow = nullptr;
  ui::IconButton* m_more = nullptr;
  ProxyItemsArea* m_grid = nullptr;
  PageSlide* m_slide = nullptr;
  ui::NullStatus* m_empty = nullptr;
  QStackedLayout* m_stack = nullptr;
  std::optional<sel::ProxiesTabControllerState> m_controller;
  std::optional<ProxiesTabState> m_state;
  ShownGroups m_shown;  // the shown group alone, or none
  bool m_moreFlag = false;
  bool m_measuringTabs = false;
  std::optional<QDeadlineTimer> m_slice;  // this turn's measuring time
  QPointer<QWidget> m_sheetCards;
  QVariantAnimation m_rowScroll;  // runs 0 to 1
  int m_rowFrom = 0;              // the row's scroll offset when the reveal began
  int m_rowTab = -1;              // the tab it reveals
  bool m_rowToLeading = false;    // the tab lay before the visible part
  bool m_revealOnLayout = false;  // the current tab waits for the row's layout to show whole
};

}  // namespace velmora::views::proxies
