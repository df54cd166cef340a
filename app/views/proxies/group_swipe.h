#pragma once

// Swipes over the cards of the tab style: a horizontal drag, or a horizontal wheel or touchpad
// scroll, asks for the neighbouring group. Vertical moves are left to the grid (it scrolls). A
// drag that turns into a swipe lets go of the card it began on, so the card does not act.

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QMouseEvent;
class QWheelEvent;
class QWidget;

namespace velmora::views::proxies {

class GroupSwipe : public QObject {
  Q_OBJECT
 public:
  // step: +1 for the next group (a drag to the leading side, a scroll towards the trailing
  // side), -1 for the one before; mirrored right to left.
  GroupSwipe(QWidget* surface, std::function<void(int step)> onSwipe);

  // A drag counts once it has moved this far, mostly sideways (the drag distance decides
  // between a swipe and a vertical scroll earlier).
  static constexpr int kMinTravel = 48;
  // One notch of a wheel (angle units); a touchpad gesture asks once when it has scrolled as
  // far, and not again until it ends.
  static constexpr int kWheelStep = 120;
  // A pause after which a touchpad's scroll counts as a new gesture.
  static constexpr int kGesturePauseMs = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool mouse(QMouseEvent* event);
  bool wheel(QWheelEvent* event);
  void swipe(double towardsTrailing);

  enum class Drag { none, pending, swiping };
  QPointer<QWidget> m_surface;
  std::function<void(int)> m_onSwipe;
  Drag m_drag = Drag::none;
  QPointF m_start;
  bool m_sending = false;
  int m_wheelRest = 0;
  bool m_gestureUsed = false;
  QElapsedTimer m_lastWheel;
};

}  // namespace velmora::views::proxies
