/*
 * Places items left to right in rows and wraps when the next one would pass the right edge.
 * doLayout serves two callers: setGeometry, which moves the items, and heightForWidth, which only
 * measures. Hidden widgets take no space, and the layout's alignment can shift each finished row
 * right or centre it.
 */
#include "widgets/flow_layout.h"

#include <utility>
#include <vector>

#include <QWidget>

namespace velmora::ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing, int runSpacing)
    : QLayout(parent), m_spacing(spacing), m_runSpacing(runSpacing) {}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
  m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  const bool right = alignment() & Qt::AlignRight;
  const bool centre = alignment() & Qt::AlignHCenter;
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  std::vector<std::pair<QLayoutItem*, QRect>> line;
  // A right-aligned layout moves each finished line to the right edge, a centred one to the
  // middle.
  auto place = [&] {
    // Free room is measured from the last item's right edge, so trailing spacing is not counted;
    // with an area right edge of 399 and a last item ending at 299, free is 100 and a centred row
    // moves 50.
    const int free = line.empty() ? 0 : area.right() - line.back().second.right();
    const int shift = right ? free : centre ? free / 2 : 0;
    for (auto& [item, r] : line) item->setGeometry(r.translated(shift, 0));
    line.clear();
  };
  for (QLayoutItem* item : m_items) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    // The first item of a row never wraps, so an item wider than the area gets a row of its own
    // and overflows it.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      if (!testOnly) place();
      x = area.x();
      y += lineHeight + m_runSpacing;
      lineHeight = 0;
    }
    if (!testOnly) line.emplace_back(item, QRect(QPoint(x, y), hint));
    x += hint.width() + m_spacing;
    lineHeight = std::max(lineHeight, hint.height());
  }
  if (!testOnly) place();
  // The height runs from the rect's top to the bottom of the last row, plus the bottom margin.
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace velmora::ui
