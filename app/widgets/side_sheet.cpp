/*
 * Draws and shows the modal side sheet. SideSheet is a surface-coloured column capped at maxWidth
 * around the content. ModalSideSheetRoute slides it in from the right edge and draws a barrier
 * that fades in, optionally over a blurred copy of what lies below the route. That blurred image
 * is taken in prepare, and refreshBackdrop takes it again only once one exists.
 */
#include "widgets/side_sheet.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

SideSheet::SideSheet(QWidget* content, int maxWidth, QWidget* parent)
    : QWidget(parent), m_child(content), m_maxWidth(maxWidth) {
  setObjectName(QStringLiteral("SideSheet child"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (content) layout->addWidget(content);
  setMaximumWidth(maxWidth);
}

void SideSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), theme::colorScheme(this).surface);
}

ModalSideSheetRoute::ModalSideSheetRoute(QWidget* content, int maxWidth, std::optional<BlurFilter> filter,
                                         bool isScrollControlled)
    : Route(new SideSheet(content, maxWidth)), m_filter(filter), m_scrollControlled(isScrollControlled) {}

double ModalSideSheetRoute::slide(double t) {
  return curves::standardDecelerate().valueForProgress(std::clamp(t, 0.0, 1.0));
}

QRect ModalSideSheetRoute::contentRectAt(double t) const {
  const int w = sheet() ? sheet()->maxWidth() : 0;
  // x is width − w·slide(t): for a route 1200 wide and a sheet 360 wide, t 0 gives 1200 (off the
  // right edge) and t 1 gives 840.
  const double x = width() - w * slide(t);
  return QRect(int(std::lround(x)), 0, w, height());
}

void ModalSideSheetRoute::prepare() {
  grabBackground();
}

void ModalSideSheetRoute::grabBackground() {
  // Cleared first, so with no filter or no host the barrier draws no image.
  m_background = {};
  if (!m_filter) return;
  if (OverlayHost* h = host()) m_background = gaussianBlur(h->grabBelow(this).toImage(), m_filter->sigma);
}

void ModalSideSheetRoute::refreshBackdrop() {
  if (m_background.isNull()) return;  // not shown yet, or nothing is blurred
  grabBackground();
  update();
}

void ModalSideSheetRoute::paintBarrier(QPainter& p, double t) {
  // The blurred image appears only once t is above 0; the barrier alpha follows the ease curve of
  // t, clamped to 0–1.
  if (!m_background.isNull() && t > 0) p.drawImage(QRectF(rect()), m_background);
  QColor barrier = QColor::fromRgba(kBarrier);
  barrier.setAlphaF(barrier.alphaF() * std::clamp(curves::ease().valueForProgress(t), 0.0, 1.0));
  p.fillRect(rect(), barrier);
}

ModalSideSheetRoute* showModalSideSheet(QWidget* context, QWidget* content, int maxWidth,
                                        std::optional<BlurFilter> filter, RouteDone done,
                                        bool isScrollControlled) {
  OverlayHost* host = OverlayHost::of(context);
  auto* route = new ModalSideSheetRoute(content, maxWidth, filter, isScrollControlled);
  // The route is returned so callers can reach it after the push.
  host->push(route, std::move(done));
  return route;
}

}  // namespace velmora::ui
