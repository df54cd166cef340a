/*
 * Provides page navigation: a Navigator holds a root page beneath an OverlayHost, and push() finds
 * a host for a context widget and stacks a PageRoute on it. Outside the mobile view the nearest
 * page-scope navigator is tried first, then the nearest window-level navigator or any in the
 * window, and last OverlayHost::of. A PageRoute paints its transition over a snapshot of what lies
 * below, taken in prepare() and again when a pop starts. The view mode comes from an installed
 * source function, or else from the window's width.
 */
#include "widgets/navigator.h"

#include <QPainter>
#include <QResizeEvent>

#include "models/app_state.h"
#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/pop_scope.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

namespace {
std::function<ViewMode(const QWidget*)>& viewModeSource() {
  // Empty by default, in which case viewModeFor() decides by the window's width.
  static std::function<ViewMode(const QWidget*)> source;
  return source;
}
}  // namespace

ViewMode viewModeFor(const QWidget* widget) {
  if (viewModeSource()) return viewModeSource()(widget);
  const QWidget* window = widget ? widget->window() : nullptr;
  // A null widget, or one without a window, passes width 0 to viewModeOf.
  return viewModeOf(window ? window->width() : 0);
}

void setViewModeSource(std::function<ViewMode(const QWidget*)> source) {
  viewModeSource() = std::move(source);
}

PageRoute::PageRoute(QWidget* page, Transition transition) : Route(page), m_transition(transition) {
  connect(this, &Route::popStarted, this, [this] {
    // The snapshot is taken again at the start of a pop, so the reverse transition shows the page
    // below as it is now.
    if (auto* h = host()) m_below = h->grabBelow(this);
  });
}

void PageRoute::prepare() {
  if (auto* h = host()) m_below = h->grabBelow(this);
}

void PageRoute::paintTransition(QPainter& p, const QPixmap& content, double t) {
  const QRectF r = rect();
  if (m_transition == Transition::fade) {
    // Fade: the page below is drawn in full, and the new content is drawn over it by
    // drawTransformed at progress t.
    p.drawPixmap(r, m_below, QRectF(QPointF(0, 0), m_below.size()));
    drawTransformed(p, content, r, t, 1.0);
    return;
  }
  // Horizontal shared axis: the old page fades out and moves left during the first 30 %, the
  // new one fades in from the right over the rest, on the surface colour.
  const theme::ColorScheme scheme = theme::colorScheme(this);
  p.fillRect(r, scheme.surface);
  const double slide = 30.0;
  const double move = curves::legacy().valueForProgress(t);
  // Example: at t = 0.15 the old page's fade is at progress 0.5 and the new page is invisible; at
  // t = 0.65 the new page's fade-in is at progress 0.5.
  const double outOpacity = 1.0 - curves::legacyAccelerate().valueForProgress(std::min(1.0, t / 0.3));
  const double inOpacity = t <= 0.3 ? 0.0 : curves::legacyDecelerate().valueForProgress((t - 0.3) / 0.7);
  if (outOpacity > 0) {
    p.save();
    p.setOpacity(outOpacity);
    // The old page slides up to 30 px to the left while the new one comes in from 30 px to the
    // right.
    p.drawPixmap(r.translated(-slide * move, 0), m_below, QRectF(QPointF(0, 0), m_below.size()));
    p.restore();
  }
  if (inOpacity > 0) {
    p.save();
    p.setOpacity(inOpacity);
    p.drawPixmap(r.translated(slide * (1.0 - move), 0), content, QRectF(QPointF(0, 0), content.size()));
    p.restore();
  }
}

// ---------------------------------------------------------------------------------------------

Navigator::Navigator(QWidget* parent) : QWidget(parent), m_host(new OverlayHost(this)) {
  setObjectName(QStringLiteral("velmoraNavigator"));
}

void Navigator::setRoot(QWidget* page) {
  // Setting the same page again does nothing; a replaced root is deleted later, not at once.
  if (m_root == page) return;
  if (m_root) m_root->deleteLater();
  m_root = page;
  if (page) {
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->lower();
  }
  // Raising the host after lowering the root keeps every route above the page.
  m_host->raise();
}

void Navigator::setPageScope(bool on) {
  m_pageScope = on;
  m_host->setPageScope(on);
}

Navigator* Navigator::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w));
    // Page-scope navigators are skipped; if no ancestor qualifies, the first window-level one in
    // the window is used.
    if (nav && !nav->isPageScope()) return nav;
  }
  if (!widget) return nullptr;
  for (Navigator* nav : widget->window()->findChildren<Navigator*>())
    if (!nav->isPageScope()) return nav;
  return nullptr;
}

Navigator* Navigator::pageScopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    // The first navigator found decides: a page scope is returned, and any other navigator gives
    // null.
    if (auto* nav = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
      return nav->isPageScope() ? nav : nullptr;
    // Sheets, dialogs and popups lie above the whole window: what they open goes there too.
    if (auto* route = qobject_cast<Route*>(const_cast<QWidget*>(w)))
      if (route->host() && !route->host()->isPageScope()) return nullptr;
  }
  return nullptr;
}

PageRoute* Navigator::push(QWidget* context, QWidget* page, RouteDone done) {
  OverlayHost* host = nullptr;
  const ViewMode mode = viewModeFor(context);
  // The mobile view ignores page scopes, so every push there goes to the window-level host with
  // the shared-axis transition.
  if (Navigator* scope = mode == ViewMode::mobile ? nullptr : pageScopeOf(context))
    host = scope->overlay();
  else if (Navigator* nav = of(context))
    host = nav->overlay();
  else
    host = OverlayHost::of(context);
  // With no host the page is deleted and done gets no result, so callers must not touch the page
  // after a null return.
  if (!host) {
    delete page;
    if (done) done(std::nullopt);
    return nullptr;
  }
  const auto transition =
      mode == ViewMode::mobile ? PageRoute::Transition::sharedAxis : PageRoute::Transition::fade;
  auto* route = new PageRoute(page, transition);
  host->push(route, std::move(done));
  return route;
}

bool Navigator::canPop() const {
  // Only routes count, never the root page, so a navigator that shows only its root cannot pop.
  return m_host->top() != nullptr;
}

void Navigator::pop(RouteResult result) {
  // Popping with no route on the host does nothing.
  if (Route* top = m_host->top()) top->pop(std::move(result));
}

void Navigator::showEvent(QShowEvent* event) {
  // Escape and the mouse's back button of this window go through the back chain.
  back::install(window());
  QWidget::showEvent(event);
}

void Navigator::resizeEvent(QResizeEvent*) {
  // Only the root follows the navigator's size here.
  if (m_root) m_root->setGeometry(rect());
}

}  // namespace velmora::ui
