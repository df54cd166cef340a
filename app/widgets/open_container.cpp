/*
 * Implements the container transform. OpenContainer holds the element returned by its
 * ClosedBuilder; on a left click, or when that element calls its open callback, it builds the page
 * and pushes an OpenContainerRoute for it onto the window's OverlayHost. The route measures the
 * element's rectangle and takes a picture of it before opening and again when the close starts.
 * Each frame it paints a surface-filled rectangle moving between that rectangle and its own, with
 * the scaled element picture in it and the page picture fading over it. The container hides once
 * the page is fully shown and shows again when the route finishes; a second open while a route is
 * up is ignored.
 */
#include "widgets/open_container.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

OpenContainerRoute::OpenContainerRoute(QWidget* page, OpenContainer* source) : Route(page), m_source(source) {
  // An open that is still running forward when the close starts is marked interrupted, so the way
  // back retraces the opening rather than playing the closing sequence.
  connect(this, &Route::popStarted, this, [this] {
    // Still running forward when the close comes: the opening was interrupted.
    m_interrupted = animation()->state() != QAbstractAnimation::Stopped &&
                    animation()->direction() == QAbstractAnimation::Forward;
    // The element is measured again because it may have moved since the opening, so the shrink
    // ends where it lies now.
    measure();
  });
}

void OpenContainerRoute::measure() {
  // Without a source or a host, the last rectangle and picture are kept.
  if (!m_source || !host()) return;
  // The element's rectangle where it lies now, in the route's coordinates.
  QWidget* top = host()->window();
  // Both top-left corners are mapped to the window and subtracted, which gives the element's
  // offset from the route even though the two lie in different branches of the widget tree.
  const QPoint at = m_source->mapTo(top, QPoint(0, 0)) - mapTo(top, QPoint(0, 0));
  m_begin = QRectF(at, m_source->size());
  m_closed = snapshot(m_source->closedElement());
}

void OpenContainerRoute::prepare() {
  measure();
}

// Forward with t = 0.3: (0.3 − 0.2) / 0.2 = 0.5. While closing, t runs from 1 to 0 with hold 0.6,
// so the page stays opaque down to 0.8, fades out by 0.6, and is gone for the last 60 %.
double OpenContainerRoute::openOpacity(double t, bool reverse) {
  t = std::clamp(t, 0.0, 1.0);
  // Weights 0.2 / 0.2 / 0.6; the flipped sequence takes them in reverse order.
  const double hold = reverse ? 0.6 : 0.2;
  const double fade = 0.2;
  if (t <= hold) return 0.0;
  if (t >= hold + fade) return 1.0;
  return (t - hold) / fade;
}

QRectF OpenContainerRoute::rectAt(double t, bool reverse) const {
  // p is the progress from the element's rectangle (0) to the full route (1). Each edge is mixed
  // on its own, so position and size change together.
  const double p = reverse ? curves::flipped(curves::legacy(), std::clamp(t, 0.0, 1.0))
                           : curves::legacy().valueForProgress(std::clamp(t, 0.0, 1.0));
  const QRectF end = rect();
  auto mix = [p](double a, double b) { return a + (b - a) * p; };
  return QRectF(QPointF(mix(m_begin.left(), end.left()), mix(m_begin.top(), end.top())),
                QPointF(mix(m_begin.right(), end.right()), mix(m_begin.bottom(), end.bottom())));
}

void OpenContainerRoute::paintTransition(QPainter& p, const QPixmap& content, double t) {
  // An interrupted open is drawn with the opening curve and opacity running backwards, because
  // closingSequence() is false for it.
  const bool reverse = closingSequence();
  const QRectF r = rectAt(t, reverse);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRect(r);
  p.setClipPath(clip);
  // The surface fill keeps the rectangle opaque where neither picture covers it.
  p.fillRect(r, theme::colorScheme(this).surface);
  // The closed element, scaled to the rectangle's width (its opacity stays 1).
  if (!m_closed.isNull() && m_begin.width() > 0) {
    // The picture is scaled by width only, keeping its proportions: an element 300 wide in a
    // 600-wide rectangle is drawn at twice its size, and the clip cuts whatever passes the
    // rectangle's bottom. The width check guards the division.
    const double s = r.width() / m_begin.width();
    p.drawPixmap(QRectF(r.topLeft(), m_begin.size() * s), m_closed, QRectF(QPointF(0, 0), m_closed.size()));
  }
  // The page at its full size, aligned top-left and clipped by the rectangle.
  const double opacity = openOpacity(t, reverse);
  if (opacity > 0) {
    p.setOpacity(opacity);
    // The page is drawn unscaled at its own size, so the growing clip reveals it rather than
    // stretching it.
    p.drawPixmap(QRectF(r.topLeft(), content.deviceIndependentSize()), content,
                 QRectF(QPointF(0, 0), content.size()));
  }
  p.restore();
}

OpenContainer::OpenContainer(ClosedBuilder closedBuilder, OpenBuilder openBuilder,
                             std::function<void(RouteResult)> onClosed, QWidget* parent)
    : QWidget(parent), m_openBuilder(std::move(openBuilder)), m_onClosed(std::move(onClosed)) {
  QSizePolicy policy = sizePolicy();
  // Keeping the size while hidden leaves the element's place in the layout while the page is open.
  policy.setRetainSizeWhenHidden(true);
  setSizePolicy(policy);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The builder receives a callback that opens this container. A null result leaves no closed
  // element, and nothing is added to the layout.
  m_closed = closedBuilder([this] { openContainer(); });
  if (m_closed) layout->addWidget(m_closed);
}

void OpenContainer::openContainer() {
  // m_route is a QPointer, so it also clears when the route is deleted.
  if (m_route || !m_openBuilder) return;
  // The close callback handed to the page exists before the route does, so it reads the route
  // through a shared QPointer that is filled in just below. A close after the route has gone does
  // nothing.
  auto route = std::make_shared<QPointer<OpenContainerRoute>>();
  QWidget* page = m_openBuilder([route](RouteResult value) {
    if (*route) (*route)->pop(std::move(value));
  });
  auto* r = new OpenContainerRoute(page, this);
  *route = r;
  m_route = r;
  QPointer<OpenContainer> self(this);
  // Hidden with its size kept once the page covers it; shown again when the page has gone.
  connect(r, &Route::valueChanged, this, [self, r](double) {
    // The container hides only once the opening has fully settled, not during a close.
    if (self && !r->isPopping() && r->value() >= 1.0) self->hide();
  });
  // Showing the container both here and in the done callback covers a route that finishes without
  // the host running that callback.
  connect(r, &Route::finished, this, [self] {
    if (self) self->show();
  });
  // m_route is cleared before onClosed runs, so onClosed may open the container again.
  OverlayHost::of(this)->push(r, [self](RouteResult result) {
    if (!self) return;
    self->m_route = nullptr;
    self->show();
    if (self->m_onClosed) self->m_onClosed(std::move(result));
  });
}

void OpenContainer::mouseReleaseEvent(QMouseEvent* event) {
  // The container opens only if the release lands inside it, so a press dragged off the element
  // does not open it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openContainer();
}

}  // namespace velmora::ui
