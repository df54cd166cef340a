/*
 * Builds one bar-style destination per entry, lays them out as equal-width columns across the bar,
 * and forwards each destination's click as destinationSelected with its index. The selected index
 * is stored apart from the destinations, so a rebuild by setEntries keeps it.
 */
#include "widgets/navigation_bar.h"

#include <QPainter>

#include "theme/theme.h"
#include "widgets/navigation_destination.h"

namespace velmora::ui {

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("navigationBar"));
  setFixedHeight(kHeight);
}

void NavigationBar::setEntries(const std::vector<NavigationEntry>& entries) {
  // Equal entries leave the existing destinations and their state alone.
  if (entries == entries_) return;
  entries_ = entries;
  // The old destinations are deleted on a later event-loop pass, not at once.
  for (auto* d : destinations_) d->deleteLater();
  destinations_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto* d = new NavigationDestination(NavigationDestination::Style::bar, entries_[i].icon,
                                        entries_[i].label, this);
    d->setSelected(int(i) == selected_);
    connect(d, &QAbstractButton::clicked, this, [this, i] { emit destinationSelected(int(i)); });
    d->show();
    destinations_.push_back(d);
  }
  place();
}

void NavigationBar::setSelectedIndex(int index) {
  selected_ = index;
  // An index outside the range leaves every destination unselected.
  for (std::size_t i = 0; i < destinations_.size(); ++i) destinations_[i]->setSelected(int(i) == index);
}

void NavigationBar::place() {
  if (destinations_.empty()) return;
  // Each left edge is rounded down and each width reaches the next edge, so the columns leave no
  // gap. A 100 px bar with 3 destinations gives x = 0, 33, 66 and widths 33, 33, 34.
  const double w = double(width()) / double(destinations_.size());
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    const int x = int(i * w);
    destinations_[i]->setGeometry(x, 0, int((i + 1) * w) - x, kHeight);
  }
}

void NavigationBar::resizeEvent(QResizeEvent*) {
  place();
}

void NavigationBar::paintEvent(QPaintEvent*) {
  // Elevation 3 on a surface: the surface container with the surface tint over it.
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.fillRect(rect(), s.surfaceContainer);
}

}  // namespace velmora::ui
