/*
 * Wraps a child widget and counts taps on it. Each tap short of kTaps restarts a one-shot
 * scheduler timer of kResetDelay, and when that timer fires it sets the count to zero. The fifth
 * tap runs the callback guarded and resets. The pending timer id is kept in m_timer and cancelled
 * in the destructor, so the timer's lambda, which captures this, is cancelled before the widget is
 * destroyed.
 */
#include "views/tools/developer_mode_detector.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "base/scheduler.h"
#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/outline.h"

namespace velmora::views {

DeveloperModeDetector::DeveloperModeDetector(QWidget* child, std::function<void()> callback,
                                             Scheduler* scheduler, QWidget* parent)
    : QWidget(parent), m_callback(std::move(callback)), m_scheduler(scheduler) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(child);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("Velmora"));
  setAccessibleDescription(appLocalizations().version());
}

DeveloperModeDetector::~DeveloperModeDetector() {
  cancelTimer();
}

Scheduler& DeveloperModeDetector::scheduler() const {
  // A nullptr scheduler means the process-wide instance.
  return m_scheduler ? *m_scheduler : Scheduler::instance();
}

void DeveloperModeDetector::cancelTimer() {
  // This can be called with no timer pending; the reset then changes nothing.
  if (m_timer) scheduler().cancel(*m_timer);
  m_timer.reset();
}

void DeveloperModeDetector::handleTap() {
  ++m_count;
  // Taps at 0, 0.5, 0.9, 1.3 and 1.8 s each come within 1 s of the one before, so the count
  // reaches 5 at 1.8 s.
  if (m_count >= kTaps) {
    if (m_callback) runGuarded(QStringLiteral("developer mode"), m_callback);
    resetCounter();
    return;
  }
  cancelTimer();
  m_timer = scheduler().start(kResetDelay, [this] {
    // The id is cleared first, so a later cancelTimer does not cancel a timer that has already
    // run.
    m_timer.reset();
    m_count = 0;
  });
}

void DeveloperModeDetector::resetCounter() {
  m_count = 0;
  cancelTimer();
}

void DeveloperModeDetector::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the widget counts, so pressing and then dragging out is not
  // a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) handleTap();
}

void DeveloperModeDetector::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    handleTap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void DeveloperModeDetector::paintEvent(QPaintEvent*) {
  // Draws only a focus ring, and only while focused; the wrapped child paints itself.
  if (!hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  ui::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 12, theme::colorScheme(this).secondary);
}

}  // namespace velmora::views
