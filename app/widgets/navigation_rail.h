#pragma once

// The Material navigation rail of the side bar: one destination per page, labels on all or
// on none; it scrolls (with no scroll bar: the hidden-bar behaviour) when its destinations do
// not fit.

#include <QScrollArea>

#include <string>
#include <vector>

namespace velmora::ui {

class NavigationDestination;

struct NavigationEntry {
  std::string icon;
  QString label;
  bool operator==(const NavigationEntry&) const = default;
};

class NavigationRail : public QScrollArea {
  Q_OBJECT
 public:
  explicit NavigationRail(QWidget* parent = nullptr);

  void setEntries(const std::vector<NavigationEntry>& entries);
  void setSelectedIndex(int index);
  void setShowLabels(bool show);
  int selectedIndex() const { return selected_; }
  bool showLabels() const { return showLabels_; }
  const std::vector<NavigationDestination*>& destinations() const { return destinations_; }

  QSize sizeHint() const override;

 signals:
  void destinationSelected(int index);

 private:
  void relayout();

  QWidget* column_;
  std::vector<NavigationEntry> entries_;
  std::vector<NavigationDestination*> destinations_;
  int selected_ = 0;
  bool showLabels_ = true;
};

}  // namespace velmora::ui
