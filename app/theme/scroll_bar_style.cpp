/*
 * Gives stock scroll bars a thin thumb that shows only while needed. ScrollBarActivity lives as a
 * child of each bar, restarts a scheduler timer on every value change and clears its scrolling
 * flag when the timer fires, repainting the bar both times. ScrollBarStyle, a proxy over the
 * platform style, lays the bar out as one groove with a proportional thumb and no buttons, paints
 * just the thumb when thumbShown allows, and on polish turns hover on and attaches the activity.
 * useScrollBarStyle installs the proxy once per widget application.
 */
#include "theme/scroll_bar_style.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <chrono>
#include <cmath>

#include "base/scheduler.h"
#include "theme/theme.h"

namespace velmora::theme {

// Parented to the bar, so it is destroyed with it; the object name tags it among the bar's
// children.
ScrollBarActivity::ScrollBarActivity(QScrollBar* bar) : QObject(bar), m_bar(bar) {
  setObjectName(QStringLiteral("velmoraScrollBarActivity"));
  connect(bar, &QAbstractSlider::valueChanged, this, &ScrollBarActivity::moved);
}

ScrollBarActivity::~ScrollBarActivity() {
  // Cancelling the pending timer keeps it from firing after the activity is gone.
  if (m_idle) Scheduler::instance().cancel(m_idle);
}

ScrollBarActivity* ScrollBarActivity::of(QScrollBar* bar) {
  // Finding an existing direct child first means repeated polishing never attaches a second
  // activity.
  if (auto* found = bar->findChild<ScrollBarActivity*>(QString(), Qt::FindDirectChildrenOnly)) return found;
  return new ScrollBarActivity(bar);
}

const ScrollBarActivity* ScrollBarActivity::find(const QScrollBar* bar) {
  return bar ? bar->findChild<ScrollBarActivity*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ScrollBarActivity::moved() {
  m_scrolling = true;
  Scheduler& scheduler = Scheduler::instance();
  if (m_idle) scheduler.cancel(m_idle);
  QPointer<ScrollBarActivity> self(this);
  // The QPointer lets the callback return quietly if the activity was destroyed before the timer
  // fired.
  m_idle = scheduler.start(std::chrono::milliseconds(kIdleMs), [self] {
    if (!self) return;
    self->m_idle = 0;
    self->m_scrolling = false;
    if (self->m_bar) self->m_bar->update();
  });
  if (m_bar) m_bar->update();
}

bool ScrollBarActivity::thumbShown(const QScrollBar* bar, bool forced, bool hovered, bool held) {
  // With nothing to scroll the thumb never shows, even when forced.
  if (!bar || bar->maximum() <= bar->minimum()) return false;
  if (forced || hovered || held) return true;
  const ScrollBarActivity* activity = find(bar);
  // A bar that was never polished has no activity and shows its thumb only while hovered or held.
  return activity && activity->scrolling();
}

ScrollBarStyle::ScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  if (metric == PM_ScrollBarExtent) return kExtent;
  if (metric == PM_ScrollBarSliderMin) return kMinThumb;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                     SubControl sub, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
  const QRect r = bar->rect;
  const bool vertical = bar->orientation == Qt::Vertical;
  const int length = vertical ? r.height() : r.width();
  const int range = bar->maximum - bar->minimum;
  int thumb = length;
  int start = 0;
  // With no range the thumb fills the whole length from 0.
  if (range > 0) {
    const double total = double(range) + bar->pageStep;
    // The thumb takes pageStep's share of range + pageStep: length 200, range 300, pageStep 100
    // gives 200·100/400 = 50. It is at least kMinThumb unless the bar is shorter, then the whole
    // length.
    thumb = std::clamp(int(std::lround(length * bar->pageStep / total)), std::min(kMinThumb, length), length);
    // The start maps the slider position into the free span length − thumb, mirrored when
    // upsideDown.
    start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                    bar->upsideDown);
  }
  auto along = [&](int from, int size) {
    return vertical ? QRect(r.left(), r.top() + from, r.width(), size)
                    : QRect(r.left() + from, r.top(), size, r.height());
  };
  switch (sub) {
    case SC_ScrollBarGroove:
      // The groove is the whole rect; the two page areas split it around the thumb.
      return r;
    case SC_ScrollBarSlider:
      return along(start, thumb);
    case SC_ScrollBarSubPage:
      return along(0, start);
    case SC_ScrollBarAddPage:
      return along(start + thumb, length - start - thumb);
    default:  // no arrow buttons, no first/last buttons
      return {};
  }
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar)
    return QProxyStyle::drawComplexControl(control, option, painter, widget);
  // Nothing is drawn, not even a track, when there is nothing to scroll.
  if (bar->maximum <= bar->minimum) return;
  const bool held = bar->state & State_Sunken;
  if (!ScrollBarActivity::thumbShown(qobject_cast<const QScrollBar*>(widget), false,
                                     bool(bar->state & State_MouseOver), held))
    return;
  const ColorScheme s = colorScheme(widget);
  const bool vertical = bar->orientation == Qt::Vertical;
  QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
  // Centres the thumb across the strip: a 10 px strip and a 6 px thumb leave 2 px each side.
  const double inset = ((vertical ? thumb.width() : thumb.height()) - kThickness) / 2.0;
  thumb = vertical ? thumb.adjusted(inset, 0, -inset, 0) : thumb.adjusted(0, inset, 0, -inset);
  const bool active = (bar->state & State_Sunken) ||
                      ((bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider));
  QColor color = s.onSurface;
  // Darker while the thumb is held or the pointer is over the thumb itself, lighter otherwise.
  color.setAlpha(active ? 128 : 97);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(color);
  // Half the smaller side caps the radius so the ends are full semicircles.
  const double radius = std::min({double(kThickness), thumb.width() / 2, thumb.height() / 2});
  painter->drawRoundedRect(thumb, radius, radius);
  painter->restore();
}

int ScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const {
  // A click on the track pages towards it (no jump), as the application's own bar does.
  if (hint == SH_ScrollBar_LeftClickAbsolutePosition || hint == SH_ScrollBar_MiddleClickAbsolutePosition)
    return 0;
  // Its context menu would run a nested event loop.
  if (hint == SH_ScrollBar_ContextMenu) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ScrollBarStyle::polish(QWidget* widget) {
  // The base style is polished first so the changes below are not overwritten.
  QProxyStyle::polish(widget);
  if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
    // Hovering shows the thumb: the bar repaints as the pointer comes and goes.
    bar->setAttribute(Qt::WA_Hover);
    ScrollBarActivity::of(bar);
  }
}

void useScrollBarStyle() {
  // Does nothing without a QApplication, since styles apply only to widgets.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Returns when the proxy is already installed, so repeated calls do not stack proxies.
  if (qobject_cast<ScrollBarStyle*>(QApplication::style())) return;
  // The proxy owns its base: a fresh copy of the platform style, not the application's.
  QApplication::setStyle(new ScrollBarStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace velmora::theme
