/*
 * Edits a grid of tiles drawn as pictures: tiles shake, can be dragged to a new place, moved by
 * keyboard through per-tile handles, or deleted with a shrink. Each item has a stable id; m_items
 * holds the committed order with m_cells matching it index by index, while m_order is the order a
 * drag builds. commit rebuilds items from an id list, resets drag state, re-measures and
 * re-pictures, then reports the list. During a drag, resting on a tile moves the dragged id in
 * m_order and transform animates a skyline re-pack; the release lands a spring copy whose end
 * commits. A delete shrinks, closes the gap, then commits.
 */
#include "widgets/super_grid.h"

#include "base/function.h"
#include "base/guarded.h"
#include "base/scheduler.h"
#include "common/render.h"
#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"
#include "widgets/scroll.h"
#include "widgets/snapshot.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace velmora::ui {

namespace {

// Label passed to runGuarded by each callback.
const QString kWhat = QStringLiteral("Editable grid");
constexpr int kTransformMs = 300;
constexpr int kShakeMs = 120;
// Scaled per tile by its amplitude (0.7..1), so the widest swing is about 0.69 degrees either way.
constexpr double kShakeAngle = 0.012;  // radians
constexpr int kDeleteMs = 300;
// A deleted tile shrinks to 40 % of its size as it fades out.
constexpr double kDeletedScale = 0.4;
constexpr auto kHoverDelay = std::chrono::milliseconds(300);
constexpr double kDragSlop = 2;  // a precise pointer starts a pan after 2 px
constexpr double kGridCardRadius = 14;
constexpr double kPlaceholderOpacity = 0.6;
constexpr double kDragElevation = 6;
// Auto-scroll steps are 1000 / 40 = 25 ms apart.
constexpr double kAutoScrollVelocity = 40;  // steps of up to 20 px, 1000 / 40 ms apart
constexpr double kAutoScrollMaxStep = 20;
constexpr auto kSnapshotInterval = std::chrono::milliseconds(1000);

// The drop's spring: mass 1, stiffness 100, damping 10 (under-damped, so the copy overshoots).
SpringSimulation dropSpring() {
  return SpringSimulation(1, 100, 10, 0, 1, 0);
}

// Built once; it eases the delete shrink.
const QEasingCurve& easeIn() {
  static const QEasingCurve curve = curves::cubic(0.42, 0, 1, 1);
  return curve;
}

// A tile's height at a width as a Grid gives it to the same widget shown: its height for that
// width (else its hint), held within what its size policy and its limits allow. The tiles are
// hidden here, where a layout item would count them as empty, so the widget is asked directly.
double itemHeight(const QWidget* tile, int width) {
  // Heights follow the size policy: a Fixed tile with hint 80 gets low = max(80, minimum hint) and
  // high = 80, so 80 at any width.
  const QSizePolicy::Policy policy = tile->sizePolicy().verticalPolicy();
  const int hint = tile->sizeHint().height();
  int height = tile->hasHeightForWidth() ? tile->heightForWidth(width) : hint;
  // heightForWidth answers negative when it has no answer; the hint is used instead.
  if (height < 0) height = hint;
  int low = 0;
  if (tile->minimumHeight() > 0)
    low = tile->minimumHeight();
  else if (policy != QSizePolicy::Ignored)
    low = (policy & QSizePolicy::ShrinkFlag) ? tile->minimumSizeHint().height()
                                             : std::max(hint, tile->minimumSizeHint().height());
  int high = policy == QSizePolicy::Ignored || (policy & QSizePolicy::GrowFlag) ? QWIDGETSIZE_MAX : hint;
  high = std::min(high, tile->maximumHeight());
  low = std::max(0, low);
  // std::max(low, high) keeps clamp's bounds ordered when the maximum height lies below low.
  return double(std::clamp(height, low, std::max(low, high)));
}

QPointF lerp(QPointF a, QPointF b, double t) {
  return a + (b - a) * t;
}

// The filled round button with the close icon that sits on a tile's top-right corner.
class DeleteButton : public QAbstractButton {
 public:
  // placeButtons relies on this 24 px width to put the button over a tile's corner.
  explicit DeleteButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(24, 24);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto s = theme::colorScheme(this);
    // The ring pen is only set when focus should show; otherwise the circle has no outline.
    p.setPen(showsFocusRing(this) ? QPen(s.onSurface, 2) : Qt::NoPen);
    p.setBrush(stateLayer(s.primary, s.onPrimary, underMouse(), isDown()));
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    theme::drawIcon(p, QRectF(rect()).adjusted(2, 2, -2, -2), "close", s.onPrimary, 20);
  }
  // The fill depends on underMouse, so hover changes repaint.
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }
};

// A tile's stand-in for the keyboard and assistive tools while the tile itself is a picture:
// it lies over the tile, takes Tab, carries the tile's name, draws the focus ring and moves
// the tile with the arrow keys. Pointer input goes through to the grid.
class TileHandle : public QAbstractButton {
 public:
  // Parented to the grid so placeButtons can lay it over the tile's displayed rect.
  TileHandle(SuperGrid* grid, QWidget* tile) : QAbstractButton(grid), m_grid(grid), m_tile(tile) {
    setFocusPolicy(Qt::TabFocus);
    // Presses fall through to the grid, which starts drags itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tile's name is read once here.
    setAccessibleName(tile ? tile->accessibleName() : QString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!showsFocusRing(this)) return;
    QPainter p(this);
    paintFocusRing(p, QRectF(rect()), 12, theme::colorScheme(this).secondary);
  }
  // Left and Up move one place earlier, Right and Down one later; other keys keep the button's own
  // handling.
  void keyPressEvent(QKeyEvent* event) override {
    int step = 0;
    switch (event->key()) {
      case Qt::Key_Left:
      case Qt::Key_Up:
        step = -1;
        break;
      case Qt::Key_Right:
      case Qt::Key_Down:
        step = 1;
        break;
      default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // m_tile is guarded, so a deleted tile makes the key do nothing.
    if (m_tile) m_grid->moveBy(m_tile, step);
  }

 private:
  SuperGrid* m_grid;
  QPointer<QWidget> m_tile;
};

}  // namespace

// Skyline points are (right end, top) of segments in rising x. Each candidate top t is tried by
// scanning from the left, restarting the run past any segment higher than t, until the run reaches
// w. With width 300, skyline (100,50),(300,0) and w 150, t 50 fits at x 0, then t 0 fits at x 100
// and wins. y stays infinite when nothing fits.
QPointF skylineNextOffset(const Skyline& skyline, QSizeF size, double gridWidth) {
  const double w = size.width();
  QPointF result(0, std::numeric_limits<double>::infinity());
  double best = std::numeric_limits<double>::infinity();
  for (const QPointF& candidate : skyline) {
    const double t = candidate.y();
    // Tops no lower than the best so far are skipped, ties within tolerance included, so the first
    // of equal tops wins.
    if (t > best || std::abs(best - t) < kGridTolerance) continue;
    double start = 0;
    double run = 0;
    for (size_t j = 0; j < skyline.size() && run < w; ++j) {
      // Stops once a run from start would reach past the grid's right edge.
      if (start + w >= gridWidth && std::abs(start + w - gridWidth) >= kGridTolerance) break;  // sticks out
      const QPointF& p = skyline[j];
      if (p.y() >= t && std::abs(p.y() - t) >= kGridTolerance) {
        start = p.x();
        run = 0;
        continue;
      }
      run = p.x() - start;
      if (run > w || std::abs(run - w) < kGridTolerance) {
        result = QPointF(start, t);
        best = t;
        break;
      }
    }
  }
  return result;
}

// Raises the span p.x..right to top: the segment holding p.x is cut to end at p.x, covered
// segments are erased, and (right, top) is inserted or replaces a point already at right. Adding
// (0,0) to 100 at top 50 on (300,0) gives (100,50),(300,0).
void skylineAdd(Skyline& skyline, QPointF p, double right, double top) {
  auto firstAtLeast = [&](double x) {
    return int(std::find_if(skyline.begin(), skyline.end(), [x](const QPointF& q) { return q.x() >= x; }) -
               skyline.begin());
  };
  const int j = firstAtLeast(p.x());
  int k = firstAtLeast(right);
  if (j != k && j < int(skyline.size()) && skyline[size_t(j)].x() != p.x()) skyline[size_t(j)].setX(p.x());
  if (k >= int(skyline.size()) || skyline[size_t(k)].x() != right)
    skyline.insert(skyline.begin() + k, QPointF(right, top));
  else
    skyline[size_t(k)] = QPointF(right, top);
  const int from = std::min(j + 1, k);
  if (from < k) skyline.erase(skyline.begin() + from, skyline.begin() + k);
}

// Places sizes in order at the lowest fitting top; a size that fits nowhere keeps y infinite and
// leaves the skyline unchanged.
std::vector<QPointF> skylinePack(const std::vector<QSizeF>& sizes, QSizeF gridSize, double mainAxisSpacing,
                                 double crossAxisSpacing) {
  // One flat segment at 0 across the full width.
  Skyline skyline{QPointF(gridSize.width(), 0)};
  std::vector<QPointF> places;
  places.reserve(sizes.size());
  for (const QSizeF& size : sizes) {
    const QPointF p = skylineNextOffset(skyline, size, gridSize.width());
    places.push_back(p);
    if (!std::isfinite(p.y())) continue;
    // The raised span includes the spacing, capped at the grid's width and height.
    const double right = std::min(p.x() + size.width() + crossAxisSpacing, gridSize.width());
    const double top = std::min(p.y() + size.height() + mainAxisSpacing, gridSize.height());
    skylineAdd(skyline, p, right, top);
  }
  return places;
}

// amplitude is re-rolled on each commit; shrink is parented to the grid and released when the item
// leaves the list.
struct SuperGrid::Item {
  quint64 id = 0;
  GridItem item;
  QPixmap snapshot;
  double amplitude = 1;
  bool moving = false;
  QPointF from, to;  // displacement of the running re-pack
  bool deleting = false;
  QVariantAnimation* shrink = nullptr;
  QPointer<DeleteButton> button;
  QPointer<TileHandle> handle;
};

// The dragged tile on a raised card, above everything else in the window.
class SuperGrid::DragLayer : public QWidget {
 public:
  // A child of the window covering it, so the card can move beyond the grid's scroll viewport; it
  // takes no pointer input.
  DragLayer(SuperGrid* grid, QPixmap picture, QSizeF size)
      : QWidget(grid->window()), m_grid(grid), m_picture(std::move(picture)), m_size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parentWidget()->rect());
    show();
    raise();
  }
  void moveTo(QPointF global) {
    // m_at is in this layer's coordinates.
    m_at = mapFromGlobal(global);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(m_at, m_size);
    m_grid->paintCard(p, r, kDragElevation);
    p.drawPixmap(r.topLeft(), m_picture);
  }

 private:
  SuperGrid* m_grid;
  QPixmap m_picture;
  QSizeF m_size;
  QPointF m_at;
};

SuperGrid::SuperGrid(std::vector<GridItem> children, int crossAxisCount, double mainAxisSpacing,
                     double crossAxisSpacing, QWidget* parent, std::function<void()> onUpdate)
    : QWidget(parent),
      m_crossAxisCount(std::max(1, crossAxisCount)),
      m_mainAxisSpacing(mainAxisSpacing),
      m_crossAxisSpacing(crossAxisSpacing),
      m_onUpdate(std::move(onUpdate)) {
  setOwnsDrag(this);  // a drag moves a tile
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_transform.setStartValue(0.0);
  m_transform.setEndValue(1.0);
  // Each frame of a re-pack moves handles and buttons with their tiles.
  connect(&m_transform, &QVariantAnimation::valueChanged, this, [this] {
    placeButtons();
    update();
  });
  connect(&m_transform, &QVariantAnimation::finished, this,
          [this] { runGuarded(kWhat, [this] { onTransformFinished(); }); });

  // Two swings of 120 ms (there and back) per loop, all tiles in phase.
  m_shake.setStartValue(0.0);
  m_shake.setEndValue(1.0);
  m_shake.setLoopCount(-1);
  m_shake.setDuration(2 * kShakeMs);
  connect(&m_shake, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  Render::instance().follow(&m_shake);  // endless: it stands still while drawing is paused

  // At least 1 ms so the landing animation always has a duration.
  m_settleMs = std::max(1, dropSpring().settleMs(0.5, 0.01));
  m_settle.setStartValue(0.0);
  m_settle.setEndValue(1.0);
  connect(&m_settle, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&m_settle, &QVariantAnimation::finished, this,
          [this] { runGuarded(kWhat, [this] { onSettled(); }); });

  std::vector<quint64> order;
  for (const GridItem& child : children) {
    auto item = std::make_unique<Item>();
    item->id = m_nextId++;
    item->item = child;
    order.push_back(item->id);
    m_items.push_back(std::move(item));
  }
  // The first list is reported like every later change.
  commit(order);
}

void SuperGrid::dropDragLayer() {
  // Deleting null does nothing, so this is called freely.
  delete m_dragLayer.data();
}

SuperGrid::~SuperGrid() {
  dropDragLayer();
  // No pending reorder is left to fire.
  if (isDragging()) debouncer().cancel(FunctionTag::handleWill);
  stopAutoScroll();
  if (m_snapshotTimer) Scheduler::instance().cancel(m_snapshotTimer);
  // A landing cut short is never completed: its waiters (the owner's save) go with their
  // owner, which stores the pending list itself, and a continuation run from here would reach
  // an owner that is being destroyed.
  if (m_settlePromise && m_settling) (void)m_settlePromise.release();
  // An open promise is finished so anything waiting on its future sees it end.
  if (m_settlePromise && !m_settlePromise->future().isFinished()) m_settlePromise->finish();
}

// Linear searches; null when absent.
SuperGrid::Item* SuperGrid::find(quint64 id) const {
  for (const auto& item : m_items)
    if (item->id == id) return item.get();
  return nullptr;
}

SuperGrid::Item* SuperGrid::find(const QWidget* tile) const {
  for (const auto& item : m_items)
    if (item->item.child == tile) return item.get();
  return nullptr;
}

QRectF SuperGrid::gridArea() const {
  // Starts kOverhang down and stops kOverhang short of the right, leaving room for delete buttons
  // that stick out over each tile's top-right corner.
  return QRectF(0, kOverhang, std::max(0, width() - kOverhang), std::max(0, height() - kOverhang));
}

// Each tile's height is asked at its floored cell width; a null tile counts 0 high.
GridPacking SuperGrid::packed(double width) const {
  std::vector<GridCell> cells;
  for (const auto& item : m_items) cells.push_back(item->item.cell());
  return packGrid(m_crossAxisCount, m_mainAxisSpacing, m_crossAxisSpacing, width, cells,
                  [this](int i, double w) {
                    QWidget* tile = m_items[size_t(i)]->item.child;
                    return tile ? itemHeight(tile, int(std::floor(w))) : 0.0;
                  });
}

int SuperGrid::heightForWidth(int width) const {
  // m_transientHeight keeps room for a re-pack during a drag that runs taller than the committed
  // packing.
  const double needed = std::max(packed(std::max(0, width - kOverhang)).neededHeight, m_transientHeight);
  return kOverhang + std::max(0, int(std::ceil(needed)));
}

QSize SuperGrid::sizeHint() const {
  // A nominal width; the real height comes from heightForWidth.
  const int width = 400;
  return {width, heightForWidth(width)};
}

// The tiles are hidden, but each gets its cell's geometry so snapshot pictures it at that size.
void SuperGrid::measure() {
  const GridPacking p = packed(gridArea().width());
  m_cells = p.rects;
  m_gridSize = QSizeF(gridArea().width(), std::max(0.0, p.neededHeight));
  for (size_t i = 0; i < m_items.size(); ++i) {
    QWidget* tile = m_items[i]->item.child;
    if (tile) tile->setGeometry(cellPlace(m_cells[i].translated(gridArea().topLeft())));
  }
}

void SuperGrid::refreshSnapshots() {
  // Picturing a tile can deliver this grid's own pending resize: no re-entry from there.
  if (m_picturing) return;
  m_picturing = true;
  // Bounded by m_cells too, since cells may lag behind items.
  for (size_t i = 0; i < m_items.size() && i < m_cells.size(); ++i) {
    QWidget* tile = m_items[i]->item.child;
    if (tile) m_items[i]->snapshot = snapshot(tile);
  }
  m_picturing = false;
  // The pictures were taken at the old size: lay the tiles out for the new one and take them again.
  if (std::exchange(m_resizedWhilePicturing, false) && !isDragging() && !m_settling && m_removing.empty()) {
    measure();
    refreshSnapshots();
    placeButtons();
  }
  update();
}

// Re-pack progress runs through emphasizedAccelerate and moves from → to; before the animation has
// a value it counts as 0.
QPointF SuperGrid::displacement(const Item& item) const {
  if (!item.moving) return {};
  const QVariant v = m_transform.currentValue();
  const double t = curves::emphasizedAccelerate().valueForProgress(v.isValid() ? v.toDouble() : 0);
  return lerp(item.from, item.to, t);
}

// Empty for a tile not in the grid.
QRectF SuperGrid::displayedRect(QWidget* tile) const {
  for (size_t i = 0; i < m_items.size() && i < m_cells.size(); ++i)
    if (m_items[i]->item.child == tile)
      return m_cells[i].translated(displacement(*m_items[i]) + gridArea().topLeft());
  return {};
}

QWidget* SuperGrid::deleteButton(QWidget* tile) const {
  const Item* item = find(tile);
  // Only a button currently visible is returned.
  return item && item->button && item->button->isVisible() ? item->button.data() : nullptr;
}

QVariantAnimation* SuperGrid::deleteController(QWidget* tile) const {
  const Item* item = find(tile);
  return item ? item->shrink : nullptr;
}

// Follows m_order, which during a drag is the order being built.
std::vector<QWidget*> SuperGrid::displayOrder() const {
  std::vector<QWidget*> out;
  for (quint64 id : m_order)
    if (const Item* item = find(id)) out.push_back(item->item.child);
  return out;
}

double SuperGrid::shakeAngle() const {
  if (m_shake.state() == QAbstractAnimation::Stopped) return 0;
  const double v = m_shake.currentValue().toDouble();
  // v 0..0.5 runs phase 0→1, v 0.5..1 runs it back; phase 0 is -kShakeAngle and 1 is +kShakeAngle,
  // so one 240 ms loop swings there and back.
  const double phase = v < 0.5 ? 2 * v : 2 - 2 * v;  // there and back, like a reversing repeat
  return -kShakeAngle + 2 * kShakeAngle * curves::easeInOut().valueForProgress(phase);
}

std::optional<QPointF> SuperGrid::flyingCopyPosition() const {
  if (!m_settling) return std::nullopt;
  const QVariant v = m_settle.currentValue();
  // The settle value 0..1 times m_settleMs gives seconds into the spring; once stopped the copy
  // sits exactly on its slot.
  const double x = dropSpring().x((v.isValid() ? v.toDouble() : 0) * m_settleMs / 1000.0);
  return lerp(m_flyFrom, m_flyTo, m_settle.state() == QAbstractAnimation::Stopped ? 1.0 : x) +
         gridArea().topLeft();
}

// Items are taken in order's sequence; the p && check skips slots already moved out, so a repeated
// id is taken once and unknown ids are ignored.
void SuperGrid::commit(std::vector<quint64> order) {
  std::vector<std::unique_ptr<Item>> next;
  for (quint64 id : order) {
    auto it = std::find_if(m_items.begin(), m_items.end(), [id](const auto& p) { return p && p->id == id; });
    if (it != m_items.end()) next.push_back(std::move(*it));
  }
  // Items left over were deleted: their widgets go once the current event is done.
  for (auto& gone : m_items) {
    if (!gone) continue;
    if (gone->button) gone->button->deleteLater();
    if (gone->handle) gone->handle->deleteLater();
    if (gone->shrink) gone->shrink->deleteLater();
    if (gone->item.child) gone->item.child->deleteLater();
  }
  m_items = std::move(next);
  m_transientHeight = 0;
  m_children.clear();
  for (auto& item : m_items) {
    m_children.push_back(item->item);
    // Every commit picks each tile's shake amplitude in 0.7..1.
    item->amplitude = 0.7 + 0.3 * QRandomGenerator::global()->generateDouble();
    // Only tiles new to the grid are adopted and hidden.
    if (QWidget* tile = item->item.child; tile && tile->parentWidget() != this) {
      tile->setParent(this);
      tile->hide();  // drawn as a picture; its own input is off in edit mode
    }
    // Handle and button are made once per item and kept across commits.
    if (!item->handle) item->handle = new TileHandle(this, item->item.child);
    if (!item->button) {
      // The id, not the item, is captured, so a click after reordering still finds its item.
      const quint64 id = item->id;
      item->button = new DeleteButton(this);
      const QString name = item->item.child ? item->item.child->accessibleName() : QString();
      item->button->setAccessibleName(name.isEmpty()
                                          ? appLocalizations().remove()
                                          : appLocalizations().remove() + QStringLiteral(": ") + name);
      connect(item->button, &QAbstractButton::clicked, this,
              [this, id] { runGuarded(kWhat, [this, id] { pressDelete(id); }); });
    }
  }
  // Tab follows the order: each tile's stand-in, then its delete button.
  QWidget* previous = nullptr;
  for (auto& item : m_items) {
    for (QWidget* w :
         {static_cast<QWidget*>(item->handle.data()), static_cast<QWidget*>(item->button.data())}) {
      if (!w) continue;
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
  // reset sets m_order and clears drag and removal state before cells are measured for the new
  // list; pictures are taken after measuring so they match the new sizes.
  reset();
  measure();
  refreshSnapshots();
  placeButtons();
  updateGeometry();
  emit updated();
  if (m_onUpdate) m_onUpdate();
}

// Swaps a tile with its neighbour: A B C with moveBy(C, -1) becomes A C B. Refused during a drag
// or landing, at either end, or for a tile not in the grid.
bool SuperGrid::moveBy(QWidget* tile, int step) {
  if (isDragging() || m_settling) return false;
  std::vector<quint64> order;
  int at = -1;
  for (const auto& item : m_items) {
    if (item->item.child == tile) at = int(order.size());
    order.push_back(item->id);
  }
  const int to = at + step;
  if (at < 0 || to < 0 || to >= int(order.size())) return false;
  std::swap(order[std::size_t(at)], order[std::size_t(to)]);
  // Focus is put back on the tile's handle after commit redraws and re-orders Tab.
  QPointer<QWidget> focus = tileHandle(tile);
  commit(std::move(order));
  if (focus) focus->setFocus(Qt::OtherFocusReason);
  return true;
}

QWidget* SuperGrid::tileHandle(QWidget* tile) const {
  const Item* item = find(tile);
  return item ? item->handle.data() : nullptr;
}

// Returns to the committed list: stops the re-pack, clears drag and removal state, and sets
// m_order to m_items.
void SuperGrid::reset() {
  m_transform.stop();
  m_transform.setCurrentTime(0);
  for (auto& item : m_items) item->moving = false;
  m_dragId = 0;
  m_targetIndex = -1;
  m_dragSlot = {};
  m_dragRect = {};
  m_hoverId = 0;
  m_removing.clear();
  m_order.clear();
  for (auto& item : m_items) m_order.push_back(item->id);
  dropDragLayer();
  stopAutoScroll();
}

void SuperGrid::handleAdd(const GridItem& child) {
  auto item = std::make_unique<Item>();
  item->id = m_nextId++;
  item->item = child;
  // While a dropped tile lands, the list is the drop's order; the landing keeps the new tile.
  std::vector<quint64> order = withAllItems(m_settling ? m_dropOrder : std::vector<quint64>{});
  order.push_back(item->id);
  m_items.push_back(std::move(item));
  commit(order);
}

// Drops unknown ids, then appends missing items in m_items order: {3, 9} with items 1, 3, 5 gives
// {3, 1, 5}.
std::vector<quint64> SuperGrid::withAllItems(std::vector<quint64> order) const {
  std::erase_if(order, [this](quint64 id) { return !find(id); });
  for (const auto& item : m_items)
    if (std::find(order.begin(), order.end(), item->id) == order.end()) order.push_back(item->id);
  return order;
}

// The list the next commit would give: the drop's order while landing, without tiles being
// deleted.
std::vector<GridItem> SuperGrid::pendingChildren() const {
  std::vector<GridItem> out;
  for (quint64 id : withAllItems(m_settling ? m_dropOrder : std::vector<quint64>{})) {
    const Item* item = find(id);
    if (item->deleting || std::find(m_removing.begin(), m_removing.end(), id) != m_removing.end()) continue;
    out.push_back(item->item);
  }
  return out;
}

// Ready with true when no landing was ever started; otherwise the last landing's future.
QFuture<bool> SuperGrid::isTransformCompleter() const {
  if (m_settleFuture) return *m_settleFuture;
  return QtFuture::makeReadyFuture(true);
}

// Scans from the last item, so later tiles win overlaps; deleting tiles and except are skipped.
SuperGrid::Item* SuperGrid::itemAt(QPointF pos, quint64 except) const {
  for (size_t i = m_items.size(); i-- > 0;) {
    const Item& item = *m_items[i];
    if (item.id == except || item.deleting) continue;
    if (displayedRect(item.item.child).contains(pos)) return m_items[i].get();
  }
  return nullptr;
}

void SuperGrid::mousePressEvent(QMouseEvent* event) {
  const bool deleteRunning =
      std::any_of(m_items.begin(), m_items.end(), [](const auto& i) { return i->deleting; });
  // Only a left press while nothing is landing, dragging or being deleted can start a drag.
  if (event->button() != Qt::LeftButton || m_settling || isDragging() || deleteRunning) return;
  if (Item* item = itemAt(event->position(), 0)) {
    m_pressId = item->id;
    m_pressPos = event->position();
  }
}

void SuperGrid::mouseMoveEvent(QMouseEvent* event) {
  if (isDragging()) {
    runGuarded(kWhat, [&] { dragUpdate(event->position()); });
  } else if (m_pressPos && QLineF(*m_pressPos, event->position()).length() > kDragSlop) {
    const quint64 id = m_pressId;
    const QPointF at = *m_pressPos;
    m_pressPos.reset();
    runGuarded(kWhat, [&] {
      startDrag(id, at);
      dragUpdate(event->position());
    });
  }
}

void SuperGrid::mouseReleaseEvent(QMouseEvent* event) {
  m_pressPos.reset();
  if (event->button() != Qt::LeftButton || !isDragging()) return;
  // The card's top-left is the pointer minus the grab offset.
  runGuarded(kWhat, [&] { handleDragEnd(mapToGlobal(event->position() - m_grabOffset)); });
}

void SuperGrid::startDrag(quint64 id, QPointF pos) {
  // Starts from the committed layout with fresh pictures.
  reset();
  measure();
  refreshSnapshots();
  const auto it = std::find_if(m_items.begin(), m_items.end(), [id](const auto& p) { return p->id == id; });
  if (it == m_items.end()) return;
  const int index = int(it - m_items.begin());
  Item& item = **it;
  m_dragId = id;
  m_targetIndex = index;
  // Until a reorder, the tile lands back in its own cell.
  m_dragSlot = m_cells[size_t(index)].topLeft();
  const QRectF rect = m_cells[size_t(index)].translated(gridArea().topLeft());
  m_dragRect = QRectF(mapToGlobal(rect.topLeft()), rect.size());
  // Keeps the pointer on the same spot of the card.
  m_grabOffset = pos - rect.topLeft();
  m_hoverId = 0;
  // The nearest scrolling ancestor is scrolled when the card nears its edge.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
      m_scrollArea = area;
      break;
    }
  }
  auto* layer = new DragLayer(this, item.snapshot, rect.size());
  layer->moveTo(mapToGlobal(pos - m_grabOffset));
  m_dragLayer = layer;
  placeButtons();
  update();
}

void SuperGrid::dragUpdate(QPointF pos) {
  const QPointF global = mapToGlobal(pos);
  const QPointF topLeft = global - m_grabOffset;
  // Only the vertical movement counts for scrolling.
  m_dragRect.moveTop(topLeft.y());
  if (m_dragLayer) static_cast<DragLayer*>(m_dragLayer.data())->moveTo(topLeft);
  autoScroll();

  const Item* over = itemAt(pos, m_dragId);
  const quint64 id = over ? over->id : 0;
  // Each newly entered tile restarts the debounce, so only a tile rested on for kHoverDelay
  // reorders.
  if (id == m_hoverId) return;
  m_hoverId = id;
  if (!id) return;  // leaving a tile does not cancel a pending move
  QPointer<SuperGrid> self(this);
  debouncer().call(
      FunctionTag::handleWill,
      [self, id] {
        if (self) runGuarded(kWhat, [&] { self->handleWill(id); });
      },
      kHoverDelay);
}

// Moves the dragged id to the hovered index: A B C D dragging B (1) over D (3) gives A C D B with
// target 3.
void SuperGrid::handleWill(quint64 id) {
  if (!isDragging() || m_cells.empty()) return;
  const auto it = std::find(m_order.begin(), m_order.end(), id);
  if (it == m_order.end()) return;
  const int pos = int(it - m_order.begin());
  if (pos == m_targetIndex) return;
  const quint64 dragged = m_order[size_t(m_targetIndex)];
  m_order.erase(m_order.begin() + m_targetIndex);
  m_order.insert(m_order.begin() + pos, dragged);
  m_targetIndex = pos;
  transform(m_order);
}

void SuperGrid::transform(std::vector<quint64> order) {
  // Every item continues from where it is drawn now.
  std::vector<QPointF> now;
  for (const auto& item : m_items) now.push_back(displacement(*item));
  for (size_t i = 0; i < m_items.size(); ++i) {
    m_items[i]->from = m_items[i]->to = now[i];
    m_items[i]->moving = true;
  }
  std::vector<QSizeF> sizes;
  std::vector<size_t> indexes;
  for (quint64 id : order) {
    for (size_t i = 0; i < m_items.size(); ++i) {
      if (m_items[i]->id != id) continue;
      // Sizes are the committed cells', so a re-pack only moves tiles.
      sizes.push_back(m_cells[i].size());
      indexes.push_back(i);
    }
  }
  const std::vector<QPointF> places = skylinePack(sizes, m_gridSize, m_mainAxisSpacing, m_crossAxisSpacing);
  for (size_t k = 0; k < indexes.size(); ++k) {
    if (!std::isfinite(places[k].y())) continue;
    // to is an offset from the item's committed cell.
    m_items[indexes[k]]->to = places[k] - m_cells[indexes[k]].topLeft();
  }
  // The landing slot follows the dragged tile's new place.
  if (m_targetIndex >= 0 && size_t(m_targetIndex) < places.size()) m_dragSlot = places[size_t(m_targetIndex)];
  double needed = 0;
  for (size_t k = 0; k < indexes.size(); ++k)
    if (std::isfinite(places[k].y())) needed = std::max(needed, places[k].y() + sizes[k].height());
  // Only grows; commit sets it back to 0.
  if (needed > m_transientHeight) {
    m_transientHeight = needed;
    updateGeometry();
  }
  m_transform.stop();
  motion::run(&m_transform, kTransformMs);
}

void SuperGrid::onTransformFinished() {
  // Deleted items whose gap has closed leave the list together.
  if (m_removing.empty() || isDragging() || m_settling) return;
  std::vector<quint64> order;
  for (const auto& item : m_items)
    if (std::find(m_removing.begin(), m_removing.end(), item->id) == m_removing.end())
      order.push_back(item->id);
  commit(order);
}

void SuperGrid::handleDragEnd(QPointF globalTopLeft) {
  stopAutoScroll();
  // The drop's order is fixed here and m_children follows it before the landing ends.
  m_dropOrder = m_order;
  m_children.clear();
  for (quint64 id : m_dropOrder) m_children.push_back(find(id)->item);
  debouncer().cancel(FunctionTag::handleWill);
  // The copy flies from the release point, in grid coordinates, to the dragged tile's slot.
  m_flyFrom = mapFromGlobal(globalTopLeft) - gridArea().topLeft();
  m_flyTo = m_dragSlot;
  m_settling = true;
  // A previous promise is finished before it is replaced.
  if (m_settlePromise) m_settlePromise->finish();
  m_settlePromise = std::make_unique<QPromise<bool>>();
  m_settlePromise->start();
  m_settleFuture = m_settlePromise->future();
  dropDragLayer();
  placeButtons();
  update();
  m_settle.stop();
  motion::run(&m_settle, m_settleMs);
}

void SuperGrid::onSettled() {
  if (!m_settling) return;
  // Completes the future handed out by isTransformCompleter with true.
  m_settlePromise->addResult(true);
  m_settlePromise->finish();
  m_settling = false;
  // A tile added while this one landed is kept.
  commit(withAllItems(m_dropOrder));
}

void SuperGrid::pressDelete(quint64 id) {
  Item* item = find(id);
  // Ignored for an unknown or already-deleting tile and during a drag or landing.
  if (!item || item->deleting || isDragging() || m_settling) return;
  item->deleting = true;
  if (item->button) item->button->hide();
  // Parented to the grid; commit releases it when the item leaves the list.
  item->shrink = new QVariantAnimation(this);
  item->shrink->setStartValue(0.0);
  item->shrink->setEndValue(1.0);
  item->shrink->setEasingCurve(easeIn());
  connect(item->shrink, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(item->shrink, &QVariantAnimation::finished, this,
          [this, id] { runGuarded(kWhat, [this, id] { handleDelete(id); }); });
  motion::run(item->shrink, kDeleteMs);
}

// Re-packs without every tile being removed; the list is committed when that move ends in
// onTransformFinished.
void SuperGrid::handleDelete(quint64 id) {
  if (!find(id)) return;
  if (std::find(m_removing.begin(), m_removing.end(), id) == m_removing.end()) m_removing.push_back(id);
  std::vector<quint64> order;
  for (const auto& item : m_items)
    if (std::find(m_removing.begin(), m_removing.end(), item->id) == m_removing.end())
      order.push_back(item->id);
  measure();
  transform(order);
}

void SuperGrid::placeButtons() {
  for (const auto& item : m_items) {
    if (item->handle) {
      // A deleting tile's handle is hidden with it.
      const bool shown = !item->deleting && isVisible() && item->item.child;
      if (shown) item->handle->setGeometry(cellPlace(displayedRect(item->item.child)));
      item->handle->setVisible(shown);
    }
    if (!item->button) continue;
    // While a drop settles the tiles are bare drop targets: their buttons come back with the
    // committed list.
    const bool shown = !item->deleting && item->id != m_dragId && !m_settling && isVisible();
    if (shown) {
      const QRectF r = displayedRect(item->item.child);
      // The button's right edge and top stick kOverhang beyond the tile's top-right; 24 is the
      // button's size.
      item->button->move(int(std::lround(r.right() + kOverhang - 24)), int(std::lround(r.top() - kOverhang)));
    }
    item->button->setVisible(shown);
  }
}

void SuperGrid::autoScroll() {
  m_scrollTimer = 0;
  if (!isDragging() || !m_scrollArea) return;
  QScrollBar* bar = m_scrollArea->verticalScrollBar();
  QWidget* viewport = m_scrollArea->viewport();
  const QRectF view(viewport->mapToGlobal(QPointF(0, 0)), viewport->size());
  double step = 0;
  // Scrolls toward the side the card passes, capped at kAutoScrollMaxStep: 35 px above the view
  // gives -20, 8 px gives -8; only while the bar can still move that way.
  if (m_dragRect.top() < view.top() && bar->value() > bar->minimum())
    step = -std::min(view.top() - m_dragRect.top(), kAutoScrollMaxStep);
  else if (m_dragRect.bottom() > view.bottom() && bar->value() < bar->maximum())
    step = std::min(m_dragRect.bottom() - view.bottom(), kAutoScrollMaxStep);
  if (step == 0) return;
  bar->setValue(bar->value() + int(std::lround(step)));
  if (m_scrollTimer) return;
  QPointer<SuperGrid> self(this);
  // The next step comes 25 ms later while the drag lasts.
  m_scrollTimer =
      Scheduler::instance().start(std::chrono::milliseconds(int(1000 / kAutoScrollVelocity)), [self] {
        if (self) runGuarded(kWhat, [&] { self->autoScroll(); });
      });
}

void SuperGrid::stopAutoScroll() {
  if (m_scrollTimer) Scheduler::instance().cancel(m_scrollTimer);
  m_scrollTimer = 0;
}

void SuperGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize delivered while the tiles are pictured is laid out once the pictures are taken.
  if (m_picturing) {
    m_resizedWhilePicturing = true;
    return;
  }
  // During a drag, landing or removal the cells and displacements are in use, so layout waits.
  if (isDragging() || m_settling || !m_removing.empty()) return;
  measure();
  refreshSnapshots();
  placeButtons();
}

void SuperGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Endless: only when motion runs (tests and screenshots keep the tiles straight).
  if (motion::scale() > 0 || motion::manual()) motion::run(&m_shake, 2 * kShakeMs);
  placeButtons();
  scheduleSnapshots();
}

// Tiles show live figures: their pictures are taken again once a second while the grid is shown.
void SuperGrid::scheduleSnapshots() {
  // One timer at a time, and none while hidden.
  if (m_snapshotTimer || !isVisible()) return;
  QPointer<SuperGrid> self(this);
  m_snapshotTimer = Scheduler::instance().start(kSnapshotInterval, [self] {
    if (!self) return;
    self->m_snapshotTimer = 0;
    if (!self->isVisible()) return;
    // Pictures stay fixed during a drag or landing; the timer is still renewed.
    if (!self->isDragging() && !self->m_settling) self->refreshSnapshots();
    self->scheduleSnapshots();
  });
}

void SuperGrid::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_shake.stop();
  // showEvent starts the timer again.
  if (m_snapshotTimer) Scheduler::instance().cancel(m_snapshotTimer);
  m_snapshotTimer = 0;
}

void SuperGrid::paintCard(QPainter& p, QRectF rect, double elevation) const {
  const auto s = theme::colorScheme(this);
  // A shadow only for positive elevation; the half-pixel inset keeps the 1 px border on whole
  // pixels.
  if (elevation > 0) paintShadow(p, rect, kGridCardRadius, elevation, s.shadow);
  p.setPen(QPen(s.surfaceContainerHighest, 1));
  p.setBrush(s.surfaceContainerLow);
  p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kGridCardRadius, kGridCardRadius);
}

void SuperGrid::paintTile(QPainter& p, const Item& item, QRectF rect) const {
  p.save();
  const QPointF c = rect.center();
  p.translate(c);
  // Amplitude scales the swing, turned from radians to degrees; a landing stops the shake.
  if (!m_settling) p.rotate(shakeAngle() * item.amplitude * 180 / std::numbers::pi);
  if (item.shrink) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double v = item.shrink->currentValue().toDouble();
    // v 0..1 scales 1 → 0.4 and fades 1 → 0: at v 0.5 the tile is at 0.7 scale and half opacity.
    p.scale(1 - (1 - kDeletedScale) * v, 1 - (1 - kDeletedScale) * v);
    p.setOpacity(1 - v);
  }
  p.translate(-c);
  p.drawPixmap(rect.topLeft(), item.snapshot);
  p.restore();
}

void SuperGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Pictures turned by the shake (under a degree, always moving) are sampled, not filtered or
  // anti-aliased: that keeps a frame of twelve tiles within a couple of milliseconds, where a
  // filtered turn costs several times that. A shrinking tile is filtered (see paintTile).
  const QPointF origin = gridArea().topLeft();
  for (size_t i = 0; i < m_items.size() && i < m_cells.size(); ++i) {
    const Item& item = *m_items[i];
    const QRectF rect = m_cells[i].translated(origin + displacement(item));
    // The dragged tile's place shows a faint card with its picture at its current displaced rect.
    if (item.id == m_dragId) {
      if (m_settling) continue;  // its place stays empty while the copy flies in
      p.save();
      p.setOpacity(kPlaceholderOpacity);
      p.setRenderHint(QPainter::Antialiasing);
      paintCard(p, rect, 0);
      p.drawPixmap(rect.topLeft(), item.snapshot);
      p.restore();
      continue;
    }
    paintTile(p, item, rect);
  }
  // The landing copy is drawn last, over every tile.
  if (const auto at = flyingCopyPosition()) {
    if (const Item* item = find(m_dragId)) p.drawPixmap(*at, item->snapshot);
  }
}

}  // namespace velmora::ui
