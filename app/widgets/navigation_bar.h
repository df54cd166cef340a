#pragma once

// The bottom navigation bar of the mobile layout: 80 px high on the surface container,
// one destination per page with its name always shown (one line, cut with an ellipsis).

#include <QWidget>

#include <vector>

#include "widgets/navigation_rail.h"

namespace velmora::ui {

class NavigationDestination;

class NavigationBar : public QWidget {
  Q_OBJECT
 public:
  explicit NavigationBar(QWidget* parent = nullptr);

  void setEntries(const std::vector<NavigationEntry>& entries);
  void setSelectedIndex(int index);
  int selectedIndex() const { return selected_; }
  const std::vector<NavigationDestination*>& destinations() const { return destinations_; }

  static constexpr int kHeight = 80;
  static constexpr double kElevation = 3;

 signals:
  void destinationSelected(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  std::vector<NavigationEntry> entries_;
  std::vector<NavigationDestination*> destinations_;
  int selected_ = 0;
};

}  // namespace velmora::ui
