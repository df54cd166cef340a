/*
 * A round button that runs an asynchronous action and hides itself while the action runs. Pressing
 * it plays the animation forward from 1 to 0 and starts a detached coroutine that awaits the
 * action. When the action finishes, the coroutine plays the animation back, or resets it if the
 * button is hidden. m_busy blocks new runs and clicks in the meantime. The shared m_alive flag
 * lets the coroutine find out that the button was destroyed while it was waiting.
 */
#include "views/proxies/delay_test_button.h"

#include <QPainter>

#include "base/guarded.h"
#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"

namespace velmora::views::proxies {

DelayTestButton::DelayTestButton(std::function<QCoro::Task<void>()> action, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)) {
  setObjectName(QStringLiteral("delayTestButton"));
  ui::bindTexts(this, [this] { setAccessibleName(appLocalizations().delay()); });
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // 1 means fully shown and 0 gone, so Forward hides the button and Backward brings it back.
  m_animation.setStartValue(1.0);
  m_animation.setEndValue(0.0);
  m_animation.setEasingCurve(ui::curves::easeInOutBack());
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(this, &QAbstractButton::clicked, this, [this] { run(); });
}

// Flips the flag shared with any pending coroutine, so that coroutine does not touch the destroyed
// object when it resumes.
DelayTestButton::~DelayTestButton() {
  *m_alive = false;
}

double DelayTestButton::value() const {
  // Before any run, an idle animation at time 0 reports full size without relying on the
  // animation's current value.
  if (m_animation.state() == QAbstractAnimation::Stopped && m_animation.currentTime() == 0 && !m_busy)
    return 1.0;
  return m_animation.currentValue().toDouble();
}

bool DelayTestButton::hitButton(const QPoint& pos) const {
  // While busy, no point counts as inside the button, so clicks do nothing.
  return !m_busy && QAbstractButton::hitButton(pos);
}

void DelayTestButton::run() {
  // Also refuses while the return animation is still playing.
  if (m_busy || m_animation.state() == QAbstractAnimation::Running) return;
  m_busy = true;
  ui::motion::run(&m_animation, kDurationMs, QAbstractAnimation::Forward);
  // The coroutine receives a raw pointer plus its own copy of the alive flag, and it checks the
  // flag before touching self after the await.
  auto task = [](DelayTestButton* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    try {
      if (self->m_action) co_await self->m_action();
    } catch (...) {
      logFailure(QStringLiteral("delayTest"), currentExceptionText());
    }
    if (!*alive) co_return;
    self->m_busy = false;
    // A hidden button skips the animation and jumps to time 0, so value() reports 1 again.
    if (self->isVisible())
      ui::motion::run(&self->m_animation, kDurationMs, QAbstractAnimation::Backward);
    else
      self->m_animation.setCurrentTime(0);
    self->update();
  };
  detach(task(this, m_alive), QStringLiteral("delayTest"));
}

void DelayTestButton::paintEvent(QPaintEvent*) {
  // The upper bound of 1.2 leaves room for the overshoot of the ease-in-out-back curve; the
  // opacity is clamped to 1 separately.
  const double v = std::clamp(value(), 0.0, 1.2);
  // Nothing is drawn once the button has nearly vanished.
  if (v <= 0.001) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  p.setOpacity(std::clamp(v, 0.0, 1.0));
  const QPointF c = QRectF(rect()).center();
  // Translating to the centre, scaling, then translating back makes the button shrink about its
  // centre instead of its top-left corner.
  p.translate(c);
  p.scale(v, v);
  p.translate(-c);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  ui::paintShadow(p, box, 16, 6, QColor(0, 0, 0, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(ui::stateLayer(s.primaryContainer, s.onPrimaryContainer, underMouse(), isDown()));
  p.drawRoundedRect(box, 16, 16);
  theme::drawIcon(p, box, "network_ping", s.onPrimaryContainer, 24);
  if (ui::showsFocusRing(this))
    ui::paintFocusRing(p, box, 16, ui::ringColorOn(s.primaryContainer, s.secondary, s.onPrimaryContainer));
}

}  // namespace velmora::views::proxies
