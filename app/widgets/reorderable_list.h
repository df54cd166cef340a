#pragma once

// A vertical list of rows of one height that the user reorders by dragging: a long press (or a
// press moved past the drag distance) lifts a row, which then follows the pointer drawn above
// the others (slightly enlarged); the others make room; releasing drops it. Only the rows in
// view exist as widgets, so long lists cost what short ones do.
//
// Reorder indices follow the usual convention: onReorder(oldIndex, newIndex) with newIndex the
// slot in the list before the move, so moving down gives newIndex one past the final place
// (reorderTarget() turns it into the final index).

#include <QAbstractScrollArea>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <map>
#include <optional>

namespace velmora::ui {

struct RowContext {
  int index = 0;
  int count = 0;
  bool isDecorator = false;  // the lifted copy that follows the pointer
};
using RowBuilder = std::function<QWidget*(const RowContext&)>;

// Final index of an entry moved from oldIndex to slot newIndex: one less when moving down.
int reorderTarget(int oldIndex, int newIndex);

class ReorderableList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit ReorderableList(QWidget* parent = nullptr);

  static constexpr int kLongPressMs = 500;
  static constexpr int kLiftMs = 250;

  void setRowBuilder(RowBuilder builder);
  // New data: the rows in view are built again.
  void setCount(int count);
  int count() const { return m_count; }
  void refresh();
  void setPadding(QMargins padding);
  void setSpacing(int spacing);
  void setOnReorder(std::function<void(int oldIndex, int newIndex)> onReorder);

  // Height of one row (measured on the first row at the current width).
  int rowHeight() const;
  // Top of row index in content coordinates (without dragging).
  int rowTop(int index) const;
  // The widget of a row in view, or nullptr.
  QWidget* rowWidget(int index) const;
  QList<int> realisedRows() const;

  // Dragging, as the pointer does it (viewport coordinates); also for tests.
  void beginDrag(int index, QPoint at);
  void moveDrag(QPoint at);
  void endDrag();
  void cancelDrag();
  bool isDragging() const { return m_drag.has_value(); }
  // While dragging: the slot (0..count−1) the row would take in the list without it.
  int dropSlot() const;
  double decoratorScale() const;
  QVariantAnimation* liftAnimation() { return &m_lift; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  class Overlay;
  void relayout();
  void updateScrollRange();
  int rowAt(QPoint viewportPos) const;
  void watch(QWidget* widget);
  void pressed(int index, QPoint at, QWidget* source);
  void released();

  RowBuilder m_builder;
  int m_count = 0;
  QMargins m_padding{16, 16, 16, 80};
  int m_spacing = 0;
  mutable int m_rowHeight = -1;
  mutable int m_measuredWidth = -1;
  std::function<void(int, int)> m_onReorder;
  std::map<int, QWidget*> m_rows;

  struct Press {
    int index = -1;
    QPoint at;
    QPointer<QWidget> source;
    std::uint64_t timer = 0;
  };
  std::optional<Press> m_press;
  struct Drag {
    int from = -1;
    QPoint pointer;
    int grabOffset = 0;
    QPixmap picture;
  };
  std::optional<Drag> m_drag;
  Overlay* m_overlay;
  QVariantAnimation m_lift;
};

}  // namespace velmora::ui
