#include "widgets/grid.h"

#include "widgets/control_conventions.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QMenu>
#include <QRegion>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora::ui {

QString GridCell::toString() const {
  return QStringLiteral("crossAxisCellCount=%1; mainAxisCellCount=%2;")
      .arg(crossAxisCellCount)
      .arg(mainAxisCellCount ? QString::number(*mainAxisCellCount) : QStringLiteral("null"));
}

GridItem GridItem::wrap(const std::function<QWidget*(QWidget*)>& builder) const {
  return {builder(child), crossAxisCellCount, mainAxisCellCount};
}

namespace {

// A band's layout places nothing: it passes on at once what its children say of their sizes,
// as the grid's widget's own layout hears it.
class BandLayout : public QLayout {
 public:
  BandLayout(QWidget* band, Grid* grid) : QLayout(band), m_grid(grid) {
    setContentsMargins(0, 0, 0, 0);
    // Nothing to activate: the grid places the band and its children.
    setEnabled(false);
  }
  void invalidate() override {
    if (m_grid) m_grid->invalidate();
  }
  void addItem(QLayoutItem* item) override { delete item; }
  int count() const override { return 0; }
  QLayoutItem* itemAt(int) const override { return nullptr; }
  QLayoutItem* takeAt(int) override { return nullptr; }
  QSize sizeHint() const override { return {}; }

 private:
  QPointer<Grid> m_grid;
};

}  // namespace

class Grid::Band : public QWidget {
 public:
  Band(Grid* grid, QWidget* host) : QWidget(host), grid(grid) { new BandLayout(this, grid); }

  QPointer<Grid> grid;
  int members = 0;
  // The children's rows and places in the grid's widget, as placed so far.
  bool any = false;
  int top = 0;
  int bottom = 0;
  QRegion shape;
  bool touched = false;
  bool shifted = false;

 protected:
  void childEvent(QChildEvent* event) override {
    QWidget::childEvent(event);
    if (event->removed() && grid && !grid->m_adopting) grid->bandLost(event->child());
  }
};

bool Grid::isBand(const QWidget* widget) {
  return dynamic_cast<const Band*>(widget) != nullptr;
}

namespace {

// A widget laid out by a grid is read in the grid's order. Its children never overlap, so their
// stacking says nothing to the eye: a child put on top so that its repaints skip its siblings, or
// children the grid has put in a new order, keep the place the user sees for a screen reader.
class GridHostAccessible : public QAccessibleWidget {
 public:
  explicit GridHostAccessible(QWidget* host) : QAccessibleWidget(host) {}

  int childCount() const override { return int(ordered().size()); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // A band scrolled out of sight is passed over whole, as the cards in it are.
    if (!s.invisible && scrolledAway(widget())) s.offscreen = true;
    return s;
  }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = ordered();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    auto* widget = qobject_cast<QWidget*>(child->object());
    return widget ? int(ordered().indexOf(widget)) : -1;
  }

 private:
  // The grid's children (or their bands) in its order, then any other child in stacking order;
  // as for any widget, windows and menus are not among them.
  QList<QWidget*> ordered() const {
    QWidget* host = widget();
    const auto counted = [host](QObject* o) {
      auto* w = qobject_cast<QWidget*>(o);
      return w && w->parentWidget() == host && !w->isWindow() && !qobject_cast<QFocusFrame*>(w) &&
                     !qobject_cast<QMenu*>(w)
                 ? w
                 : nullptr;
    };
    // A band's children are those of its grid's widget's layout that it holds.
    QLayout* layout = Grid::isBand(host) ? host->parentWidget()->layout() : host->layout();
    QList<QWidget*> out;
    QSet<QWidget*> placed;
    if (layout) {
      for (int i = 0; i < layout->count(); ++i) {
        QWidget* child = layout->itemAt(i)->widget();
        if (child && child->parentWidget() != host && Grid::isBand(child->parentWidget()))
          child = child->parentWidget();
        if (QWidget* w = counted(child); w && !placed.contains(w)) {
          out.append(w);
          placed.insert(w);
        }
      }
    }
    for (QObject* o : host->children())
      if (QWidget* w = counted(o); w && !placed.contains(w)) out.append(w);
    return out;
  }
};

QAccessibleInterface* gridHostFactory(const QString&, QObject* object) {
  // Only a plain widget: a widget of its own kind keeps the interface made for it.
  if (!object || object->metaObject() != &QWidget::staticMetaObject) return nullptr;
  auto* host = static_cast<QWidget*>(object);
  return dynamic_cast<Grid*>(host->layout()) || Grid::isBand(host) ? new GridHostAccessible(host) : nullptr;
}

}  // namespace

GridOrigin gridOrigin(const std::vector<double>& tops, int span) {
  GridOrigin best{0, std::numeric_limits<double>::infinity()};
  const int count = int(tops.size());
  for (int i = 0; i < count; ++i) {
    const double t = tops[size_t(i)];
    if (t > best.top || std::abs(best.top - t) < kGridTolerance) continue;
    int start = 0;
    int run = 0;
    for (int c = 0; c < count && run < span; ++c) {
      if (count - c < span - run) break;  // too few columns left for the rest of the run
      const double top = tops[size_t(c)];
      if (top < t || std::abs(top - t) < kGridTolerance) {
        ++run;
      } else {
        run = 0;
        start = c + 1;
      }
    }
    if (run == span) best = {start, t};
  }
  return best;
}

void packGridMore(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, double width,
                  const std::vector<GridCell>& cells, const std::function<double(int, double)>& heightOf,
                  std::vector<double>& tops, GridPacking& out) {
  const int columns = std::max(1, crossAxisCount);
  const double stride = (width + crossAxisSpacing) / columns;
  if (tops.size() != size_t(columns)) tops.assign(size_t(columns), 0.0);
  out.rects.reserve(out.rects.size() + cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const GridCell& cell = cells[i];
    const int span = std::clamp(cell.crossAxisCellCount, 1, columns);
    const double w = span * stride - crossAxisSpacing;
    const double h = cell.mainAxisCellCount ? *cell.mainAxisCellCount * stride - mainAxisSpacing
                                            : (heightOf ? heightOf(int(i), w) : 0.0);
    const GridOrigin origin = gridOrigin(tops, span);
    out.rects.emplace_back(origin.column * stride, origin.top, w, h);
    for (int c = origin.column; c < origin.column + span; ++c)
      tops[size_t(c)] = origin.top + h + mainAxisSpacing;
  }
  out.neededHeight = *std::max_element(tops.begin(), tops.end()) - mainAxisSpacing;
}

GridPacking packGrid(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, double width,
                     const std::vector<GridCell>& cells, const std::function<double(int, double)>& heightOf) {
  std::vector<double> tops;
  GridPacking out;
  packGridMore(crossAxisCount, mainAxisSpacing, crossAxisSpacing, width, cells, heightOf, tops, out);
  return out;
}

Grid::Grid(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, QWidget* parent)
    : QLayout(parent),
      m_crossAxisCount(std::max(1, crossAxisCount)),
      m_mainAxisSpacing(mainAxisSpacing),
      m_crossAxisSpacing(crossAxisSpacing) {
  setContentsMargins(0, 0, 0, 0);
  static const bool installed = [] {
    QAccessible::installFactory(&gridHostFactory);
    return true;
  }();
  (void)installed;
}

Grid::~Grid() {
  // All at once: taking the items one by one from the front moves the rest each time.
  std::vector<Entry> items = std::move(m_items);
  m_items.clear();
  for (const Entry& e : items) delete e.item;
}

void Grid::addWidget(QWidget* widget, int crossAxisCellCount, std::optional<int> mainAxisCellCount) {
  insertWidget(count(), widget, {crossAxisCellCount, mainAxisCellCount});
}

void Grid::insertWidget(int index, QWidget* widget, GridCell cell) {
  index = std::clamp(index, 0, count());
  Band* band = adopt(widget, size_t(index));
  // The V2 item keeps the child's sizes until the child says they changed, so laying out
  // thousands of children does not ask each one's layout again.
  m_items.insert(m_items.begin() + index, Entry{new QWidgetItemV2(widget), cell, {}, {}, band});
  if (band) showAdopted(widget);
  changed();
}

Grid::Band* Grid::bandFor(size_t index) {
  // A run of children shares a band: the one before (or, in front, the one after) unless the
  // band is full at the end; else a band that lost all its children, else a new one.
  if (index > 0 && index <= m_items.size()) {
    Band* before = m_items[index - 1].band;
    if (before && (index < m_items.size() || before->members < m_bandSize)) return before;
  } else if (index == 0 && !m_items.empty() && m_items.front().band) {
    return m_items.front().band;
  }
  for (const QPointer<Band>& band : m_bands)
    if (band && band->members == 0) {
      band->any = false;
      band->shape = QRegion();
      return band;
    }
  auto* band = new Band(this, parentWidget());
  m_bands.emplace_back(band);
  band->show();
  return band;
}

Grid::Band* Grid::adopt(QWidget* widget, size_t index) {
  if (m_bandSize <= 0 || !parentWidget()) {
    addChildWidget(widget);
    return nullptr;
  }
  Band* band = bandFor(index);
  ++band->members;
  // Moved before the grid holds it: the widget it leaves would have the grid drop it.
  if (widget->parentWidget() != band) {
    m_adopting = true;
    widget->setParent(band);
    m_adopting = false;
  }
  return band;
}

void Grid::showAdopted(QWidget* widget) {
  // As a layout shows the children it is given, unless hidden on purpose.
  if (!(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))) widget->show();
}

void Grid::bandLost(QObject* child) {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].item->widget() == child) {
      delete takeAt(int(i));
      return;
    }
}

void Grid::appendWidgets(const std::vector<GridItem>& items) {
  // Showing a child lays its parent out at once: with the grid off meanwhile, the batch costs
  // one layout, on the next turn of the event loop. The new children's showing tells the grid
  // that it changed, which here keeps what is packed. So does the mark Qt's activation of a
  // layout puts on every layout in it first: as that comes before any filter of the widget
  // hears of the request, the grid hears of events from the application until the new children
  // are placed.
  if (!m_filtering) {
    QCoreApplication::instance()->installEventFilter(this);
    m_filtering = true;
  }
  const bool enabled = isEnabled();
  setEnabled(false);
  m_appending = true;
  for (const GridItem& item : items) {
    Band* band = adopt(item.child, m_items.size());
    m_items.push_back(Entry{new QWidgetItemV2(item.child), item.cell(), {}, {}, band});
  }
  // Shown now rather than on a later turn, so a batch's cost lands in the turn that made it.
  for (const GridItem& item : items) item.child->show();
  m_appending = false;
  setEnabled(enabled);
  m_cachedWidth = -1;
  m_cachedSizeHint = QSize();
  QLayout::invalidate();
}

bool Grid::eventFilter(QObject* watched, QEvent* event) {
  // Only the activation that this request starts comes before the next event.
  m_activating = (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) &&
                 watched == parentWidget();
  return QLayout::eventFilter(watched, event);
}

void Grid::addItem(QLayoutItem* item) {
  m_items.push_back({item, {}, {}, {}});
  changed();
}

void Grid::setCell(QWidget* widget, GridCell cell) {
  for (Entry& e : m_items) {
    if (e.item->widget() != widget || e.cell == cell) continue;
    e.cell = cell;
    changed();
  }
}

GridCell Grid::cell(int index) const {
  return index >= 0 && index < count() ? m_items[size_t(index)].cell : GridCell{};
}

QLayoutItem* Grid::itemAt(int index) const {
  return index >= 0 && index < count() ? m_items[size_t(index)].item : nullptr;
}

QLayoutItem* Grid::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = m_items[size_t(index)].item;
  if (Band* band = m_items[size_t(index)].band) --band->members;
  m_items.erase(m_items.begin() + index);
  changed();
  return item;
}

void Grid::setCrossAxisCount(int count) {
  count = std::max(1, count);
  if (count == m_crossAxisCount) return;
  m_crossAxisCount = count;
  changed();
}

void Grid::setMainAxisSpacing(double spacing) {
  if (spacing == m_mainAxisSpacing) return;  // NaN never compares equal: always re-laid out
  m_mainAxisSpacing = spacing;
  changed();
}

void Grid::setCrossAxisSpacing(double spacing) {
  if (spacing == m_crossAxisSpacing) return;
  m_crossAxisSpacing = spacing;
  changed();
}

GridPacking Grid::pack(double width) const {
  Packed p;
  packMore(p, width);
  return p.packing;
}

void Grid::packMore(Packed& p, double width) const {
  // Hidden children take no place (unless they keep their size when hidden).
  std::vector<GridCell> cells;
  std::vector<size_t> shown;
  for (size_t i = p.items; i < m_items.size(); ++i) {
    if (m_items[i].item->isEmpty()) continue;
    cells.push_back(m_items[i].cell);
    shown.push_back(i);
  }
  GridPacking more;
  packGridMore(
      m_crossAxisCount, m_mainAxisSpacing, m_crossAxisSpacing, width, cells,
      [&](int i, double w) { return childHeight(shown[size_t(i)], w); }, p.tops, more);
  p.packing.neededHeight = more.neededHeight;
  p.packing.rects.resize(m_items.size());
  for (size_t k = 0; k < shown.size(); ++k) p.packing.rects[shown[k]] = more.rects[k];
  p.items = m_items.size();
}

double Grid::childHeight(size_t index, double width) const {
  QLayoutItem* item = m_items[index].item;
  const int iw = int(std::floor(width));
  const int h = item->hasHeightForWidth() ? item->heightForWidth(iw) : item->sizeHint().height();
  return double(std::clamp(h, item->minimumSize().height(),
                           std::max(item->minimumSize().height(), item->maximumSize().height())));
}

const GridPacking& Grid::packed(int width) const {
  // Parents ask the height at the hint's width and at the real one, then lay out at the real one:
  // each is packed once per change, and children appended since are packed after the others.
  for (Packed& p : m_packed)
    if (p.width == width) {
      if (p.items < m_items.size()) packMore(p, width);
      return p.packing;
    }
  std::swap(m_packed[0], m_packed[1]);
  m_packed[0] = {};
  m_packed[0].width = width;
  packMore(m_packed[0], width);
  return m_packed[0].packing;
}

int Grid::heightForWidth(int width) const {
  if (width != m_cachedWidth) {
    const QMargins m = contentsMargins();
    const int inner = std::max(0, width - m.left() - m.right());
    m_cachedHeight = std::max(0, int(std::ceil(packed(inner).neededHeight))) + m.top() + m.bottom();
    m_cachedWidth = width;
  }
  return m_cachedHeight;
}

QSize Grid::minimumSize() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), m.top() + m.bottom()};
}

QSize Grid::sizeHint() const {
  if (m_cachedSizeHint.isValid()) return m_cachedSizeHint;
  for (; m_widestItems < m_items.size(); ++m_widestItems) {
    const Entry& e = m_items[m_widestItems];
    if (e.item->isEmpty()) continue;
    const int span = std::clamp(e.cell.crossAxisCellCount, 1, m_crossAxisCount);
    m_widest = std::max(m_widest, int(std::ceil((e.item->sizeHint().width() + m_crossAxisSpacing) / span)));
  }
  const QMargins m = contentsMargins();
  const int width = int(std::ceil(m_widest * m_crossAxisCount - m_crossAxisSpacing)) + m.left() + m.right();
  m_cachedSizeHint = QSize(std::max(0, width), heightForWidth(std::max(0, width)));
  return m_cachedSizeHint;
}

QRect cellPlace(const QRectF& r) {
  const QPoint tl(int(std::lround(r.left())), int(std::lround(r.top())));
  const QPoint br(int(std::lround(r.right())), int(std::lround(r.bottom())));
  return QRect(tl, QSize(br.x() - tl.x(), br.y() - tl.y()));
}

void Grid::setGeometry(const QRect& rect) {
  m_activating = false;
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  // A copy: placing a child may change the grid and drop the cached packings meanwhile.
  const GridPacking packing = packed(std::max(0, area.width()));
  // Places depend on the area's left, top and width only: after appends at the same ones, the
  // children placed before stay where they are.
  const bool sameArea = area.topLeft() == m_placedArea.topLeft() && area.width() == m_placedArea.width();
  const size_t from = sameArea ? std::min(m_placedItems, m_items.size()) : 0;
  m_placedArea = area;
  m_placedItems = m_items.size();
  if (m_filtering) {
    QCoreApplication::instance()->removeEventFilter(this);
    m_filtering = false;
  }
  // A child placed for the first time lays itself out and tells the grid that its size may have
  // changed, though it was just measured at this width: kept from dropping every packing, those
  // notices are checked below against the heights of the children placed.
  m_placing = true;
  m_placingNoticed = false;
  const std::uint64_t generation = m_generation;
  std::vector<size_t> moved;
  // Children of a band that moved keep their place on screen only when placed again.
  const bool bandsShifted = m_bandSize > 0 && placeBands(packing, area, from);
  for (size_t i = bandsShifted ? 0 : from; i < m_items.size(); ++i) {
    Entry& e = m_items[i];
    const bool shifted = e.band && e.band->shifted;
    if (e.item->isEmpty() || (i < from && !shifted)) continue;
    const QRect place = cellPlace(packing.rects[i].translated(area.topLeft()));
    // A child already where it goes is left alone: moving thousands of children to where they
    // are costs more than packing them.
    QWidget* w = e.item->widget();
    if (w && place == e.placed && w->geometry() == e.result && !shifted) continue;
    e.item->setGeometry(e.band ? place.translated(-e.band->pos()) : place);
    e.placed = place;
    e.result = w ? w->geometry() : QRect();
    moved.push_back(i);
  }
  if (bandsShifted)
    for (const QPointer<Band>& band : m_bands)
      if (band) band->shifted = false;
  m_placing = false;
  if (!m_placingNoticed) return;
  if (m_generation != generation) {
    invalidate();
    return;
  }
  for (size_t i : moved) {
    if (i >= m_items.size() || m_items[i].item->isEmpty() ||
        childHeight(i, packing.rects[i].width()) != packing.rects[i].height()) {
      invalidate();
      return;
    }
  }
}

bool Grid::placeBands(const GridPacking& packing, const QRect& area, size_t from) {
  // Each band spans the grid's width over its children's rows and is shaped to their places;
  // a band that gains children (appended) grows, one that is placed anew is measured again.
  if (from == 0)
    for (const QPointer<Band>& band : m_bands)
      if (band) {
        band->any = false;
        band->shape = QRegion();
        band->touched = true;
      }
  for (size_t i = from; i < m_items.size(); ++i) {
    Band* band = m_items[i].band;
    if (!band || m_items[i].item->isEmpty()) continue;
    const QRect place = cellPlace(packing.rects[i].translated(area.topLeft()));
    band->top = band->any ? std::min(band->top, place.top()) : place.top();
    band->bottom = band->any ? std::max(band->bottom, place.bottom() + 1) : place.bottom() + 1;
    band->any = true;
    band->shape += place;
    band->touched = true;
  }
  bool anyShifted = false;
  for (const QPointer<Band>& band : m_bands) {
    if (!band || !std::exchange(band->touched, false)) continue;
    const QRect geometry = band->any ? QRect(area.left(), band->top, area.width(), band->bottom - band->top)
                                     : QRect(area.topLeft(), QSize(0, 0));
    band->shifted = band->pos() != geometry.topLeft();
    anyShifted = anyShifted || band->shifted;
    if (band->geometry() != geometry) band->setGeometry(geometry);
    const QRegion mask = band->shape.translated(-geometry.topLeft());
    if (band->any && band->mask() != mask) band->setMask(mask);
  }
  return anyShifted;
}

void Grid::changed() {
  ++m_generation;
  invalidate();
}

void Grid::invalidate() {
  if (m_placing) {
    m_placingNoticed = true;
    return;
  }
  m_cachedWidth = -1;
  m_cachedSizeHint = QSize();
  const bool activation = std::exchange(m_activating, false);
  if (!m_appending && !activation) {
    for (Packed& p : m_packed) p = {};
    m_widest = 0;
    m_widestItems = 0;
    m_placedItems = 0;
  }
  QLayout::invalidate();
}

}  // namespace velmora::ui
