/*
 * Slides a live page in beside a still picture of the page it replaces. The animation's value t
 * runs from 0 to 1. pageOffset maps t to an x offset that shrinks from one page width to 0, place
 * moves the child page there, and paintEvent draws the picture one width further toward the
 * outgoing side. When the animation finishes, the picture is dropped and the page rests at 0.
 */
#include "views/proxies/page_slide.h"

#include <QPainter>
#include <cmath>

#include "widgets/motion.h"

namespace velmora::views::proxies {

PageSlide::PageSlide(QWidget* page, QWidget* parent) : QWidget(parent), m_page(page) {
  setObjectName(QStringLiteral("pageSlide"));
  page->setParent(this);
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  m_animation.setEasingCurve(ui::curves::ease());
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] {
    place();
    update();
  });
  connect(&m_animation, &QAbstractAnimation::finished, this, [this] {
    m_before = {};
    place();
    update();
  });
}

int PageSlide::pageOffset() const {
  if (m_animation.state() == QAbstractAnimation::Stopped) return 0;
  const double t = m_animation.currentValue().toDouble();
  // Example: width 400, direction 1 and t = 0.25 give 300.
  return int(std::lround(m_direction * (1 - t) * width()));
}

void PageSlide::slide(QPixmap before, bool forward) {
  m_animation.stop();
  m_before = std::move(before);
  // In a right-to-left layout the side the new page comes from is mirrored.
  m_direction = (forward != (layoutDirection() == Qt::RightToLeft)) ? 1 : -1;
  // With no picture or no width there is nothing to slide, so the page is placed at rest at once.
  if (m_before.isNull() || width() <= 0) {
    m_before = {};
    place();
    return;
  }
  ui::motion::run(&m_animation, kDurationMs);
  place();
  update();
}

void PageSlide::place() {
  m_page->setGeometry(pageOffset(), 0, width(), height());
}

void PageSlide::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void PageSlide::paintEvent(QPaintEvent*) {
  if (m_before.isNull() || m_animation.state() == QAbstractAnimation::Stopped) return;
  QPainter p(this);
  p.drawPixmap(QPointF(pageOffset() - m_direction * width(), 0), m_before);
}

}  // namespace velmora::views::proxies
