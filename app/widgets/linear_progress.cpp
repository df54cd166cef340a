#include "widgets/linear_progress.h"

#include <QPainter>

#include "theme/theme.h"
#include "widgets/motion.h"

namespace velmora::ui {

LinearProgress::LinearProgress(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation_(orientation) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (orientation_ == Qt::Vertical)
    setFixedWidth(kThickness);
  else
    setFixedHeight(kThickness);
  run_.setStartValue(0.0);
  run_.setEndValue(1.0);
  run_.setDuration(kCycleMs);
  run_.setLoopCount(-1);
  connect(&run_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LinearProgress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An endless run has no end to jump to: with motion off it stays at its first frame.
  if (motion::scale() > 0 && !motion::manual()) run_.start();
}

void LinearProgress::hideEvent(QHideEvent* event) {
  run_.stop();
  QWidget::hideEvent(event);
}

void LinearProgress::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.fillRect(rect(), s.secondaryContainer);
  const double t = run_.state() == QAbstractAnimation::Running ? run_.currentValue().toDouble() : 0.0;
  const double length = orientation_ == Qt::Vertical ? height() : width();
  // A segment 40 % long that enters at the start and leaves past the end.
  const double seg = 0.4 * length;
  const double from = -seg + t * (length + seg);
  if (orientation_ == Qt::Vertical)
    p.fillRect(QRectF(0, from, width(), seg), s.primary);
  else
    p.fillRect(QRectF(from, 0, seg, height()), s.primary);
}

}  // namespace velmora::ui
