/*
 * Shows a virtual list that builds widgets only for the rows in view, plus one row on each side,
 * and places them on a uniform pitch measured from one probe row. The list filters each row widget
 * and its children: a press starts a long-press timer, and a move past the start distance starts a
 * drag. During a drag, the Drag state drives two things. relayout hides the source row and opens a
 * gap at dropSlot, and the Overlay paints a snapshot of a decorator row under the pointer. endDrag
 * turns the slot into the index convention onReorder expects.
 */
#include "widgets/reorderable_list.h"

#include "widgets/fade_box.h"
#include "widgets/motion.h"
#include "widgets/scroll.h"
#include "widgets/snapshot.h"

#include "base/scheduler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace velmora::ui {

int reorderTarget(int oldIndex, int newIndex) {
  // Moving 1 to slot 4 gives final index 3; moving 4 to slot 1 gives 1.
  return oldIndex < newIndex ? newIndex - 1 : newIndex;
}

// Draws the lifted row above the rows of the viewport.
class ReorderableList::Overlay : public QWidget {
 public:
  explicit Overlay(ReorderableList* list) : QWidget(list->viewport()), m_list(list) {
    // Mouse events pass through the overlay to the rows beneath it; the overlay stays hidden until
    // a drag begins.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_list->m_drag) return;
    const Drag& d = *m_list->m_drag;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The snapshot's size in device-independent pixels, so a 2× picture is drawn at the row's own
    // size.
    const QSizeF size = QSizeF(d.picture.size()) / d.picture.devicePixelRatio();
    // Subtracting the grab offset keeps the pressed point of the row under the pointer as it
    // moves.
    const double top = d.pointer.y() - d.grabOffset;
    const QRectF target(m_list->m_padding.left(), top, size.width(), size.height());
    // The scale comes from the lift animation's progress, through decoratorScale().
    drawTransformed(p, d.picture, target, 1.0, m_list->decoratorScale());
  }

 private:
  ReorderableList* m_list;
};

ReorderableList::ReorderableList(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CommonScrollBar::attach(this);
  setOwnsDrag(this);  // a drag lifts a row
  viewport()->setAutoFillBackground(false);
  m_overlay = new Overlay(this);
  m_lift.setStartValue(0.0);
  m_lift.setEndValue(1.0);
  // Each step of the lift repaints the overlay, which animates the lifted row's scale.
  connect(&m_lift, &QVariantAnimation::valueChanged, m_overlay, [this] { m_overlay->update(); });
}

void ReorderableList::setRowBuilder(RowBuilder builder) {
  m_builder = std::move(builder);
  refresh();
}

void ReorderableList::setCount(int count) {
  // Negative counts are treated as zero.
  m_count = std::max(0, count);
  refresh();
}

void ReorderableList::refresh() {
  // Any drag or pending press ends first, since its index may no longer exist. All row widgets
  // then go, and the height is measured again.
  cancelDrag();
  for (auto& [index, w] : m_rows) {
    // Hidden at once, so the rows vanish before their deferred deletion.
    w->hide();
    w->deleteLater();
  }
  m_rows.clear();
  m_rowHeight = -1;
  updateScrollRange();
  relayout();
}

void ReorderableList::setPadding(QMargins padding) {
  m_padding = padding;
  // Padding changes the width rows are measured at, so the cached height is dropped.
  m_rowHeight = -1;
  updateScrollRange();
  relayout();
}

void ReorderableList::setSpacing(int spacing) {
  m_spacing = spacing;
  updateScrollRange();
  relayout();
}

void ReorderableList::setOnReorder(std::function<void(int, int)> onReorder) {
  m_onReorder = std::move(onReorder);
}

int ReorderableList::rowHeight() const {
  const int width = std::max(1, viewport()->width() - m_padding.left() - m_padding.right());
  // The height is cached for one row width; it is measured again when the width changes or after a
  // reset to −1.
  if (m_rowHeight >= 0 && m_measuredWidth == width) return m_rowHeight;
  m_measuredWidth = width;
  // 56 px is used when there is no builder or no rows, or when the builder returns nothing for the
  // probe.
  m_rowHeight = 56;
  if (m_builder && m_count > 0) {
    // Measure a middle row (not first or last) when there is one: it has every part.
    std::unique_ptr<QWidget> probe(m_builder(RowContext{m_count > 2 ? 1 : 0, m_count, false}));
    if (probe) {
      m_rowHeight = probe->hasHeightForWidth() ? probe->heightForWidth(width) : probe->sizeHint().height();
      // The height is never below the row's minimum height or below 1 px.
      m_rowHeight = std::max({m_rowHeight, probe->minimumSizeHint().height(), 1});
    }
  }
  return m_rowHeight;
}

int ReorderableList::rowTop(int index) const {
  // Rows sit on a fixed pitch: with top padding 16, height 56 and spacing 8, row 3 starts at 16 +
  // 3 × 64 = 208.
  return m_padding.top() + index * (rowHeight() + m_spacing);
}

QWidget* ReorderableList::rowWidget(int index) const {
  auto it = m_rows.find(index);
  return it == m_rows.end() ? nullptr : it->second;
}

QList<int> ReorderableList::realisedRows() const {
  QList<int> out;
  for (const auto& [index, w] : m_rows) out << index;
  return out;
}

void ReorderableList::updateScrollRange() {
  // Ten rows of height 56 with spacing 8 and padding 16/80 give 16 + 560 + 72 + 80 = 728, so a 400
  // px viewport scrolls over 0..328.
  const int content =
      m_count == 0 ? 0
                   : m_padding.top() + m_count * rowHeight() + (m_count - 1) * m_spacing + m_padding.bottom();
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(std::max(1, rowHeight() / 2));
  bar->setRange(0, std::max(0, content - viewport()->height()));
}

void ReorderableList::relayout() {
  m_overlay->setGeometry(viewport()->rect());
  if (!m_builder || m_count == 0) return;
  const int h = rowHeight();
  const int pitch = h + m_spacing;
  const int scroll = verticalScrollBar()->value();
  // Scroll 300, top padding 16 and pitch 64 give first = 284/64 − 1 = 3. For a 400 px viewport,
  // last = 684/64 + 1 = 11. Both are clamped to the list.
  const int first = std::max(0, (scroll - m_padding.top()) / std::max(1, pitch) - 1);
  const int last =
      std::min(m_count - 1, (scroll + viewport()->height() - m_padding.top()) / std::max(1, pitch) + 1);
  // Rows that left the view go.
  for (auto it = m_rows.begin(); it != m_rows.end();) {
    if (it->first < first || it->first > last) {
      it->second->hide();
      it->second->deleteLater();
      it = m_rows.erase(it);
    } else {
      ++it;
    }
  }
  const int width = std::max(1, viewport()->width() - m_padding.left() - m_padding.right());
  const int slot = m_drag ? dropSlot() : -1;
  for (int i = first; i <= last; ++i) {
    // A missing index inserts a null entry, which is then either built or erased again if the
    // builder returns nothing.
    QWidget*& w = m_rows[i];
    if (!w) {
      w = m_builder(RowContext{i, m_count, false});
      if (!w) {
        m_rows.erase(i);
        continue;
      }
      w->setParent(viewport());
      // New rows and their children are filtered, so presses on them reach eventFilter.
      watch(w);
      w->show();
    }
    int order = i;
    if (m_drag) {
      if (i == m_drag->from) {
        w->hide();
        continue;
      }
      // The other rows are placed by their index in the list without the lifted row, and pushed
      // one down at or after the drop slot to open a gap. With from 2 and slot 5, row 3 takes
      // place 2, row 5 place 4 and row 6 place 6.
      order = i < m_drag->from ? i : i - 1;
      if (order >= slot) ++order;
    }
    w->setVisible(true);
    w->setGeometry(m_padding.left(), m_padding.top() + order * pitch - scroll, width, h);
  }
  // Newly shown rows would cover the overlay, so it is raised again.
  m_overlay->raise();
}

void ReorderableList::watch(QWidget* widget) {
  widget->installEventFilter(this);
  // Only the descendants present now are watched; children added to a row later are not.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
}

int ReorderableList::rowAt(QPoint pos) const {
  for (const auto& [index, w] : m_rows)
    if (w->isVisible() && w->geometry().contains(pos)) return index;
  return -1;
}

void ReorderableList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
  relayout();
}

void ReorderableList::scrollContentsBy(int, int) {
  // dx and dy are ignored; rows are placed again from the scroll bar's value.
  relayout();
  m_overlay->update();
}

// Rows are child widgets and paint themselves.
void ReorderableList::paintEvent(QPaintEvent*) {}

bool ReorderableList::viewportEvent(QEvent* event) {
  return QAbstractScrollArea::viewportEvent(event);
}

void ReorderableList::pressed(int index, QPoint at, QWidget* source) {
  // A new press replaces the previous one and cancels its timer.
  if (m_press) Scheduler::instance().cancel(m_press->timer);
  m_press = Press{index, at, source, 0};
  QPointer<ReorderableList> self(this);
  m_press->timer = Scheduler::instance().start(std::chrono::milliseconds(kLongPressMs), [self] {
    // The QPointer keeps the timer from touching a destroyed list. A release, or a drag already
    // under way, also makes the timer do nothing.
    if (!self || !self->m_press || self->m_drag) return;
    const QPoint pointer = self->viewport()->mapFromGlobal(QCursor::pos());
    const QRect area = self->viewport()->rect();
    // The row is lifted at the cursor's current position if that lies in the viewport, otherwise
    // at the original press point.
    self->beginDrag(self->m_press->index, area.contains(pointer) ? pointer : self->m_press->at);
  });
}

void ReorderableList::released() {
  if (m_press) Scheduler::instance().cancel(m_press->timer);
  m_press.reset();
}

bool ReorderableList::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != Qt::LeftButton) break;
      const QPoint at = viewport()->mapFromGlobal(e->globalPosition().toPoint());
      const int index = rowAt(at);
      // The press is not consumed, so buttons in the row still receive it.
      if (index >= 0) pressed(index, at, widget);
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint at = viewport()->mapFromGlobal(e->globalPosition().toPoint());
      // During a drag every move is consumed, so rows under the pointer do not react.
      if (m_drag) {
        moveDrag(at);
        return true;
      }
      // Before a drag, a left-held move of at least the platform's start distance (Manhattan
      // length) lifts the row. The lift happens at the press point, so the grab offset matches the
      // press, and the row then moves to the pointer.
      if (m_press && (e->buttons() & Qt::LeftButton) &&
          (at - m_press->at).manhattanLength() >= QApplication::startDragDistance()) {
        beginDrag(m_press->index, m_press->at);
        moveDrag(at);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      if (m_drag) {
        // The press that lifted the row is not a click.
        for (QWidget* w = widget; w && w != viewport(); w = w->parentWidget())
          if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setDown(false);
        released();
        endDrag();
        return true;
      }
      // Without a drag the release passes through, so a button's click can complete, and the
      // long-press timer stops.
      released();
      break;
    }
    default:
      break;
  }
  return false;
}

void ReorderableList::beginDrag(int index, QPoint at) {
  // Ignored for an index out of range, without a builder, or while another drag runs.
  if (index < 0 || index >= m_count || !m_builder || m_drag) return;
  if (m_press) Scheduler::instance().cancel(m_press->timer);
  Drag d;
  d.from = index;
  d.pointer = at;
  // This is the pointer's distance below the row's top in the viewport. Row top 208 at scroll 100
  // sits at 108, so a press at y 130 gives 22.
  d.grabOffset = at.y() - (rowTop(index) - verticalScrollBar()->value());
  // The decorator is a separate row built with isDecorator set and sized like a real row. It is
  // captured as a picture and then deleted; if the builder returns nothing, the picture stays
  // empty.
  std::unique_ptr<QWidget> decorator(m_builder(RowContext{index, m_count, true}));
  if (decorator) {
    decorator->resize(std::max(1, viewport()->width() - m_padding.left() - m_padding.right()), rowHeight());
    d.picture = snapshot(decorator.get());
  }
  m_drag = std::move(d);
  m_overlay->show();
  m_overlay->raise();
  // The lift animation drives decoratorScale; relayout then hides the source row.
  motion::run(&m_lift, kLiftMs);
  relayout();
  m_overlay->update();
}

void ReorderableList::moveDrag(QPoint at) {
  if (!m_drag) return;
  m_drag->pointer = at;
  // Near an edge the list scrolls along.
  QScrollBar* bar = verticalScrollBar();
  // Within 24 px of the top or bottom, each move scrolls a quarter row. Scrolling only happens on
  // pointer moves, and changing the value places the rows again through scrollContentsBy.
  if (at.y() < 24)
    bar->setValue(bar->value() - rowHeight() / 4);
  else if (at.y() > viewport()->height() - 24)
    bar->setValue(bar->value() + rowHeight() / 4);
  relayout();
  m_overlay->update();
}

int ReorderableList::dropSlot() const {
  if (!m_drag || m_count == 0) return -1;
  const int pitch = std::max(1, rowHeight() + m_spacing);
  const int top = m_drag->pointer.y() - m_drag->grabOffset + verticalScrollBar()->value();
  // Adding half a pitch rounds to the nearest slot. With pointer 130, grab offset 22 and scroll
  // 100 the lifted top is 208, and (208 − 16 + 32) / 64 = 3.5 gives slot 3.
  const int slot = int(std::floor(double(top - m_padding.top() + pitch / 2) / pitch));
  return std::max(0, std::min(slot, m_count - 1));
}

double ReorderableList::decoratorScale() const {
  return proxyDecoratorScale(m_lift.currentValue().toDouble());
}

void ReorderableList::endDrag() {
  if (!m_drag) return;
  const int from = m_drag->from;
  // The slot is read before the drag state is cleared, since dropSlot needs it.
  const int slot = dropSlot();
  m_drag.reset();
  m_overlay->hide();
  m_lift.stop();
  relayout();
  // The callback runs after the rows are back in place, and not at all when the row returns to its
  // own slot.
  if (slot != from && m_onReorder) {
    // Slots count positions without the lifted row, so moving down adds one to match the
    // callback's convention. From 2 dropped at slot 5 reports (2, 6), which reorderTarget turns
    // back into 5.
    const int newIndex = slot > from ? slot + 1 : slot;
    m_onReorder(from, newIndex);
  }
}

void ReorderableList::cancelDrag() {
  if (m_press) Scheduler::instance().cancel(m_press->timer);
  m_press.reset();
  // Unlike endDrag, a cancelled drag reports no reorder.
  if (!m_drag) return;
  m_drag.reset();
  m_overlay->hide();
  m_lift.stop();
}

}  // namespace velmora::ui
