/*
 * Switches between two children with a slide and a fade. setState takes pixmaps of both children
 * at their preferred sizes, hides the live widgets and runs one 0..1 animation: forward towards
 * the second child, backward towards the first. While the animation runs, paintEvent draws only
 * the pixmaps and sizeHint blends the two children's sizes. When it stops, settle shows the live
 * top child again at the widget's full width.
 */
#include "widgets/cross_slide.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "widgets/motion.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

AnimatedCrossSlide::AnimatedCrossSlide(QWidget* first, QWidget* second, CrossSlideState state, int durationMs,
                                       QWidget* parent)
    : QWidget(parent),
      m_first(first),
      m_second(second),
      m_state(state),
      m_duration(durationMs),
      m_value(state == CrossSlideState::showSecond ? 1.0 : 0.0) {
  for (QWidget* w : {first, second}) {
    if (w) {
      w->setParent(this);
      w->installEventFilter(this);
    }
  }
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_value = v.toDouble();
    updateGeometry();
    update();
  });
  connect(&m_animation, &QAbstractAnimation::finished, this, &AnimatedCrossSlide::settle);
  // Shows the right child at once, hiding the other.
  settle();
}

QWidget* AnimatedCrossSlide::topChild() const {
  return m_state == CrossSlideState::showSecond ? m_second : m_first;
}

void AnimatedCrossSlide::setState(CrossSlideState state) {
  // Setting the current state again does not restart the animation.
  if (state == m_state) return;
  m_state = state;
  // Pictures of both children at their own sizes; the live ones stay hidden meanwhile.
  for (QWidget* w : {m_first.data(), m_second.data()}) {
    if (w) {
      // Each child is resized before its snapshot, so the picture has the child's preferred size
      // rather than its current geometry.
      w->resize(childSize(w));
      w->hide();
    }
  }
  m_firstShot = snapshot(m_first);
  m_secondShot = snapshot(m_second);
  motion::run(
      &m_animation, m_duration,
      state == CrossSlideState::showSecond ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
}

void AnimatedCrossSlide::settle() {
  // Returns while the animation still runs, so the live child appears only once the move has
  // ended.
  if (m_animation.state() != QAbstractAnimation::Stopped) return;
  m_value = m_state == CrossSlideState::showSecond ? 1.0 : 0.0;
  QWidget* top = topChild();
  QWidget* bottom = top == m_first ? m_second : m_first;
  if (bottom) bottom->hide();
  if (top) {
    // The width is the slide's own; the height is the child's preferred height.
    top->setGeometry(QRect(QPoint(0, 0), QSize(width(), childSize(top).height())));
    top->show();
  }
  updateGeometry();
  update();
}

QSize AnimatedCrossSlide::childSize(QWidget* child) const {
  if (!child) return {0, 0};
  return child->sizeHint().expandedTo(child->minimumSizeHint());
}

QSize AnimatedCrossSlide::sizeHint() const {
  const QSize a = childSize(m_first);
  const QSize b = childSize(m_second);
  if (m_animation.state() == QAbstractAnimation::Stopped)
    return m_state == CrossSlideState::showSecond ? b : a;
  // With both heights known, s = 0.5 halfway gives the average size: 100 and 200 px heights give
  // 150.
  const double s = m_sizeCurve.valueForProgress(m_value);
  return QSize(int(std::lround(a.width() + (b.width() - a.width()) * s)),
               int(std::lround(a.height() + (b.height() - a.height()) * s)));
}

void AnimatedCrossSlide::paintEvent(QPaintEvent*) {
  if (m_animation.state() == QAbstractAnimation::Stopped) return;
  QPainter p(this);
  p.setClipRect(rect());
  // As the value goes from 0 to 1, firstA falls from 1 towards 0 and secondA rises from 0, each
  // shaped by its own curve.
  const double firstA = 1.0 - m_firstCurve.valueForProgress(m_value);
  const double secondA = m_secondCurve.valueForProgress(m_value);
  auto draw = [&](const QPixmap& pm, double a, double direction) {
    if (pm.isNull() || a <= 0) return;
    const QSizeF s = pm.deviceIndependentSize();
    p.save();
    // Opacity is capped at 1 in case a curve overshoots.
    p.setOpacity(std::min(1.0, a));
    // The first picture slides left and the second comes in from the right: with a = 0.25 and a
    // 200 px picture, the second is drawn at x = 150.
    p.drawPixmap(QPointF(direction * (1.0 - a) * s.width(), 0), pm);
    p.restore();
  };
  // The child that is going away lies underneath.
  if (m_animation.direction() == QAbstractAnimation::Forward) {
    draw(m_firstShot, firstA, -1);
    draw(m_secondShot, secondA, 1);
  } else {
    draw(m_secondShot, secondA, 1);
    draw(m_firstShot, firstA, -1);
  }
}

void AnimatedCrossSlide::resizeEvent(QResizeEvent*) {
  // Only a visible top child is resized. During a move both children are hidden, and settle sets
  // the geometry afterwards.
  if (QWidget* top = topChild(); top && top->isVisible())
    top->setGeometry(QRect(QPoint(0, 0), QSize(width(), std::max(height(), childSize(top).height()))));
}

bool AnimatedCrossSlide::event(QEvent* event) {
  // A child's layout request means its size hint may have changed; passing it on makes the
  // enclosing layout ask for this widget's sizeHint again.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace velmora::ui
