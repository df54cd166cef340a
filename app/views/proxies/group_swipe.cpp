#include "views/proxies/group_swipe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>
#include <cstdlib>

namespace velmora::views::proxies {

GroupSwipe::GroupSwipe(QWidget* surface, std::function<void(int step)> onSwipe)
    : QObject(surface), m_surface(surface), m_onSwipe(std::move(onSwipe)) {
  surface->installEventFilter(this);
}

bool GroupSwipe::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_surface || m_sending) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      return mouse(static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
      return wheel(static_cast<QWheelEvent*>(event));
    default:
      return false;
  }
}

bool GroupSwipe::mouse(QMouseEvent* event) {
  const QPointF at = event->globalPosition();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      m_drag = event->button() == Qt::LeftButton ? Drag::pending : Drag::none;
      m_start = at;
      return false;
    case QEvent::MouseMove: {
      if (m_drag == Drag::none) return false;
      if (!(event->buttons() & Qt::LeftButton)) {
        m_drag = Drag::none;
        return false;
      }
      if (m_drag == Drag::swiping) return true;
      const QPointF moved = at - m_start;
      if (moved.manhattanLength() < QApplication::startDragDistance()) return false;
      if (std::abs(moved.x()) <= std::abs(moved.y())) {
        m_drag = Drag::none;  // a vertical drag: the grid's
        return false;
      }
      m_drag = Drag::swiping;
      // Let go of the card pressed, far away from it, so it does not act on the release.
      const QPointF away(-1e6, -1e6);
      QMouseEvent release(QEvent::MouseButtonRelease, away, m_surface->mapToGlobal(away), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      m_sending = true;
      QCoreApplication::sendEvent(m_surface, &release);
      m_sending = false;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (event->button() != Qt::LeftButton) return false;
      const bool swiping = m_drag == Drag::swiping;
      m_drag = Drag::none;
      if (!swiping) return false;
      const QPointF moved = at - m_start;
      if (std::abs(moved.x()) >= kMinTravel && std::abs(moved.x()) > std::abs(moved.y()))
        swipe(-moved.x());  // the content follows the pointer: a drag to the left shows the next
      return true;
    }
    default:
      return false;
  }
}

bool GroupSwipe::wheel(QWheelEvent* event) {
  // A touchpad's gesture begins and ends with events that scroll nothing.
  if (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd) {
    m_wheelRest = 0;
    m_gestureUsed = false;
  }
  const QPoint delta = event->angleDelta();
  if (std::abs(delta.x()) <= std::abs(delta.y())) return false;  // the grid scrolls
  if (event->phase() == Qt::ScrollMomentum) {                    // the gesture has asked already
    event->accept();
    return true;
  }
  if (!m_lastWheel.isValid() || m_lastWheel.elapsed() > kGesturePauseMs) {
    m_wheelRest = 0;
    m_gestureUsed = false;
  }
  m_lastWheel.restart();
  m_wheelRest += delta.x();
  // Qt gives a scroll towards the right as a negative x.
  // A touchpad (phases, pixels, or steps finer than a notch, as X11 gives them): one group per
  // gesture, which ends with its last event or a pause.
  if (event->phase() != Qt::NoScrollPhase || !event->pixelDelta().isNull() || delta.x() % kWheelStep != 0) {
    if (!m_gestureUsed && std::abs(m_wheelRest) >= kWheelStep) {
      m_gestureUsed = true;
      swipe(-m_wheelRest);
    }
  } else {
    // A wheel: one group per notch.
    while (std::abs(m_wheelRest) >= kWheelStep) {
      const int notch = m_wheelRest > 0 ? kWheelStep : -kWheelStep;
      m_wheelRest -= notch;
      swipe(-notch);
    }
  }
  event->accept();
  return true;
}

void GroupSwipe::swipe(double towardsTrailing) {
  int step = towardsTrailing > 0 ? 1 : -1;
  if (m_surface && m_surface->layoutDirection() == Qt::RightToLeft) step = -step;
  if (m_onSwipe) m_onSwipe(step);
}

}  // namespace velmora::views::proxies
