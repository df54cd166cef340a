/*
 * A list view whose rows are painted by a RowDelegate and split into pressable parts. Mouse
 * positions become part numbers through the delegate's partAt. A press and release on the same
 * part runs it through pressPart, while a release on the row body activates the row. Hover and
 * pressed parts are pushed into the delegate for painting. A row's sideways strip can be dragged
 * or wheel-scrolled without moving the list. m_keyboard records whether the keyboard last drove
 * the list, which decides the focus ring. Painting fills an optional backdrop, brackets the base
 * painting with beginPaint and endPaint, then draws one-pixel dividers.
 */
#include "views/connection/row_list_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cstdlib>
#include <utility>

#include "base/guarded.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/scroll.h"

namespace velmora::views {

// Per-pixel scrolling, no horizontal bar and a transparent viewport let rows sit on whatever lies
// beneath unless a backdrop is set; single selection without edit triggers keeps a press to
// picking a row.
RowListView::RowListView(QWidget* parent) : QListView(parent) {
  installRowListAccessibility();
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setResizeMode(QListView::Adjust);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  ui::CommonScrollBar::attach(this);
}

// The delegate is kept twice: as the item delegate that paints rows and as m_delegate for
// hit-testing parts, hover and strips, which are skipped while it is null.
void RowListView::setRowDelegate(RowDelegate* delegate) {
  m_delegate = delegate;
  setItemDelegate(delegate);
}

void RowListView::setBackdrop(std::function<QColor()> color) {
  m_backdrop = std::move(color);
  // With a backdrop the viewport is marked opaque, so Qt does not clear beneath it and paintEvent
  // fills the exposed rect itself; an empty function drops the attribute again.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop));
  viewport()->update();
}

int RowListView::partAt(QPoint pos) const {
  const QModelIndex index = indexAt(pos);
  // -1 both over empty space and over a row body, so callers cannot tell these apart by the part
  // alone.
  if (!index.isValid() || !m_delegate) return -1;
  return m_delegate->partAt(index, visualRect(index), pos);
}

void RowListView::pressPart(const QModelIndex& index, int part) {
  if (!index.isValid()) return;
  // A negative part is the row body, so it activates the row instead of reaching the delegate.
  if (part < 0) {
    emit rowActivated(index);
    return;
  }
  if (m_delegate) {
    // A persistent index goes into the guarded call so the row reference follows model changes.
    QPersistentModelIndex keep(index);
    runGuarded(QStringLiteral("row part"), [this, keep, part] { m_delegate->pressPart(keep, part); });
  }
}

void RowListView::updateHover(QPoint pos) {
  if (!m_delegate) return;
  const QModelIndex index = indexAt(pos);
  // Over empty space the delegate gets an invalid index and -1, which clears its hover row.
  m_delegate->setHover(index, index.isValid() ? partAt(pos) : -1);
  const bool onPart = index.isValid() && partAt(pos) >= 0;
  viewport()->setCursor(onPart ? Qt::PointingHandCursor : Qt::ArrowCursor);
  viewport()->update();
}

void RowListView::paintEvent(QPaintEvent* event) {
  if (m_backdrop) {
    QPainter p(viewport());
    p.fillRect(event->rect(), m_backdrop());
  }
  // The delegate's per-pass state exists only around the base class's row painting.
  if (m_delegate) m_delegate->beginPaint(this);
  QListView::paintEvent(event);
  if (m_delegate) m_delegate->endPaint();
  // Dividers come after the rows so row backgrounds cannot cover them.
  paintDividers(event->rect());
}

void RowListView::paintDividers(const QRect& area) {
  // Neighbouring rows are parted by a line that takes no height of its own: it lies on the top
  // edge of every row but the first. Only the rows in the painted area are visited.
  QModelIndex index = indexAt(QPoint(0, std::max(0, area.top())));
  if (!index.isValid()) return;
  QPainter p(viewport());
  const QColor line = theme::colorScheme(this).outlineVariant;
  const int width = viewport()->width();
  // Walks down by probing the pixel just below each row and stops once a row starts below the
  // area. Example: 40 px rows from y=0 and an area from 50 to 130 start at row 1 and draw lines at
  // 40, 80 and 120.
  for (QRect rect = visualRect(index); index.isValid() && rect.top() <= area.bottom();) {
    if (index.row() > 0) p.fillRect(QRect(0, rect.top(), width, 1), line);
    const QModelIndex next = indexAt(QPoint(0, rect.bottom() + 1));
    // Ends the walk at the last row, or if the probe finds the same row again, which would
    // otherwise loop forever.
    if (!next.isValid() || next == index) break;
    index = next;
    rect = visualRect(index);
  }
}

// Static so a delegate can decide from its paint options alone; any widget other than a
// RowListView gives false.
bool RowListView::focusRingFor(const QStyleOptionViewItem& option) {
  const auto* view = qobject_cast<const RowListView*>(option.widget);
  return (option.state & QStyle::State_HasFocus) && view && view->showsFocusRing();
}

void RowListView::focusInEvent(QFocusEvent* event) {
  // Only focus reasons that ui::isKeyboardFocus accepts turn the ring on; others turn it off.
  m_keyboard = ui::isKeyboardFocus(event->reason());
  QListView::focusInEvent(event);
}

void RowListView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Any press ends keyboard mode and clears strip state left from an earlier press.
  m_keyboard = false;
  m_pressIndex = indexAt(pos);
  m_stripDragging = false;
  m_stripIndex = QPersistentModelIndex();
  // Only a left press on a strip arms it; it is not yet a drag, so the press still reaches the
  // part and row handling below.
  if (event->button() == Qt::LeftButton && m_delegate && m_pressIndex.isValid() &&
      m_delegate->scrollsSideways(m_pressIndex, visualRect(m_pressIndex), pos)) {
    m_stripIndex = m_pressIndex;
    m_stripLast = pos;
  }
  m_pressPart = partAt(pos);
  if (m_delegate) m_delegate->setPressed(m_pressIndex, m_pressPart);
  // A chip or a button of a row is pressed without picking the row.
  if (m_pressPart < 0) QListView::mousePressEvent(event);
  viewport()->update();
}

void RowListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A sideways drag from a row's strip moves the strip, and what was pressed is let go.
  if (m_stripIndex.isValid() && (event->buttons() & Qt::LeftButton)) {
    const QPoint moved = pos - m_stripLast;
    // A drag starts once horizontal travel reaches the platform drag distance and exceeds vertical
    // travel; the press is then dropped, so the release runs nothing.
    if (!m_stripDragging && std::abs(moved.x()) >= QApplication::startDragDistance() &&
        std::abs(moved.x()) > std::abs(moved.y())) {
      m_stripDragging = true;
      m_pressIndex = QPersistentModelIndex();
      m_pressPart = -1;
      if (m_delegate) m_delegate->setPressed({}, -1);
    }
    if (m_stripDragging) {
      // Content moves against the pointer: dragging 10 px left gives dx=10, towards the strip's
      // end. m_stripLast is updated each step, so each dx is only the latest move.
      m_delegate->scrollSideways(m_stripIndex, visualRect(m_stripIndex), -moved.x());
      m_stripLast = pos;
      viewport()->update();
      return;
    }
  }
  updateHover(pos);
  // No drag selection: a row is picked by a press alone.
  if (event->buttons() == Qt::NoButton) QListView::mouseMoveEvent(event);
}

void RowListView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  m_stripIndex = QPersistentModelIndex();
  // std::exchange reads and clears the flag at once; a finished strip drag only refreshes the
  // hover.
  if (std::exchange(m_stripDragging, false) && event->button() == Qt::LeftButton) {
    updateHover(pos);
    return;
  }
  const QModelIndex index = indexAt(pos);
  const int part = partAt(pos);
  // A part runs only if a left release lands on the same row and part as the press; pressing a
  // chip and releasing on the row body runs nothing.
  const bool same =
      event->button() == Qt::LeftButton && index.isValid() && index == m_pressIndex && part == m_pressPart;
  // Copied before the press state is cleared, because pressPart runs last, after the base release
  // and the repaint.
  const QPersistentModelIndex pressed = m_pressIndex;
  m_pressIndex = QPersistentModelIndex();
  m_pressPart = -1;
  if (m_delegate) m_delegate->setPressed({}, -1);
  QListView::mouseReleaseEvent(event);
  viewport()->update();
  if (same) pressPart(pressed, part);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click is another press, not an edit.
  mousePressEvent(event);
}

void RowListView::wheelEvent(QWheelEvent* event) {
  // A sideways wheel or touchpad scroll (or Shift with the wheel) over a row's strip moves it.
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  QPoint pixels = event->pixelDelta();
  if (pixels.isNull()) pixels = event->angleDelta() / 2;  // a notch of 120 moves 60 px
  int dx = -pixels.x();
  // With Shift a vertical wheel moves the strip: a notch down (angleDelta y=-120) gives
  // pixels.y=-60 and dx=60.
  if (dx == 0 && (event->modifiers() & Qt::ShiftModifier)) dx = -pixels.y();
  // Vertical input, or sideways input away from a strip, falls through to the list's own
  // scrolling.
  if (dx != 0 && m_delegate && index.isValid() &&
      m_delegate->scrollsSideways(index, visualRect(index), pos)) {
    m_delegate->scrollSideways(index, visualRect(index), dx);
    viewport()->update();
    // The content under the pointer moved, so the hovered part may have changed.
    updateHover(pos);
    event->accept();
    return;
  }
  QListView::wheelEvent(event);
}

void RowListView::keyPressEvent(QKeyEvent* event) {
  // Any key switches to keyboard mode and repaints, so the focus ring shows.
  m_keyboard = true;
  viewport()->update();
  const QModelIndex current = currentIndex();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // With no current row these keys fall through to the base class.
      if (current.isValid()) {
        emit rowActivated(current);
        return;
      }
      break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (current.isValid()) {
        emit rowDeleteRequested(current);
        return;
      }
      break;
    default:
      break;
  }
  QListView::keyPressEvent(event);
}

void RowListView::leaveEvent(QEvent* event) {
  // Clears the delegate's hover row, so no part stays highlighted after the pointer leaves.
  if (m_delegate) m_delegate->setHover({}, -1);
  viewport()->update();
  QListView::leaveEvent(event);
}

}  // namespace velmora::views
