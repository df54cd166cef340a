#pragma once

// The list of the connections, requests and logs pages: rows painted by a RowDelegate, which
// names the pressable parts of a row (chips, a trailing button). A press on a part runs that
// part; a press elsewhere, Enter or Space activate the row. The hovered part is highlighted.

#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

namespace velmora::views {

class RowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The pressable part of the row drawn in `rect` at `pos`, or -1 for the row itself.
  virtual int partAt(const QModelIndex& index, const QRect& rect, QPoint pos) const = 0;
  // Runs a part of the row.
  virtual void pressPart(const QModelIndex& index, int part) = 0;

  // A pressable part as assistive tools meet it: a button of that name inside the row.
  struct NamedPart {
    int part = -1;
    QString name;
    QRect rect;  // in the list's viewport
  };
  // The named parts of the row drawn in `rect`, in reading order (none by default).
  virtual QList<NamedPart> namedParts(const QModelIndex& index, const QRect& rect) const {
    Q_UNUSED(index);
    Q_UNUSED(rect);
    return {};
  }

  // The part under the mouse or pressed (for painting): -1 the row itself, -2 another row.
  void setHover(const QModelIndex& index, int part) {
    m_hoverRow = index.isValid() ? index.row() : -1;
    m_hoverPart = part;
  }
  int hoveredPart(const QModelIndex& index) const { return index.row() == m_hoverRow ? m_hoverPart : -2; }
  void setPressed(const QModelIndex& index, int part) {
    m_pressRow = index.isValid() ? index.row() : -1;
    m_pressPart = part;
  }
  int pressedPart(const QModelIndex& index) const { return index.row() == m_pressRow ? m_pressPart : -2; }

  // A part of a row that scrolls sideways on its own (a strip of chips): whether pos lies on it,
  // and a move of its content by dx pixels (positive: towards its end). None by default.
  virtual bool scrollsSideways(const QModelIndex& index, const QRect& rect, QPoint pos) const {
    Q_UNUSED(index);
    Q_UNUSED(rect);
    Q_UNUSED(pos);
    return false;
  }
  virtual void scrollSideways(const QModelIndex& index, const QRect& rect, int dx) {
    Q_UNUSED(index);
    Q_UNUSED(rect);
    Q_UNUSED(dx);
  }

  // Called around the list's painting of its rows: what every row of the pass shares is made
  // once, in `view`'s colours.
  virtual void beginPaint(const QWidget* view) { Q_UNUSED(view); }
  virtual void endPaint() {}

 private:
  int m_hoverRow = -1;
  int m_hoverPart = -1;
  int m_pressRow = -1;
  int m_pressPart = -1;
  bool m_keyboard = false;
};

// The rows as accessible list items holding their delegate's named parts (installed once, by
// the first list).
void installRowListAccessibility();

class RowListView : public QListView {
  Q_OBJECT
 public:
  explicit RowListView(QWidget* parent = nullptr);

  void setRowDelegate(RowDelegate* delegate);
  // The colour of what lies under the list. Given, the list fills its area with it itself and
  // nothing under it is painted when its rows are drawn again (every second on the connections
  // page); it must be the opaque colour that would show through.
  void setBackdrop(std::function<QColor()> color);
  RowDelegate* rowDelegate() const { return m_delegate; }

  // Presses a row part as a mouse click would (also for tests and assistive tools).
  void pressPart(const QModelIndex& index, int part);
  // The part at a point of the viewport (-1: the row or nothing).
  int partAt(QPoint viewportPos) const;
  // The current row shows the focus ring only while the keyboard drives the list.
  bool showsFocusRing() const { return m_keyboard && hasFocus(); }
  // Whether the delegate should draw the focus ring for this row.
  static bool focusRingFor(const QStyleOptionViewItem& option);

 signals:
  void rowActivated(const QModelIndex& index);
  // Delete or Backspace on the current row.
  void rowDeleteRequested(const QModelIndex& index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateHover(QPoint pos);
  void paintDividers(const QRect& area);

  RowDelegate* m_delegate = nullptr;
  std::function<QColor()> m_backdrop;
  QPersistentModelIndex m_pressIndex;
  int m_pressPart = -1;
  // A press on a row's sideways strip: where it was, and whether it has become a drag of it.
  QPersistentModelIndex m_stripIndex;
  QPoint m_stripLast;
  bool m_stripDragging = false;
  bool m_keyboard = false;
};

}  // namespace velmora::views
