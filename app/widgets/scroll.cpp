#include "widgets/scroll.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "theme/scroll_bar_style.h"
#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/paint.h"

namespace velmora::ui {

CommonScrollBar::CommonScrollBar(Qt::Orientation orientation, bool trackVisibility, bool thumbVisibility,
                                 QWidget* parent)
    : QScrollBar(orientation, parent), m_track(trackVisibility), m_thumb(thumbVisibility) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  theme::ScrollBarActivity::of(this);
}

CommonScrollBar* CommonScrollBar::attach(QAbstractScrollArea* area, bool trackVisibility,
                                         bool thumbVisibility) {
  auto* bar = new CommonScrollBar(Qt::Vertical, trackVisibility, thumbVisibility, area);
  area->setVerticalScrollBar(bar);
  return bar;
}

QSize CommonScrollBar::sizeHint() const {
  // The bar keeps a little room around the thumb, like the toolkit's 6 px bar with margins.
  return orientation() == Qt::Vertical ? QSize(kThickness + 4, 100) : QSize(100, kThickness + 4);
}

bool CommonScrollBar::thumbShown() const {
  return theme::ScrollBarActivity::thumbShown(this, m_thumb, m_hovered, m_dragOffset >= 0);
}

QRect CommonScrollBar::thumbRect() const {
  const int range = maximum() - minimum();
  if (range <= 0) return {};
  const bool vertical = orientation() == Qt::Vertical;
  const int length = vertical ? height() : width();
  const double total = range + pageStep();
  const int thumb = std::max(18, int(std::lround(length * pageStep() / total)));
  const double pos = double(value() - minimum()) / range * (length - thumb);
  const int across = vertical ? width() : height();
  const int off = (across - kThickness) / 2;
  return vertical ? QRect(off, int(std::lround(pos)), kThickness, thumb)
                  : QRect(int(std::lround(pos)), off, thumb, kThickness);
}

int CommonScrollBar::valueAt(double thumbStart) const {
  const bool vertical = orientation() == Qt::Vertical;
  const int length = vertical ? height() : width();
  const QRect t = thumbRect();
  const int thumb = vertical ? t.height() : t.width();
  const double span = std::max(1, length - thumb);
  return minimum() + int(std::lround(std::clamp(thumbStart / span, 0.0, 1.0) * (maximum() - minimum())));
}

void CommonScrollBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  if (m_track && maximum() > minimum()) {
    const bool vertical = orientation() == Qt::Vertical;
    const int off = ((vertical ? width() : height()) - kThickness) / 2;
    const QRectF track =
        vertical ? QRectF(off, 0, kThickness, height()) : QRectF(0, off, width(), kThickness);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(s.onSurface, 15));
    p.drawRoundedRect(track, kRadius / 2.0, kRadius / 2.0);
  }
  if (!thumbShown()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(s.onSurface, m_dragOffset >= 0 || m_hovered ? 128 : 97));
  const QRectF r = thumbRect();
  const double radius = std::min({double(kRadius), r.width() / 2, r.height() / 2});
  p.drawRoundedRect(r, radius, radius);
}

void CommonScrollBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF pos = event->position();
  const QRect t = thumbRect();
  const bool vertical = orientation() == Qt::Vertical;
  if (t.contains(pos.toPoint())) {
    m_dragOffset = vertical ? pos.y() - t.top() : pos.x() - t.left();
    setSliderDown(true);
  } else if (!t.isEmpty()) {
    // A click on the track moves by a page towards it.
    const bool before = vertical ? pos.y() < t.top() : pos.x() < t.left();
    triggerAction(before ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
  }
  update();
}

void CommonScrollBar::mouseMoveEvent(QMouseEvent* event) {
  if (m_dragOffset < 0) return;
  const double at =
      (orientation() == Qt::Vertical ? event->position().y() : event->position().x()) - m_dragOffset;
  setSliderPosition(valueAt(at));
  triggerAction(QAbstractSlider::SliderMove);
}

void CommonScrollBar::mouseReleaseEvent(QMouseEvent*) {
  if (m_dragOffset >= 0) {
    m_dragOffset = -1;
    setSliderDown(false);
    update();
  }
}

void CommonScrollBar::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void CommonScrollBar::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

// ---------------------------------------------------------------------------------------------

namespace {

const char* const kOwnsDrag = "velmoraOwnsDrag";
const char* const kHiddenBars = "velmoraHiddenBars";

// A press-and-drag on this widget already means something else.
bool ownsDrag(const QWidget* w) {
  if (w->property(kOwnsDrag).toBool()) return true;
  if (qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QLineEdit*>(w) ||
      qobject_cast<const QAbstractSpinBox*>(w) || w->inherits("QsciScintillaBase") ||
      w->inherits("QHeaderView"))
    return true;
  if (const auto* label = qobject_cast<const QLabel*>(w))
    return label->textInteractionFlags() & Qt::TextSelectableByMouse;
  if (const auto* text = qobject_cast<const QTextEdit*>(w))
    return text->textInteractionFlags() & Qt::TextSelectableByMouse;
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(w))
    return text->textInteractionFlags() & Qt::TextSelectableByMouse;
  if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
    const auto mode = view->selectionMode();
    return view->dragEnabled() || mode == QAbstractItemView::MultiSelection ||
           mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::ContiguousSelection;
  }
  return false;
}

// The scroll areas a drag from w may move, innermost first; empty when a widget on the way
// takes the drag itself (or the press is on a part of an area other than its content).
std::vector<QPointer<QAbstractScrollArea>> dragAreasAt(QWidget* w) {
  std::vector<QPointer<QAbstractScrollArea>> out;
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (ownsDrag(p)) return {};
    auto* area = qobject_cast<QAbstractScrollArea*>(p);
    if (area && (out.empty() || out.back() != area)) return {};  // on its bars or corner
    if (auto* owner = qobject_cast<QAbstractScrollArea*>(p->parentWidget());
        owner && owner->viewport() == p) {
      if (ownsDrag(owner)) return {};
      out.push_back(owner);
    }
    if (p->isWindow()) break;
  }
  return out;
}

bool scrollsAlong(const QAbstractScrollArea* area, Qt::Orientation along) {
  const QScrollBar* bar = along == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
  return bar && bar->maximum() > bar->minimum();
}

// Moves the content of area by `pixels` along the bar (content following the pointer), as the
// user's own scroll: the bar reports the move as its action.
void dragBy(QAbstractScrollArea* area, Qt::Orientation along, double pixels, double& rest) {
  QScrollBar* bar = along == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
  double unit = 1;
  if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
    const auto mode = along == Qt::Vertical ? view->verticalScrollMode() : view->horizontalScrollMode();
    if (mode == QAbstractItemView::ScrollPerItem)
      unit = std::max(1, along == Qt::Vertical ? view->sizeHintForRow(0) : view->sizeHintForColumn(0));
  }
  rest += pixels / unit;
  const int steps = int(rest);
  if (steps == 0) return;
  rest -= steps;
  bar->setSliderPosition(std::clamp(bar->sliderPosition() - steps, bar->minimum(), bar->maximum()));
}

class DragScroll final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only what reaches a widget is looked at: the window must get every event of the pointer,
    // the release above all, or it keeps the pressed widget as the one the pointer is held on
    // (no hover, no Enter or Leave, until the next click). A move or release of the drag is
    // kept from the widget it is sent to instead.
    if (m_sending || !watched->isWidgetType()) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        return pressed(watched, static_cast<QMouseEvent*>(event));
      case QEvent::MouseMove:
        return moved(static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonRelease:
        return released(static_cast<QMouseEvent*>(event));
      default:
        return false;
    }
  }

 private:
  bool pressed(QObject* watched, QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return false;
    // A press that no widget takes travels on to the parents: only its first receiver counts
    // (it is the one that gets the moves and the release).
    if (m_press && m_press->timestamp == event->timestamp() && m_press->start == event->globalPosition())
      return false;
    auto* target = static_cast<QWidget*>(watched);
    Press press;
    press.target = target;
    press.areas = dragAreasAt(target);
    press.start = press.last = event->globalPosition();
    press.timestamp = event->timestamp();
    m_press = std::move(press);
    return false;
  }

  bool moved(QMouseEvent* event) {
    if (!m_press || m_press->areas.empty()) return false;
    if (!(event->buttons() & Qt::LeftButton)) {
      m_press.reset();
      return false;
    }
    const QPointF at = event->globalPosition();
    if (!m_press->dragging && !startDrag(at)) return false;
    QAbstractScrollArea* area = m_press->area;
    if (!area) {
      m_press.reset();
      return true;
    }
    const QPointF delta = at - m_press->last;
    m_press->last = at;
    if (m_press->axes & Qt::Vertical) dragBy(area, Qt::Vertical, delta.y(), m_press->restY);
    if (m_press->axes & Qt::Horizontal) dragBy(area, Qt::Horizontal, delta.x(), m_press->restX);
    return true;
  }

  // Past the drag distance, the innermost area that scrolls along the movement takes it; the
  // control that got the press is let go (a release far away from it, so it does not act).
  bool startDrag(QPointF at) {
    const QPointF moved = at - m_press->start;
    if (moved.manhattanLength() < QApplication::startDragDistance()) return false;
    const Qt::Orientation along = std::abs(moved.y()) >= std::abs(moved.x()) ? Qt::Vertical : Qt::Horizontal;
    QAbstractScrollArea* chosen = nullptr;
    for (const auto& area : m_press->areas)
      if (area && scrollsAlong(area, along)) {
        chosen = area;
        break;
      }
    if (!chosen) {
      m_press.reset();
      return false;
    }
    m_press->area = chosen;
    m_press->axes = along;
    const Qt::Orientation across = along == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
    if (scrollsAlong(chosen, across)) m_press->axes |= across;
    m_press->dragging = true;
    // From where the press was: the content has followed the pointer from the start.
    m_press->last = m_press->start;
    if (QWidget* target = m_press->target) {
      const QPointF away(-1e6, -1e6);
      QMouseEvent release(QEvent::MouseButtonRelease, away, target->mapToGlobal(away), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      m_sending = true;
      QCoreApplication::sendEvent(target, &release);
      m_sending = false;
    }
    return true;
  }

  bool released(QMouseEvent* event) {
    if (!m_press || event->button() != Qt::LeftButton) return false;
    const bool dragging = m_press->dragging;
    m_press.reset();
    return dragging;
  }

  struct Press {
    QPointer<QWidget> target;
    std::vector<QPointer<QAbstractScrollArea>> areas;
    QPointF start;
    QPointF last;
    QPointer<QAbstractScrollArea> area;
    quint64 timestamp = 0;
    Qt::Orientations axes;
    double restX = 0;
    double restY = 0;
    bool dragging = false;
  };
  std::optional<Press> m_press;
  bool m_sending = false;
};

}  // namespace

void installScrollBehavior() {
  static QPointer<DragScroll> installed;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = new DragScroll(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

void setOwnsDrag(QWidget* widget, bool owns) {
  widget->setProperty(kOwnsDrag, owns);
}

void useHiddenBarScrollBehavior(QAbstractScrollArea* area) {
  area->setProperty(kHiddenBars, true);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool hasHiddenBars(const QAbstractScrollArea* area) {
  return area->property(kHiddenBars).toBool();
}

void useHorizontalScrollBehavior(QAbstractScrollArea* area) {
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---------------------------------------------------------------------------------------------

ScrollToEndBox::ScrollToEndBox(QAbstractScrollArea* area, std::function<void()> cancel, QObject* parent)
    : QObject(parent ? parent : area), m_area(area), m_cancel(std::move(cancel)) {
  m_animation.setPropertyName("value");
  m_animation.setEasingCurve(curves::easeOut());
  if (area) {
    m_animation.setTargetObject(area->verticalScrollBar());
    // The end moves while items keep arriving: aim at the current end.
    connect(area->verticalScrollBar(), &QAbstractSlider::rangeChanged, this, [this](int min, int max) {
      if (m_animation.state() != QAbstractAnimation::Stopped) m_animation.setEndValue(m_endAtTop ? min : max);
    });
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
    connect(area->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
      if (action != QAbstractSlider::SliderNoAction) userScrolled();
    });
  }
}

void ScrollToEndBox::apply(bool itemsDiffer, bool autoScroll) {
  const bool was = m_autoScroll;
  m_autoScroll = autoScroll;
  if (!autoScroll) return;
  if (!was) {
    m_fastToEnd = true;
    tryToEnd([this] { m_fastToEnd = false; });
    return;
  }
  if (itemsDiffer) tryToEnd();
}

void ScrollToEndBox::tryToEnd(std::function<void()> done) {
  // After the list has been laid out with the new items.
  QPointer<ScrollToEndBox> self(this);
  QTimer::singleShot(0, this, [self, done = std::move(done)] {
    if (!self) return;
    // Item views lay out lazily: lay out now so the range includes the new items.
    if (auto* view = qobject_cast<QAbstractItemView*>(self->m_area.data())) view->doItemsLayout();
    QScrollBar* bar = self->m_area ? self->m_area->verticalScrollBar() : nullptr;
    const int end = !bar ? 0 : (self->m_endAtTop ? bar->minimum() : bar->maximum());
    if (!bar || bar->value() == end) {
      if (done) done();
      return;
    }
    self->m_animation.stop();
    self->m_animation.setTargetObject(bar);
    self->m_animation.setStartValue(bar->value());
    self->m_animation.setEndValue(end);
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = connect(&self->m_animation, &QAbstractAnimation::finished, self, [conn, done] {
      QObject::disconnect(*conn);
      if (done) done();
    });
    motion::run(&self->m_animation, kDurationMs);
  });
}

void ScrollToEndBox::userScrolled() {
  if (m_fastToEnd) return;
  if (m_cancel) m_cancel();
}

bool ScrollToEndBox::eventFilter(QObject* watched, QEvent* event) {
  // Wheel scrolls reach the bar and arrive as its actions; a press starts a drag.
  if (watched == m_viewport.data() && event->type() == QEvent::MouseButtonPress && m_pressCancels)
    userScrolled();
  return QObject::eventFilter(watched, event);
}

}  // namespace velmora::ui
