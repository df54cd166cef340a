/*
 * Implements the stack of routes drawn over a window. An OverlayHost covers its parent widget,
 * follows its resizes through an event filter and keeps its routes in push order. push parents a
 * route to the host, records the control that opened it and starts its forward animation. Each
 * Route animates a value from 0 to 1 on open and back on pop; a snapshot route hides its content
 * and lets a Cover child paint paintTransition from a picture of it while it moves. When a popped
 * route finishes, the host removes it, returns focus to its opener, then runs the push callback
 * followed by the observers. updateVisibility hides what a settled opaque route covers and
 * restores it when that route leaves.
 */
#include "widgets/overlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "base/scheduler.h"
#include "theme/theme.h"
#include "widgets/color_transition.h"
#include "widgets/focus_order.h"
#include "widgets/motion.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

// Paints the transition frame over the route while its content is hidden (snapshot routes).
class Route::Cover : public QWidget {
 public:
  explicit Cover(Route* route) : QWidget(route), m_route(route) {
    // The cover lets mouse events pass, so they reach the route beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The cover paints from the route's stored picture at its current value; the route updates it
    // on each animation step.
    m_route->paintTransition(p, m_route->m_snapshot, m_route->m_value);
  }

 private:
  Route* m_route;
};

Route::Route(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content) {
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::NoFocus);
  // Reparenting makes the route the content's owner.
  if (m_content) m_content->setParent(this);
  m_cover = new Cover(this);
  // The cover stays hidden until a snapshot transition shows it.
  m_cover->hide();
  // The value runs 0 → 1; the animation's direction decides whether the route is opening or
  // closing.
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  connect(&m_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { onValue(v.toDouble()); });
  connect(&m_animation, &QAbstractAnimation::finished, this, &Route::onAnimationFinished);
  if (auto* theme = theme::Theme::current()) {
    // Each theme change adds one single-shot connection for each ColorTransition under the host's
    // parent.
    connect(theme, &theme::Theme::changed, this, [this] {
      refreshBackdropSoon();
      // Surfaces below that move to the new colours over time are taken again when they arrive.
      if (QWidget* base = host() ? host()->parentWidget() : nullptr)
        for (ColorTransition* moving : base->findChildren<ColorTransition*>())
          connect(
              moving->animation(), &QAbstractAnimation::finished, this, [this] { refreshBackdropSoon(); },
              Qt::SingleShotConnection);
    });
  }
}

// Two refreshes are arranged: a queued one after the events already posted, and one 200 ms later
// for parts of the window that settle afterwards.
void Route::refreshBackdropSoon() {
  // Some of the window below follows a resize only later (a layout that depends on the stored
  // view size, set after the next frame): once things have settled the picture is taken again.
  using namespace std::chrono_literals;
  Scheduler& clock = Scheduler::instance();
  // Cancelling first restarts the 200 ms wait, so a burst of calls leads to a single late refresh.
  clock.cancel(m_backdropSettle);
  // The QPointer guards against the route being deleted before the timer fires.
  m_backdropSettle = clock.start(200ms, [self = QPointer<Route>(this)] {
    if (!self) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    self->refreshBackdrop();
  });
  // The pending flag folds repeated calls into one queued refresh per pass of the event loop.
  if (m_backdropPending) return;
  m_backdropPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_backdropPending = false;
        // The host follows its parent's resize before the parent lays out its own children:
        // the layouts that resize asked for are done first, so the picture shows them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        refreshBackdrop();
      },
      Qt::QueuedConnection);
}

Route::~Route() = default;

// This is nullptr before the route is pushed, or when its parent is not an OverlayHost.
OverlayHost* Route::host() const {
  return qobject_cast<OverlayHost*>(parentWidget());
}

Route* Route::of(const QWidget* widget) {
  // The search starts at widget itself, so it finds the nearest route that contains widget or is
  // widget.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<Route*>(const_cast<QWidget*>(w))) return route;
  }
  return nullptr;
}

bool Route::popOf(const QWidget* widget, RouteResult result) {
  Route* route = of(widget);
  // Returns false when widget lies in no route.
  if (!route) return false;
  route->pop(std::move(result));
  return true;
}

bool Route::animating() const {
  return m_animation.state() != QAbstractAnimation::Stopped;
}

void Route::start() {
  m_started = true;
  // relayout places the content before prepare measures, and the picture is taken only after
  // prepare.
  m_value = 0;
  relayout();
  prepare();
  if (usesSnapshot()) showSnapshot(true);
  motion::run(&m_animation, forwardMs(), QAbstractAnimation::Forward);
}

void Route::showSnapshot(bool refresh) {
  if (refresh) refreshSnapshot();
  if (m_content) m_content->hide();
  m_cover->setGeometry(rect());
  m_cover->show();
  m_cover->raise();
}

void Route::refreshSnapshot() {
  if (!m_content) return;
  m_content->setGeometry(contentRect());
  m_snapshot = snapshot(m_content);
}

void Route::pop(RouteResult result) {
  // A second pop, or a pop after finishing, is ignored, so the first result wins.
  if (m_popping || m_finished) return;
  m_popping = true;
  m_result = std::move(result);
  // The route ignores the mouse while it leaves, so clicks reach whatever lies below it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  emit popStarted();
  if (auto* h = host()) h->updateVisibility();
  // A pop during the opening reuses the picture already shown; a pop after the open settled takes
  // a fresh picture of the content as it is now.
  if (usesSnapshot()) showSnapshot(!animating());
  // The animation runs backward from the current value, so an interrupted open turns round where
  // it stands.
  motion::run(&m_animation, reverseMs(), QAbstractAnimation::Backward);
}

void Route::whenDone(RouteDone done) {
  // Empty callbacks are not stored.
  if (done) m_observers.push_back(std::move(done));
}

void Route::onValue(double v) {
  m_value = v;
  relayout();
  emit valueChanged(v);
  update();
  if (m_cover->isVisible()) m_cover->update();
}

void Route::onAnimationFinished() {
  if (m_popping) {
    // The final value is set to 0 after a backward run, whatever the last step delivered.
    if (m_value > 0.0 && m_animation.direction() == QAbstractAnimation::Backward) m_value = 0.0;
    m_finished = true;
    hide();
    emit finished();
    // The push callback first, then the observers, each with the same result.
    RouteDone done = [first = std::move(m_done), observers = std::move(m_observers)](RouteResult result) {
      if (first) first(result);
      for (const RouteDone& o : observers) o(result);
    };
    // Without a host, the results are delivered directly.
    if (auto* h = host())
      h->routeFinished(this, std::move(m_result), std::move(done));
    else
      done(std::move(m_result));
    return;
  }
  m_value = 1.0;
  relayout();
  // At the end of the open, the cover is swapped for the live content.
  if (usesSnapshot()) {
    m_cover->hide();
    if (m_content) m_content->show();
  }
  // The keyboard goes along into what opened: its first control, or the content itself.
  if (m_content && !isAncestorOf(QApplication::focusWidget())) {
    const QList<QWidget*> stops = readingOrder(m_content);
    (stops.isEmpty() ? m_content.data() : stops.front())->setFocus(Qt::OtherFocusReason);
  }
  // didComplete runs after the content is shown and focused.
  didComplete();
  if (auto* h = host()) h->updateVisibility();
}

void Route::relayout() {
  if (!m_content) return;
  if (usesSnapshot()) {
    m_content->setGeometry(contentRect());
  } else {
    // Routes without a snapshot move their content to match the value on each step.
    m_content->setGeometry(contentRectAt(m_value));
  }
  if (m_cover->isVisible()) m_cover->setGeometry(rect());
}

void Route::paintTransition(QPainter& painter, const QPixmap& content, double t) {
  drawTransformed(painter, content, contentRect(), t, 1.0);
}

void Route::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The barrier is painted with the value, so it follows the open and close.
  paintBarrier(p, m_value);
}

void Route::resizeEvent(QResizeEvent*) {
  relayout();
  // A resize during the animation retakes the picture at the new size.
  if (usesSnapshot() && animating()) refreshSnapshot();
  refreshBackdropSoon();
}

void Route::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // The press is accepted even while popping, so it never propagates to the window.
  if (m_popping) return;
  // A press on the visible content is left to it; only presses on the barrier around it count.
  if (m_content && m_content->isVisible() && m_content->geometry().contains(event->position().toPoint()))
    return;
  // A dismissible barrier closes the route with no result.
  if (barrierDismissible()) pop(std::nullopt);
}

// ---------------------------------------------------------------------------------------------

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("velmoraOverlayHost"));
  trackOpeningControls();
  // The host stays hidden until the first push.
  hide();
  if (parent) {
    setGeometry(parent->rect());
    // The host watches its parent for resizes.
    parent->installEventFilter(this);
  }
}

OverlayHost* OverlayHost::of(QWidget* widget) {
  if (!widget) return nullptr;
  // Hosts that are page scopes are skipped here, so only the window's own stack is found.
  const auto windowHost = [](QObject* o) {
    auto* host = qobject_cast<OverlayHost*>(o);
    return host && !host->isPageScope() ? host : nullptr;
  };
  // Each ancestor and its direct children are searched from widget upward, so a host sitting
  // beside the chain is found. If none is found, any window host is used, and failing that a new
  // one is created on the window.
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* host = windowHost(w)) return host;
    for (QObject* child : w->children())
      if (auto* host = windowHost(child)) return host;
  }
  QWidget* window = widget->window();
  for (OverlayHost* host : window->findChildren<OverlayHost*>())
    if (!host->isPageScope()) return host;
  return new OverlayHost(window);
}

Route* OverlayHost::frontRoute(QWidget* window) {
  if (!window) return nullptr;
  const QList<OverlayHost*> hosts = window->findChildren<OverlayHost*>();
  // Window hosts are tried first, then page scopes whose parent is visible.
  for (OverlayHost* host : hosts)
    if (!host->isPageScope())
      if (Route* top = host->top()) return top;
  for (OverlayHost* host : hosts)
    if (host->isPageScope() && host->parentWidget() && host->parentWidget()->isVisible())
      if (Route* top = host->top()) return top;
  return nullptr;
}

void OverlayHost::push(Route* route, RouteDone done) {
  route->setParent(this);
  route->m_done = std::move(done);
  // The opener is recorded so routeFinished can return focus to it.
  route->m_opener = openingControl(this);
  route->setGeometry(rect());
  // The last entry is the newest route.
  m_routes.emplace_back(route);
  // The host takes input again, since updateVisibility may have made it transparent to the mouse.
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  show();
  raise();
  route->show();
  route->raise();
  // The route is started after it is shown and sized, so its first relayout and picture see its
  // real geometry.
  route->start();
  emit stackChanged();
}

Route* OverlayHost::top() const {
  for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
    // Routes that are popping or finished are skipped, so a leaving route is never top.
    if (*it && !(*it)->isPopping() && !(*it)->isFinished()) return *it;
  }
  return nullptr;
}

// Builds a picture of what lies beneath a route. The parent's window colour goes down first, then
// the parent's background, each visible non-window child of the parent, and the routes below above
// in push order.
QPixmap OverlayHost::grabBelow(const Route* above) {
  QWidget* base = parentWidget();
  if (!base) return {};
  const qreal dpr = base->devicePixelRatioF();
  QPixmap pm(base->size() * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(base->palette().color(QPalette::Window));
  QPainter p(&pm);
  base->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  for (QObject* child : base->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w == this || w->isWindow() || !w->isVisibleTo(base)) continue;
    w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  for (const auto& route : m_routes) {
    // Drawing stops at above. If above is null, it stops at the first deleted route instead.
    if (!route || route == above) break;
    // The painter is in the parent's coordinates, so the host's offset is added to the route's.
    if (route->isVisibleTo(this)) route->render(&p, pos() + route->pos(), QRegion(), QWidget::DrawChildren);
  }
  return pm;
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    for (const auto& route : m_routes) {
      if (route) route->setGeometry(rect());
    }
  }
  // Resize events are only watched here, never consumed.
  return QWidget::eventFilter(watched, event);
}

void OverlayHost::replaceOpeners(const std::function<QWidget*(QWidget*)>& replacement) {
  // A replacement that returns null keeps the current opener.
  for (const auto& route : m_routes)
    if (route && route->m_opener)
      if (QWidget* next = replacement(route->m_opener)) route->m_opener = next;
}

void OverlayHost::routeFinished(Route* route, RouteResult result, RouteDone done) {
  // The route is removed before the callback runs, so the callback sees the stack without it.
  // deleteLater keeps the route valid until then.
  m_routes.erase(std::remove(m_routes.begin(), m_routes.end(), QPointer<Route>(route)), m_routes.end());
  route->deleteLater();
  updateVisibility();
  emit stackChanged();
  // Focus goes back to the control that opened the route, not to the next one in the window.
  QPointer<QWidget> opener = route->m_opener;
  if (opener && !route->isAncestorOf(opener) && opener->isVisible() && opener->isEnabled())
    opener->setFocus(Qt::OtherFocusReason);
  // done runs after focus is restored, so it can move focus elsewhere.
  if (done) done(std::move(result));
}

void OverlayHost::updateVisibility() {
  // Everything below a fully shown page is covered: hide it so it is not painted.
  m_routes.erase(std::remove(m_routes.begin(), m_routes.end(), QPointer<Route>()), m_routes.end());
  // cover is the index of the topmost opaque route that has settled fully open. With a settled
  // page under a dialog that is still opening, cover is 0: both stay visible and the window's
  // children are hidden.
  int cover = -1;
  for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
    Route* r = m_routes[std::size_t(i)];
    if (r->isOpaque() && !r->isPopping() && r->value() >= 1.0 &&
        r->animation()->state() == QAbstractAnimation::Stopped) {
      cover = i;
      break;
    }
  }
  for (int i = 0; i < int(m_routes.size()); ++i) {
    Route* r = m_routes[std::size_t(i)];
    // Routes below cover are hidden; finished routes are left untouched.
    if (!r->isFinished()) r->setVisible(i >= cover);
  }
  if (QWidget* base = parentWidget()) {
    for (QObject* child : base->children()) {
      auto* w = qobject_cast<QWidget*>(child);
      if (!w || w == this || w->isWindow()) continue;
      if (cover >= 0) {
        if (w->isVisible()) {
          // The property marks only the widgets hidden here, so widgets hidden for other reasons
          // are not shown again when the cover leaves.
          w->setProperty("velmoraCovered", true);
          w->hide();
        }
      } else if (w->property("velmoraCovered").toBool()) {
        w->setProperty("velmoraCovered", QVariant());
        w->show();
      }
    }
  }
  const bool any = std::any_of(m_routes.begin(), m_routes.end(),
                               [](const QPointer<Route>& r) { return r && !r->isFinished(); });
  // The host is hidden once no live route remains.
  setVisible(any);
  if (any) raise();
  // Routes on their way out take no input: a click while they leave reaches what they uncover.
  setAttribute(Qt::WA_TransparentForMouseEvents, top() == nullptr);
}

}  // namespace velmora::ui
