/*
 * Draws and drives the dashboard's start/stop button. A press flips the shared m_start flag and
 * runs the morph at once, then queues a debounced call. That call reads the flag only when it
 * fires and goes either to a handler set with setStatusHandler or to the controller's
 * updateStatus; syncWithRunState then aligns the shown state with the real one. Store watches on
 * init, profiles and run time feed refresh(), which sets visibility and the time text and follows
 * run-state changes made elsewhere. The animation value m_t drives both the icon morph and the
 * width.
 */
#include "views/dashboard/start_button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <array>

#include "base/function.h"
#include "base/guarded.h"
#include "common/utils.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views::dashboard {

namespace {

QFont labelFont() {
  QFont f = ui::textFont(theme::TextRole::titleMedium);
  f.setWeight(QFont::Medium);
  return f;
}

using Quad = std::array<QPointF, 4>;

// The play triangle as two quads (its halves) and the pause symbol as two bars, on a 24 grid.
constexpr Quad kPlayLeft{{{8, 5}, {13.5, 8.5}, {13.5, 15.5}, {8, 19}}};
// The right half is a triangle stored as a quad whose tip repeats one point, so it morphs corner
// for corner into the pause bar.
constexpr Quad kPlayRight{{{13.5, 8.5}, {19, 12}, {19, 12}, {13.5, 15.5}}};
constexpr Quad kPauseLeft{{{6, 5}, {10, 5}, {10, 19}, {6, 19}}};
constexpr Quad kPauseRight{{{14, 5}, {18, 5}, {18, 19}, {14, 19}}};

// Blends each corner linearly, then scales and shifts it. At t 0.5, (8,5) toward (6,5) gives (7,5)
// before the origin is added.
QPolygonF morph(const Quad& from, const Quad& to, double t, QPointF origin, double scale) {
  QPolygonF out;
  for (size_t i = 0; i < 4; ++i) out << origin + (from[i] + (to[i] - from[i]) * t) * scale;
  return out;
}

}  // namespace

StartButton::StartButton(QWidget* parent, Debouncer* debouncer)
    : QAbstractButton(parent), m_debouncer(debouncer), m_start(std::make_shared<bool>(false)) {
  setObjectName(QStringLiteral("startButton"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setContentsMargins(kShadow, kShadow, kShadow, kShadow);
  setMouseTracking(true);
  const Store& store = globalState().store();
  *m_start = store.app().runTime.has_value();
  // Starting at the end state skips the morph for a proxy that is already running when the button
  // is built.
  m_t = *m_start ? 1 : 0;
  m_controller.setStartValue(0.0);
  m_controller.setEndValue(1.0);
  m_controller.setDuration(kMorphMs);
  connect(&m_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_t = v.toDouble();
    // Each animation step can change the width, so the geometry is updated along with the repaint.
    resizeToHint();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] { handleSwitchStart(); });
  watch(this, store, slices({Slice::Init, Slice::Profiles, Slice::RunTime}), [this] { refresh(); });
  refresh();
}

double StartButton::value() const {
  // The raw progress is clamped but the eased result is not, so the width can overshoot briefly
  // near the end.
  return ui::curves::easeOutBack().valueForProgress(std::clamp(m_t, 0.0, 1.0));
}

double StartButton::labelWidth() const {
  return QFontMetricsF(labelFont()).horizontalAdvance(QStringLiteral("00:00:00")) + 16;
}

QSize StartButton::sizeHint() const {
  // At value 0 the width is kSize 56; at 1 it adds labelWidth. The width is clamped to 56..200
  // before the two shadow margins are added.
  const double w = kSize + labelWidth() * value();
  return QSize(int(std::lround(std::clamp(w, double(kSize), double(kMaxWidth)))), kSize) +
         QSize(2 * kShadow, 2 * kShadow);
}

double StartButton::elevation() const {
  return m_hovered && isEnabled() ? ui::FloatingActionButton::kHoverElevation
                                  : ui::FloatingActionButton::kElevation;
}

bool StartButton::hitButton(const QPoint& pos) const {
  return face().contains(pos);
}

void StartButton::resizeToHint() {
  // Grows to the left: the floating button keeps its right edge where the frame put it.
  const QSize hint = sizeHint();
  if (hint == size()) return;
  QRect g = geometry();
  // Keeps the right edge: with right 299 and a hint width of 120, the left edge becomes 180.
  g.setLeft(g.right() + 1 - hint.width());
  g.setHeight(hint.height());
  setGeometry(g);
}

void StartButton::refresh() {
  const Store& store = globalState().store();
  const StartButtonSelectorState state = sel::startButtonSelectorState(store);
  setVisible(state.isInit && state.hasProfile);
  const auto& runTime = store.app().runTime;
  const QString time = Utils::getTimeText(runTime);
  if (time != m_time) {
    m_time = time;
    update();
  }
  const bool running = runTime.has_value();
  // Only a change of the real run state is applied. Otherwise a press that has not yet reached the
  // controller would be undone by the next time tick.
  if (m_lastRunning != running) {
    m_lastRunning = running;
    if (running != *m_start) {
      *m_start = running;
      updateController();
    }
  }
  setAccessibleName(*m_start ? appLocalizations().stop() : appLocalizations().start());
}

void StartButton::syncWithRunState() {
  Debouncer& d = m_debouncer ? *m_debouncer : Debouncer::instance();
  if (d.isPending(FunctionTag::updateStatus)) return;  // a newer press decides
  // Either the store's run time or the global start time counts as running.
  const bool running = globalState().store().app().runTime.has_value() || globalState().startTime.has_value();
  if (running == *m_start) return;
  *m_start = running;
  // m_lastRunning is updated too, so the next refresh does not apply this change a second time.
  m_lastRunning = running;
  updateController();
}

void StartButton::updateController() {
  ui::motion::run(&m_controller, kMorphMs,
                  *m_start ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
  setAccessibleName(*m_start ? appLocalizations().stop() : appLocalizations().start());
}

void StartButton::handleSwitchStart() {
  *m_start = !*m_start;
  updateController();
  // The call reads the flag when it runs, so a burst of presses makes one call with the final
  // state, also when the page has gone meanwhile.
  auto call = [shared = m_start, handler = m_handler, self = QPointer<StartButton>(this)] {
    // A handler set with setStatusHandler takes the place of the controller.
    if (handler) return handler(*shared);
    auto* controller = globalState().appController<controller::AppController>();
    if (!controller) return;
    // A start that failed (the engine did not come up) runs nothing: the button shows that
    // again instead of a stop for a proxy that is not running.
    auto run = [](QPointer<StartButton> button, controller::AppController* c,
                  bool want) -> QCoro::Task<void> {
      auto updating = c->updateStatus(want);
      co_await std::move(updating);
      // The guarded pointer skips the sync if the button was destroyed while the status update was
      // awaited.
      if (button) button->syncWithRunState();
    };
    detach(run(self, controller, *shared), QStringLiteral("updateStatus"));
  };
  Debouncer& d = m_debouncer ? *m_debouncer : Debouncer::instance();
  // Presses are queued under the same tag, so a burst within 300 ms ends in one call.
  d.call(FunctionTag::updateStatus, call, std::chrono::milliseconds(kDebounceMs));
}

void StartButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  // Falls back to onPrimary when the scheme has no valid onPrimaryContainer.
  const QColor fg = s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary;
  const QRectF r = QRectF(face()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The shadow uses the unadjusted face; only the filled shape gets the half-pixel inset.
  ui::paintShadow(p, QRectF(face()), kRadius, elevation(), s.shadow);
  QPainterPath shape;
  shape.addRoundedRect(r, kRadius, kRadius);
  // Clipping keeps the state layer and the focus ring inside the rounded shape.
  p.setClipPath(shape);
  p.fillPath(shape, ui::stateLayer(s.primaryContainer, fg, m_hovered, isDown()));
  if (ui::showsFocusRing(this))
    ui::paintFocusRing(p, r, kRadius, ui::ringColorOn(s.primaryContainer, s.secondary, fg));
  // The icon: play at 0, pause at 1.
  const double t = std::clamp(value(), 0.0, 1.0);
  // Centres the 24-unit icon grid in the 56-px face, 16 px in from the top and left.
  const QPointF origin = QPointF(face().topLeft()) + QPointF((kSize - 24) / 2.0, (kSize - 24) / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(fg);
  p.drawPolygon(morph(kPlayLeft, kPauseLeft, t, origin, 1.0));
  p.drawPolygon(morph(kPlayRight, kPauseRight, t, origin, 1.0));
  // The run time, in a box that opens with the morph.
  if (value() > 0) {
    p.setPen(fg);
    p.setFont(labelFont());
    p.drawText(QRectF(face().left() + kSize, face().top(), labelWidth(), face().height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_time);
  }
}

void StartButton::enterEvent(QEnterEvent* event) {
  // Hover follows the face, not the whole widget, because the shadow margin is part of the widget.
  setHovered(face().contains(event->position().toPoint()));
  QAbstractButton::enterEvent(event);
}

void StartButton::mouseMoveEvent(QMouseEvent* event) {
  // The room around the face is only shadow: the pointer there is not over the button.
  setHovered(face().contains(event->position().toPoint()));
  QAbstractButton::mouseMoveEvent(event);
}

void StartButton::setHovered(bool hovered) {
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  update();
}

void StartButton::leaveEvent(QEvent* event) {
  // Hover is cleared whether or not the pointer last was over the face.
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace velmora::views::dashboard
