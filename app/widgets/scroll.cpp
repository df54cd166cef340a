#include "widgets/scroll.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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

QScrollBar* barOf(QAbstractScrollArea* area, Qt::Orientation along) {
  return along == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// The pixels of one step of the bar: a row or column for item views that scroll by item.
double pixelsPerStep(QAbstractScrollArea* area, Qt::Orientation along) {
  if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
    const auto mode = along == Qt::Vertical ? view->verticalScrollMode() : view->horizontalScrollMode();
    if (mode == QAbstractItemView::ScrollPerItem)
      return std::max(1, along == Qt::Vertical ? view->sizeHintForRow(0) : view->sizeHintForColumn(0));
  }
  return 1;
}

// Moves the content of area by `pixels` along the bar (content following the pointer), as the
// user's own scroll: the bar reports the move as its action.
void dragBy(QAbstractScrollArea* area, Qt::Orientation along, double pixels, double& rest) {
  QScrollBar* bar = barOf(area, along);
  rest += pixels / pixelsPerStep(area, along);
  const int steps = int(rest);
  if (steps == 0) return;
  rest -= steps;
  bar->setSliderPosition(std::clamp(bar->sliderPosition() - steps, bar->minimum(), bar->maximum()));
}

const char* const kFlingName = "velmoraFling";
// Glides under way in the whole program: while there are none, presses, wheels and keys cost
// no look at the areas around them.
int g_flinging = 0;

// Where the pointer was last seen over a window of the program (global), and that window.
QPointer<QWindow> g_pointerWindow;
QPointF g_pointerAt;

// Content that moved under a pointer that did not (a drag's end, a glide, a wheel): Qt tells
// hover only when the pointer moves, so the row it rests on is told now, by a move where it
// stands.
void syncHover() {
  QWindow* window = g_pointerWindow;
  if (!window || QGuiApplication::mouseButtons() != Qt::NoButton) return;
  const QPointF local = window->mapFromGlobal(g_pointerAt);
  if (!QRectF(QPointF(0, 0), QSizeF(window->size())).contains(local)) return;
  QMouseEvent move(QEvent::MouseMove, local, local, g_pointerAt, Qt::NoButton, Qt::NoButton,
                   QGuiApplication::keyboardModifiers());
  QCoreApplication::sendEvent(window, &move);
}

// After the event being handled (a release ends the pointer's hold on the pressed widget only
// once it is delivered).
bool g_syncPending = false;
void syncHoverSoon() {
  if (std::exchange(g_syncPending, true)) return;
  // On the application: a context gone before the turn would leave the next syncs waiting.
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    g_syncPending = false;
    syncHover();
  });
}

// The glide of an area let go during a drag: the content goes on along each bar at the speed of
// the release and decelerates to rest, stopping at the ends. It moves the bars by what it adds,
// so the area may be moved by others meanwhile (a list that keeps its rows in place).
class Fling final : public QVariantAnimation {
 public:
  explicit Fling(QAbstractScrollArea* area) : QVariantAnimation(area), m_area(area) {
    setObjectName(QLatin1String(kFlingName));
    setStartValue(0.0);
    setEndValue(1.0);
    connect(this, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { step(v.toDouble()); });
    connect(this, &QAbstractAnimation::stateChanged, this, [](State now, State before) {
      if (before == Stopped && now != Stopped) ++g_flinging;
      if (before != Stopped && now == Stopped) {
        --g_flinging;
        syncHoverSoon();
      }
    });
  }
  ~Fling() override { stop(); }

  static Fling* of(QAbstractScrollArea* area) {
    return area->findChild<Fling*>(QLatin1String(kFlingName), Qt::FindDirectChildrenOnly);
  }

  // velocity: of the content along each bar in pixels per second (positive: towards the
  // bar's maximum). Returns whether a fling started.
  bool fling(QPointF velocity) {
    stop();
    m_axes.clear();
    double seconds = 0;
    for (const Qt::Orientation along : {Qt::Horizontal, Qt::Vertical}) {
      const double v = along == Qt::Vertical ? velocity.y() : velocity.x();
      QScrollBar* bar = barOf(m_area, along);
      if (!bar || std::abs(v) < FlingSimulation::kMinVelocity) continue;
      // At the end it goes towards: nothing to glide over.
      if ((v > 0 && bar->value() >= bar->maximum()) || (v < 0 && bar->value() <= bar->minimum())) continue;
      m_axes.push_back(Axis{bar, FlingSimulation(v), pixelsPerStep(m_area, along)});
      seconds = std::max(seconds, m_axes.back().simulation.duration());
    }
    if (m_axes.empty() || seconds <= 0) return false;
    m_seconds = seconds;
    motion::run(this, std::max(1, int(std::lround(seconds * 1000))));
    return true;
  }

 private:
  struct Axis {
    QPointer<QScrollBar> bar;
    FlingSimulation simulation;
    double unit = 1;
    int moved = 0;  // steps of the bar added so far
    bool done = false;
  };

  void step(double progress) {
    const double t = progress * m_seconds;
    bool going = false;
    for (Axis& axis : m_axes) {
      if (axis.done || !axis.bar) continue;
      const int target = int(axis.simulation.x(t) / axis.unit);
      const int delta = target - axis.moved;
      if (delta != 0) {
        QScrollBar* bar = axis.bar;
        const int from = bar->value();
        const int to = std::clamp(from + delta, bar->minimum(), bar->maximum());
        bar->setValue(to);
        axis.moved = target;
        // Clamped at an end: it stops there.
        if (to - from != delta) axis.done = true;
      }
      if (t >= axis.simulation.duration()) axis.done = true;
      going = going || !axis.done;
    }
    if (!going && state() != QAbstractAnimation::Stopped) stop();
  }

  QPointer<QAbstractScrollArea> m_area;
  std::vector<Axis> m_axes;
  double m_seconds = 0;
};

// Stops the glides of the areas around w (a press, wheel or key there); returns whether one
// was moving.
bool stopFlingsAround(QWidget* w) {
  if (g_flinging == 0) return false;
  bool stopped = false;
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
      if (Fling* fling = Fling::of(area); fling && fling->state() != QAbstractAnimation::Stopped) {
        fling->stop();
        stopped = true;
      }
    if (p->isWindow()) break;
  }
  return stopped;
}

// The pointer's speed at the release of a drag, from where it was over the last 100 ms: a
// least-squares fit of a parabola to its positions in time, taken at the latest one. A pointer
// that rested 40 ms or more before the release, or a move after such a pause, counts as still.
class DragVelocity {
 public:
  void add(quint64 ms, QPointF at) {
    if (m_samples.size() == kSamples) m_samples.erase(m_samples.begin());
    m_samples.push_back({ms, at});
  }

  QPointF at(quint64 releaseMs) const {
    if (m_samples.empty()) return {};
    const Sample& newest = m_samples.back();
    if (releaseMs > newest.ms && releaseMs - newest.ms >= kRestMs) return {};
    std::vector<const Sample*> used;
    quint64 previous = newest.ms;
    for (auto it = m_samples.rbegin(); it != m_samples.rend(); ++it) {
      if (newest.ms - it->ms > kHorizonMs || previous - it->ms > kRestMs) break;
      used.push_back(&*it);
      previous = it->ms;
    }
    if (used.size() < 3) return {};
    return QPointF(slope(used, newest, &QPointF::x), slope(used, newest, &QPointF::y));
  }

 private:
  struct Sample {
    quint64 ms;
    QPointF at;
  };

  // The fitted speed in pixels per second of one coordinate at the newest sample.
  static double slope(const std::vector<const Sample*>& used, const Sample& newest,
                      qreal (QPointF::*coordinate)() const) {
    // Sums of the normal equations of y = a + b t + c t², t in ms before the newest sample.
    double s[5] = {};
    double r[3] = {};
    for (const Sample* sample : used) {
      const double t = -double(newest.ms - sample->ms);
      const double y = (sample->at.*coordinate)() - (newest.at.*coordinate)();
      double power = 1;
      for (int k = 0; k < 5; ++k) {
        s[k] += power;
        if (k < 3) r[k] += power * y;
        power *= t;
      }
    }
    const auto det3 = [](double a, double b, double c, double d, double e, double f, double g, double h,
                         double i) {
      return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double det = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (std::abs(det) < 1e-9) return 0;
    const double b = det3(s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / det;
    return std::clamp(b * 1000, -FlingSimulation::kMaxVelocity, FlingSimulation::kMaxVelocity);
  }

  static constexpr std::size_t kSamples = 20;
  static constexpr quint64 kHorizonMs = 100;
  static constexpr quint64 kRestMs = 40;
  std::vector<Sample> m_samples;
};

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
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel:
        if (QWidget* top = static_cast<QWidget*>(watched)->window()) {
          g_pointerWindow = top->windowHandle();
          g_pointerAt = static_cast<QSinglePointEvent*>(event)->globalPosition();
        }
        break;
      default:
        break;
    }
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        return pressed(watched, static_cast<QMouseEvent*>(event));
      case QEvent::MouseMove:
        return moved(static_cast<QMouseEvent*>(event));
      case QEvent::MouseButtonRelease:
        return released(static_cast<QMouseEvent*>(event));
      case QEvent::Wheel:
        // Scrolling by other means takes over from a glide; the content moves under the pointer.
        stopFlingsAround(static_cast<QWidget*>(watched));
        syncHoverSoon();
        return false;
      case QEvent::KeyPress:
        stopFlingsAround(static_cast<QWidget*>(watched));
        return false;
      default:
        return false;
    }
  }

 private:
  bool pressed(QObject* watched, QMouseEvent* event) {
    // A press that no widget takes travels on to the parents: only its first receiver counts
    // (it is the one that gets the moves and the release).
    if (m_press && m_press->timestamp == event->timestamp() && m_press->start == event->globalPosition())
      return false;
    auto* target = static_cast<QWidget*>(watched);
    // A press on gliding content stops it; that press (and what follows it short of a drag)
    // only stops it, and reaches nothing under the pointer.
    const bool stopped = stopFlingsAround(target);
    if (event->button() != Qt::LeftButton) return false;
    Press press;
    press.target = target;
    press.areas = dragAreasAt(target);
    press.start = press.last = event->globalPosition();
    press.timestamp = event->timestamp();
    press.stoppedFling = stopped;
    press.velocity.add(event->timestamp(), press.start);
    m_press = std::move(press);
    return stopped;
  }

  bool moved(QMouseEvent* event) {
    if (!m_press || m_press->areas.empty()) return m_press && m_press->stoppedFling;
    if (!(event->buttons() & Qt::LeftButton)) {
      m_press.reset();
      return false;
    }
    const QPointF at = event->globalPosition();
    m_press->velocity.add(event->timestamp(), at);
    if (!m_press->dragging && !startDrag(at)) return m_press && m_press->stoppedFling;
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
    if (QWidget* target = m_press->target; target && !m_press->stoppedFling) {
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
    const Press press = std::move(*m_press);
    m_press.reset();
    if (press.dragging && press.area) {
      // Let go while moving: the content glides on (it moves against the pointer's way).
      const QPointF pointer = press.velocity.at(event->timestamp());
      QPointF content(press.axes & Qt::Horizontal ? -pointer.x() : 0,
                      press.axes & Qt::Vertical ? -pointer.y() : 0);
      Fling* fling = Fling::of(press.area);
      if (!fling) fling = new Fling(press.area);
      if (!fling->fling(content)) syncHoverSoon();
    }
    return press.dragging || press.stoppedFling;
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
    bool stoppedFling = false;
    DragVelocity velocity;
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

QAbstractAnimation* flingOf(QAbstractScrollArea* area) {
  Fling* fling = area ? Fling::of(area) : nullptr;
  return fling && fling->state() != QAbstractAnimation::Stopped ? fling : nullptr;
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
