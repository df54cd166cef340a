#pragma once

// The side bar of wide windows beside the page content: the application icon, the
// navigation rail, and the menu button that shows or hides the rail's labels; while the
// application is busy, a thin bar runs down its right edge. When the rail does not fit, it
// scrolls (by wheel, keyboard focus and drag) without showing a scroll bar. In the mobile
// layout only the content shows.

#include <QWidget>

#include <vector>

#include "widgets/navigation_rail.h"

namespace velmora::ui {

class AppIcon;
class IconButton;
class LinearProgress;

class AppSidebarContainer : public QWidget {
  Q_OBJECT
 public:
  explicit AppSidebarContainer(QWidget* child, QWidget* parent = nullptr);

  struct State {
    std::vector<NavigationEntry> entries;
    int currentIndex = 0;
    bool mobile = false;
    bool showLabel = true;
    bool loading = false;
    bool operator==(const State&) const = default;
  };
  void setState(const State& state);
  const State& state() const { return state_; }

  QWidget* child() const { return child_; }
  QWidget* sideBar() const { return side_; }
  NavigationRail* rail() const { return rail_; }
  IconButton* menuButton() const { return menu_; }
  LinearProgress* busyBar() const { return busy_; }
  // View width minus the width left for the content.
  int sideWidth() const;

 signals:
  void destinationSelected(int index);
  void menuPressed();
  void sideWidthChanged(int width);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayout();

  QWidget* child_;
  QWidget* side_;
  AppIcon* icon_;
  NavigationRail* rail_;
  IconButton* menu_;
  LinearProgress* busy_;
  State state_;
  int lastSideWidth_ = -1;
};

}  // namespace velmora::ui
