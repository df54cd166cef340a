#pragma once

// The dashboard's grid in edit mode. It packs its tiles like Grid; in addition every tile shakes
// a little and carries a delete button, a tile can be dragged over the others (they make room
// and slide to their new places) and flies to its slot on a spring when dropped, and a deleted
// tile shrinks and fades while the others close the gap. Every change of the item list is
// reported through updated(); the owner reads children().
//
// Tiles are addressed by a stable id inside the grid, never by an index taken earlier, so a
// delete pressed while another delete runs removes exactly the tile whose button was pressed.
// A drag cannot start while a delete runs, and deletes wait while a dropped tile settles.

#include "widgets/grid.h"

#include <cstdint>

#include <QFuture>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractScrollArea;

namespace velmora::ui {

// The skyline of a continuous re-pack: the right end x and the top y of each horizontal
// segment, sorted by x; the first segment starts at x = 0.
using Skyline = std::vector<QPointF>;

// The top-left corner for an item of `size` on the skyline: the lowest place (leftmost among
// tops within the grid tolerance) with a run at least as wide; (0, +inf) when none fits.
QPointF skylineNextOffset(const Skyline& skyline, QSizeF size, double gridWidth);
// Raises the skyline under an item placed at p whose cell ends at right, to top.
void skylineAdd(Skyline& skyline, QPointF p, double right, double top);
// The places of items of the given sizes, packed in order on one skyline.
std::vector<QPointF> skylinePack(const std::vector<QSizeF>& sizes, QSizeF gridSize, double mainAxisSpacing,
                                 double crossAxisSpacing);

class SuperGrid : public QWidget {
  Q_OBJECT
 public:
  // The delete buttons stick out of their tiles by this much; the grid keeps that room free at
  // its top and right edge so they stay inside the widget. An owner that wants the tiles where
  // a Grid of the same width would put them lets the grid reach this far into its margin.
  static constexpr int kOverhang = 8;

  // Tiles become hidden children of the grid, which draws their pictures (taken again once a
  // second); a deleted tile is deleted with its item. onUpdate runs
  // with every updated(), the first time for the initial list before the constructor returns.
  SuperGrid(std::vector<GridItem> children, int crossAxisCount, double mainAxisSpacing,
            double crossAxisSpacing, QWidget* parent = nullptr, std::function<void()> onUpdate = {});
  ~SuperGrid() override;

  // The item list as last reported (a drop changes it at once, before the tile has landed).
  const std::vector<GridItem>& children() const { return m_children; }
  int length() const { return int(m_children.size()); }
  int crossCount() const { return m_crossAxisCount; }
  // The item list as it will be once the running animations end: a landing drop's order, a
  // tile added meanwhile, without the tiles whose delete is under way. What an owner that
  // goes away now must keep.
  std::vector<GridItem> pendingChildren() const;
  // Appends an item and reports the new list.
  void handleAdd(const GridItem& item);
  // Completes with true when the last drop's tile has landed (at once when none has).
  QFuture<bool> isTransformCompleter() const;

  // Inspection for tests and the owner.
  bool isDragging() const { return m_dragId != 0; }
  bool isSettling() const { return m_settling; }
  // The items in display order during a drag (by their tiles), else the list.
  std::vector<QWidget*> displayOrder() const;
  // Where a tile is drawn now (its cell moved by its running displacement), in widget coordinates.
  QRectF displayedRect(QWidget* tile) const;
  // The tile's delete button (nullptr when it has none shown).
  QWidget* deleteButton(QWidget* tile) const;
  double shakeAngle() const;
  QVariantAnimation* transformController() { return &m_transform; }
  QVariantAnimation* settleController() { return &m_settle; }
  QVariantAnimation* shakeController() { return &m_shake; }
  QVariantAnimation* deleteController(QWidget* tile) const;
  // The flying copy's top-left corner while settling, in widget coordinates.
  std::optional<QPointF> flyingCopyPosition() const;
  // Takes new pictures of the tiles (done once a second while shown).
  void refreshSnapshots();
  // Moves a tile `step` places in the order (the arrow keys on a focused tile do so) and
  // reports the new list; false when it is at that end already.
  bool moveBy(QWidget* tile, int step);
  // The focusable stand-in of a tile in edit mode: named by the tile, moved by the arrow keys.
  QWidget* tileHandle(QWidget* tile) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  // The item list changed: after set-up, an add, a finished delete and every landed drop.
  void updated();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Item;
  // `order` without ids that are gone, then every item it lacks, in list order.
  std::vector<quint64> withAllItems(std::vector<quint64> order) const;
  class DragLayer;

  Item* find(quint64 id) const;
  Item* find(const QWidget* tile) const;
  Item* itemAt(QPointF pos, quint64 except) const;
  QRectF gridArea() const;
  GridPacking packed(double width) const;
  void commit(std::vector<quint64> order);
  void reset();
  void measure();
  void startDrag(quint64 id, QPointF pos);
  void dragUpdate(QPointF pos);
  void handleWill(quint64 id);
  void transform(std::vector<quint64> order);
  void onTransformFinished();
  void handleDragEnd(QPointF pos);
  void onSettled();
  void pressDelete(quint64 id);
  void handleDelete(quint64 id);
  void placeButtons();
  void autoScroll();
  void scheduleSnapshots();
  void stopAutoScroll();
  QPointF displacement(const Item& item) const;
  void paintTile(QPainter& painter, const Item& item, QRectF rect) const;
  void paintCard(QPainter& painter, QRectF rect, double elevation) const;

  std::vector<std::unique_ptr<Item>> m_items;  // committed order (what the layout shows)
  std::vector<GridItem> m_children;            // as last reported
  int m_crossAxisCount;
  double m_mainAxisSpacing;
  double m_crossAxisSpacing;
  quint64 m_nextId = 1;
  std::function<void()> m_onUpdate;

  // Measured at drag or delete start: cell of each item (grid coordinates), grid size.
  std::vector<QRectF> m_cells;
  QSizeF m_gridSize;
  // While a re-pack or a drop settles, the packing being shown can need more height than the
  // committed one (the continuous skyline leaves no holes to fill): the grid grows to it until
  // the new order is committed, so no tile is cut off at the bottom.
  double m_transientHeight = 0;
  std::vector<quint64> m_order;  // display order during a drag
  quint64 m_dragId = 0;
  int m_targetIndex = -1;
  QPointF m_dragSlot;
  QRectF m_dragRect;  // global, for auto-scrolling
  QPointF m_grabOffset;
  std::optional<QPointF> m_pressPos;
  quint64 m_pressId = 0;
  quint64 m_hoverId = 0;
  QPointer<QWidget> m_dragLayer;  // a child of the window, which may outlive or go before us
  void dropDragLayer();

  QVariantAnimation m_transform;
  QVariantAnimation m_shake;
  QVariantAnimation m_settle;
  int m_settleMs = 0;
  bool m_settling = false;
  QPointF m_flyFrom, m_flyTo;
  std::vector<quint64> m_dropOrder;
  std::optional<QFuture<bool>> m_settleFuture;
  std::unique_ptr<QPromise<bool>> m_settlePromise;

  std::vector<quint64> m_removing;  // deleted items whose gap is closing
  QPointer<QAbstractScrollArea> m_scrollArea;
  std::uint64_t m_scrollTimer = 0;
  std::uint64_t m_snapshotTimer = 0;
  bool m_picturing = false;
  bool m_resizedWhilePicturing = false;
};

}  // namespace velmora::ui
