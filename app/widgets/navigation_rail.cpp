/*
 * Stacks rail-style destinations in a column inside a scroll area, above a stretch that keeps them
 * at the top, and forwards each click as destinationSelected with its index. setEntries only
 * relabels the destinations when the icons match position by position; otherwise it rebuilds them.
 * Each rebuild and each label toggle ends in relayout(), which fixes every destination to its size
 * hint and resizes the column.
 */
#include "widgets/navigation_rail.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/navigation_destination.h"
#include "widgets/scroll.h"

namespace velmora::ui {

NavigationRail::NavigationRail(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("navigationRail"));
  setFrameShape(QFrame::NoFrame);
  useHiddenBarScrollBehavior(this);
  setWidgetResizable(true);
  viewport()->setAutoFillBackground(false);
  column_ = new QWidget;
  column_->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // Destinations are inserted at their index in front of this stretch, so it always stays last.
  layout->addStretch(1);
  setWidget(column_);
  // The side bar's colour shows through (setWidget turns the fill on).
  column_->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setFixedWidth(NavigationDestination::kRailWidth);
}

QSize NavigationRail::sizeHint() const {
  return {NavigationDestination::kRailWidth, column_->sizeHint().height()};
}

void NavigationRail::setEntries(const std::vector<NavigationEntry>& entries) {
  if (entries == entries_) return;
  entries_ = entries;
  auto* layout = static_cast<QVBoxLayout*>(column_->layout());
  // Same pages: only the texts change (a new locale); otherwise the destinations are rebuilt.
  bool sameIcons = destinations_.size() == entries_.size();
  // Each destination keeps its icon in a dynamic property, set when it is built below.
  for (std::size_t i = 0; sameIcons && i < entries_.size(); ++i)
    sameIcons = destinations_[i]->property("icon").toString() == QString::fromStdString(entries_[i].icon);
  if (sameIcons) {
    // The label text does not change a destination's fixed size, so no relayout is needed on this
    // path.
    for (std::size_t i = 0; i < entries_.size(); ++i) destinations_[i]->setLabel(entries_[i].label);
    return;
  }
  for (auto* d : destinations_) d->deleteLater();
  destinations_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    auto* d = new NavigationDestination(NavigationDestination::Style::rail, entries_[i].icon,
                                        entries_[i].label, column_);
    d->setProperty("icon", QString::fromStdString(entries_[i].icon));
    d->setShowLabel(showLabels_);
    d->setSelected(int(i) == selected_);
    // Inserted at index i, which keeps the order of the entries ahead of the trailing stretch.
    layout->insertWidget(int(i), d, 0, Qt::AlignHCenter);
    connect(d, &QAbstractButton::clicked, this, [this, i] { emit destinationSelected(int(i)); });
    destinations_.push_back(d);
  }
  relayout();
}

void NavigationRail::setSelectedIndex(int index) {
  selected_ = index;
  // An index outside the range leaves every destination unselected.
  for (std::size_t i = 0; i < destinations_.size(); ++i) destinations_[i]->setSelected(int(i) == index);
}

void NavigationRail::setShowLabels(bool show) {
  showLabels_ = show;
  for (auto* d : destinations_) d->setShowLabel(show);
  relayout();
}

void NavigationRail::relayout() {
  // A labelled destination is fixed at 80 x 72, an unlabelled one at 80 x 56.
  for (auto* d : destinations_) d->setFixedSize(d->sizeHint());
  // sizeHint() reads the column's height, so the column is resized before geometry is updated.
  column_->adjustSize();
  updateGeometry();
}

}  // namespace velmora::ui
