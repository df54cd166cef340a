#include "widgets/scroll.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/paint.h"

namespace velmora::ui {

CommonScrollBar::CommonScrollBar(Qt::Orientation orientation, bool trackVisibility, bool thumbVisibility,
                                 QWidget* parent)
    : QScrollBar(orientation, parent),
      m_track(trackVisibility),
      m_thumb(thumbVisibility),
      m_idle(new QTimer(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  m_idle->setSingleShot(true);
  m_idle->setInterval(600);
  connect(m_idle, &QTimer::timeout, this, [this] {
    m_active = false;
    update();
  });
  connect(this, &QScrollBar::valueChanged, this, [this] {
    m_active = true;
    m_idle->start();
    update();
  });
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
  return maximum() > minimum() && (m_thumb || m_active || m_hovered || m_dragOffset >= 0);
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
    m_idle->start();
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
