#pragma once

// Masonry grid: a fixed number of equal columns; each child spans one or more adjacent columns
// and drops to the lowest free place where its span fits, in child order, so children of
// different heights fill the gaps their neighbours leave instead of lining up in rows.

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmora::ui {

// Two tops closer than this count as level; slightly above 2 so that rounding of heights that
// differ by exactly 2 px never flips a placement.
inline constexpr double kGridTolerance = 2.0000000001;

// A child's spans. No main-axis count: the child chooses its height for the column width.
struct GridCell {
  int crossAxisCellCount = 1;
  std::optional<int> mainAxisCellCount;
  bool operator==(const GridCell&) const = default;
  // "crossAxisCellCount=2; mainAxisCellCount=null;"
  QString toString() const;
};

// A child with its spans, as handed to the grids.
struct GridItem {
  QWidget* child = nullptr;
  int crossAxisCellCount = 1;
  std::optional<int> mainAxisCellCount;

  GridCell cell() const { return {crossAxisCellCount, mainAxisCellCount}; }
  // The same spans around another child built from this one (a decoration around a tile).
  GridItem wrap(const std::function<QWidget*(QWidget*)>& builder) const;
};

// Where the place search puts a child: its first column and its top.
struct GridOrigin {
  int column = 0;
  double top = 0;
  bool operator==(const GridOrigin&) const = default;
};

// The lowest place (leftmost among tops within the tolerance) where `span` adjacent columns fit.
GridOrigin gridOrigin(const std::vector<double>& tops, int span);

struct GridPacking {
  std::vector<QRectF> rects;  // one per cell, in child order
  double neededHeight = 0;    // tallest column minus the main-axis spacing (may be negative)
};

// Packs cells into `width`. heightOf(index, width) gives the height of a child without a
// main-axis count; children with one are mainAxisCellCount × stride − mainAxisSpacing tall.
GridPacking packGrid(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, double width,
                     const std::vector<GridCell>& cells,
                     const std::function<double(int, double)>& heightOf = {});
// Packs more cells after those already packed: `tops` holds each column's next top (empty at
// the start) and is carried on; the cells' rectangles are appended to `out.rects` and
// out.neededHeight is that of everything packed so far.
void packGridMore(int crossAxisCount, double mainAxisSpacing, double crossAxisSpacing, double width,
                  const std::vector<GridCell>& cells, const std::function<double(int, double)>& heightOf,
                  std::vector<double>& tops, GridPacking& out);

// A packed cell in whole pixels: its edges are rounded, not its size, so neighbours stay flush.
QRect cellPlace(const QRectF& cell);

// The grid as a QLayout with height-for-width, so scroll areas and parents size it right.
class Grid : public QLayout {
 public:
  explicit Grid(int crossAxisCount = 1, double mainAxisSpacing = 0, double crossAxisSpacing = 0,
                QWidget* parent = nullptr);
  ~Grid() override;

  void addWidget(QWidget* widget, int crossAxisCellCount, std::optional<int> mainAxisCellCount = {});
  void addGridItem(const GridItem& item) {
    addWidget(item.child, item.crossAxisCellCount, item.mainAxisCellCount);
  }
  void insertWidget(int index, QWidget* widget, GridCell cell);
  // Adds children at the end and shows them. The children already there keep their packing and
  // places: the next layout packs and places only the new ones, so a long list that grows in
  // batches costs each batch, not the whole list again.
  void appendWidgets(const std::vector<GridItem>& items);
  // Changes a child's spans; the grid is laid out again only when they differ.
  void setCell(QWidget* widget, GridCell cell);
  GridCell cell(int index) const;

  int crossAxisCount() const { return m_crossAxisCount; }
  double mainAxisSpacing() const { return m_mainAxisSpacing; }
  double crossAxisSpacing() const { return m_crossAxisSpacing; }
  // Each marks the layout dirty only for a different value (not-a-number always differs).
  void setCrossAxisCount(int count);
  void setMainAxisSpacing(double spacing);
  void setCrossAxisSpacing(double spacing);

  // Children go into bands of `size` consecutive children (0, the default: straight into the
  // grid's widget). Qt goes over every child of a widget to paint any part of it and to find
  // the one under the pointer: among thousands of children, a frame of one child's animation
  // then costs as much as the count. In bands it looks at the bands and at one band's children.
  // Each band is as wide as the grid and shaped to its children, so that no band hides another's
  // children from the pointer. Set before children are added.
  void setBandSize(int size) { m_bandSize = std::max(0, size); }
  int bandSize() const { return m_bandSize; }
  // Whether `widget` is one of the bands of some grid.
  static bool isBand(const QWidget* widget);

  // The packing for a content width (no margins), children in layout order.
  GridPacking pack(double width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Band;
  struct Entry {
    QLayoutItem* item;
    GridCell cell;
    QRect placed;  // the rectangle last handed to the item, in the grid's widget
    QRect result;  // the child's geometry it gave
    Band* band = nullptr;
  };
  struct Packed {
    int width = -1;  // content width
    GridPacking packing;
    std::vector<double> tops;  // each column's next top after the children packed
    size_t items = 0;          // children packed (the first ones)
  };
  // The grid's own children, spans or spacing changed.
  void changed();
  // Makes `widget` a child of the grid's widget, or of the band it joins as the child at `index`
  // (returned, with the child counted in).
  Band* adopt(QWidget* widget, size_t index);
  Band* bandFor(size_t index);
  static void showAdopted(QWidget* widget);
  // A child of a band was deleted or went elsewhere.
  void bandLost(QObject* child);
  // Fits the bands to their children placed from `from` on (with the grid in bands); true when
  // some band moved, whose children then need placing again (`shifted`).
  bool placeBands(const GridPacking& packing, const QRect& area, size_t from);
  // A shown child's height at a column width, within its minimum and maximum.
  double childHeight(size_t index, double width) const;
  const GridPacking& packed(int width) const;
  void packMore(Packed& p, double width) const;

  std::vector<Entry> m_items;
  int m_crossAxisCount;
  double m_mainAxisSpacing;
  double m_crossAxisSpacing;
  mutable int m_cachedWidth = -1;
  mutable int m_cachedHeight = 0;
  mutable QSize m_cachedSizeHint;
  mutable int m_widest = 0;  // the widest column share of the first m_widestItems children
  mutable size_t m_widestItems = 0;
  mutable std::array<Packed, 2> m_packed;  // the last widths asked for, newest first
  // The area and children count of the last placement: one that only appended starts there.
  QRect m_placedArea;
  size_t m_placedItems = 0;
  bool m_appending = false;
  bool m_activating = false;       // a layout request of the grid's widget is being delivered
  bool m_filtering = false;        // the grid hears of the application's events first
  bool m_placing = false;          // children are being placed
  bool m_placingNoticed = false;   // a child told of a change meanwhile
  std::uint64_t m_generation = 0;  // counts the grid's own changes
  int m_bandSize = 0;
  std::vector<QPointer<Band>> m_bands;
  bool m_adopting = false;  // a child is being moved into a band
};

}  // namespace velmora::ui
