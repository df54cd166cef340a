#pragma once

// The home frame: every top-level page in one page area, the side bar with its navigation
// rail beside it in wide windows, and the bottom navigation bar in the mobile layout. The
// current page is the page label of the store; the navigation controls only ask to change it.

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/widget.h"
#include "pages/home_page_view.h"

class Store;

namespace velmora::ui {
class AppSidebarContainer;
class NavigationBar;
}  // namespace velmora::ui

namespace velmora::pages {

struct HomeActions {
  std::function<void(PageLabel)> toPage;  // the controller's page change
  std::function<void()> backOrExit;       // a back request that reached the frame
};

class HomePage : public QWidget {
  Q_OBJECT
 public:
  // `factory` nullptr: registered screens, else their empty states.
  HomePage(Store& store, HomeActions actions, HomePageView::PageFactory factory = {},
           QWidget* parent = nullptr);
  ~HomePage() override;

  ui::AppSidebarContainer* sidebar() const { return sidebar_; }
  ui::NavigationBar* bottomBar() const { return bar_; }
  HomePageView* pageView() const { return view_; }

  // The back action of the frame: a page opened above the frame closes first, then the
  // application's back-or-exit runs.
  void back();

  // Applies the store now (normally on the next event-loop turn after a change).
  void refresh();

  // Colour changes of the frame's surface layer take this long.
  static constexpr int kSurfaceColorMs = 200;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void choose(int index);
  void relayout();

  Store& store_;
  HomeActions actions_;
  QWidget* column_;
  HomePageView* view_;
  ui::NavigationBar* bar_;
  ui::AppSidebarContainer* sidebar_;
  std::vector<NavigationItem> items_;
  std::optional<PageLabel> shownLabel_;
  bool mobile_ = false;
};

// The page of a navigation item: its registered screen, else its empty state.
QWidget* defaultPage(const NavigationItem& item);

}  // namespace velmora::pages
