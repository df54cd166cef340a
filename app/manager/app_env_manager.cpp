/*
 * Draws a rotated "PRE" band in the parent's top-end corner, in a kSize square that lets mouse
 * events through and is visible only when built with isPre. It filters its parent's events and
 * moves itself on every parent resize. It raises itself each time, so the band stays above its
 * sibling widgets.
 */
#include "manager/app_env_manager.h"

#include <QEvent>
#include <QPainter>

#include "theme/theme.h"
#include "theme/typography.h"

namespace velmora::manager {

AppEnvManager::AppEnvManager(bool isPre, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setVisible(isPre);
  parent->installEventFilter(this);
  place();
}

void AppEnvManager::place() {
  setGeometry(parentWidget()->width() - kSize, 0, kSize, kSize);
  raise();
}

bool AppEnvManager::eventFilter(QObject* watched, QEvent* event) {
  // Only the parent's resizes move the band; the event is still passed on, so the parent handles
  // it as usual.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void AppEnvManager::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A band across the corner, turned 45 degrees.
  p.translate(width() / 2.0 + 8, height() / 2.0 - 8);
  p.rotate(45);
  const QRectF band(-kSize, -9, 2 * kSize, 18);
  p.fillRect(band, theme::colorScheme(this).error);
  QFont font = theme::TextStyle{10.2, 12, 900, 0}.font();
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(band, Qt::AlignCenter, QStringLiteral("PRE"));
}

}  // namespace velmora::manager
