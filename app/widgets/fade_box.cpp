/*
 * Implements containers that swap their child with an animation, plus a few small motion widgets.
 * AnimatedSwitcher keeps one current child and a list of Entry records, each pairing a widget with
 * a snapshot pixmap and a 0-to-1 animation. While an entry animates, its real widget is hidden,
 * and paintEvent draws the snapshot with the opacity, scale and turns that look() returns, leaving
 * entries under entering ones. finish removes an entry once its animation ends, deleting a
 * departed widget or showing the current child. FadeScaleBox and FadeRotationScaleBox supply their
 * own look curves and FadeThroughBox a fadeThrough curve. The file also holds a one-shot entrance
 * box, a scaling graphics effect driven by a long-press detector, and a rotating expand icon.
 */
#include "widgets/fade_box.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QVBoxLayout>
#include <cmath>

#include "base/guarded.h"
#include "base/scheduler.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/motion.h"
#include "widgets/snapshot.h"

namespace velmora::ui {

double AnimatedSwitcher::Entry::value() const {
  // An entry without an animation reads as fully done.
  return animation ? animation->currentValue().toDouble() : 1.0;
}

AnimatedSwitcher::AnimatedSwitcher(Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), m_alignment(alignment) {}

AnimatedSwitcher::~AnimatedSwitcher() = default;

void AnimatedSwitcher::setAlignment(Qt::Alignment alignment) {
  m_alignment = alignment;
  // Reuses the geometry code in resizeEvent, which never reads its event, to place the child again
  // under the new alignment.
  resizeEvent(nullptr);
  update();
}

int AnimatedSwitcher::outgoingCount() const {
  int n = 0;
  for (const auto& e : m_entries) n += e->leaving ? 1 : 0;
  return n;
}

QRect AnimatedSwitcher::childRect(const QSize& hint, bool expanding) const {
  // An expanding child fills the whole rect. Any other child takes its hint capped to the
  // switcher's size and is placed by alignment and layout direction; for example, a 300x40 hint in
  // a 200x100 box becomes 200x40.
  if (expanding) return rect();
  return QStyle::alignedRect(layoutDirection(), m_alignment, hint.boundedTo(size()), rect());
}

static QSize preferred(const QWidget* w) {
  const QSize hint = w->sizeHint();
  // A valid hint is raised to the minimum size; without a valid hint the result is the larger of
  // the minimum and the current size.
  return hint.isValid() ? hint.expandedTo(w->minimumSize()) : w->minimumSize().expandedTo(w->size());
}

static bool expands(const QWidget* w) {
  // Only the horizontal policy is checked.
  return w && (w->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag);
}

void AnimatedSwitcher::setChild(QWidget* child, const QString& key) {
  if (child == m_child && key == m_key) return;
  QWidget* old = m_child;
  // This is only true with an old child; the key is compared before m_key is overwritten.
  const bool sameKey = old && key == m_key;
  m_key = key;
  m_child = child;
  if (child) {
    child->setParent(this);
    // Parented and placed at once so the snapshots taken below have the right size.
    child->setGeometry(childRect(preferred(child), expands(child)));
  }
  if (sameKey) {
    // Same key: the new child simply takes the old one's place (and its entrance, if any).
    for (auto& e : m_entries) {
      // A running entrance keeps going with the new widget; the snapshot is retaken so it paints
      // the new content.
      if (!e->leaving && e->widget == old) {
        e->widget = child;
        e->picture = snapshot(child);
      }
    }
    const bool entering = std::any_of(m_entries.begin(), m_entries.end(),
                                      [child](const auto& e) { return !e->leaving && e->widget == child; });
    // Stays hidden while an entrance still runs for it and is shown at once otherwise.
    if (child) child->setVisible(!entering);
    if (old && old != child) old->deleteLater();
    updateGeometry();
    update();
    return;
  }
  if (old) {
    Entry* leaving = nullptr;
    for (auto& e : m_entries) {
      if (!e->leaving && e->widget == old) leaving = e.get();
    }
    // If the old child was still entering and exits run backward, that same entry turns into the
    // leaving one and reverses from where it stands. Otherwise a fresh leaving entry is created
    // after any half-entrance is dropped.
    if (!leaving || !leavingRunsBackward()) {
      if (leaving) {
        // The half-entered child restarts its exit from the beginning.
        leaving->animation->disconnect(this);
        leaving->animation->stop();
        std::erase_if(m_entries, [leaving](const auto& e) { return e.get() == leaving; });
      }
      auto entry = std::make_unique<Entry>();
      entry->widget = old;
      entry->picture = snapshot(old);
      entry->animation = std::make_unique<QVariantAnimation>();
      entry->animation->setStartValue(0.0);
      entry->animation->setEndValue(1.0);
      leaving = entry.get();
      // Leaving entries go to the front and entering ones to the back; paintEvent's two passes fix
      // the drawing order either way.
      m_entries.insert(m_entries.begin(), std::move(entry));
      connect(leaving->animation.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
      connect(leaving->animation.get(), &QAbstractAnimation::finished, this,
              [this, leaving] { finish(leaving); });
      leaving->leaving = true;
      old->hide();
      motion::run(leaving->animation.get(), kDurationMs,
                  leavingRunsBackward() ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    } else {
      leaving->leaving = true;
      // A fresh snapshot, since the widget may have changed since its entrance began.
      leaving->picture = snapshot(old);
      old->hide();
      motion::run(leaving->animation.get(), kDurationMs, QAbstractAnimation::Backward);
    }
  }
  if (child) {
    if (!old) {
      // The first child is shown as it is.
      child->show();
    } else {
      auto entry = std::make_unique<Entry>();
      entry->widget = child;
      entry->picture = snapshot(child);
      entry->animation = std::make_unique<QVariantAnimation>();
      entry->animation->setStartValue(0.0);
      entry->animation->setEndValue(1.0);
      Entry* entering = entry.get();
      m_entries.push_back(std::move(entry));
      connect(entering->animation.get(), &QVariantAnimation::valueChanged, this, [this] { update(); });
      connect(entering->animation.get(), &QAbstractAnimation::finished, this,
              [this, entering] { finish(entering); });
      // The child stays hidden and its snapshot is painted until finish shows it.
      child->hide();
      motion::run(entering->animation.get(), kDurationMs, QAbstractAnimation::Forward);
    }
  }
  updateGeometry();
  update();
}

void AnimatedSwitcher::finish(Entry* entry) {
  auto it =
      std::find_if(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; });
  if (it == m_entries.end()) return;
  // Leaving children end at 0 (backwards) or 1 (fade-through); entering ones at 1.
  const bool leaving = entry->leaving;
  QPointer<QWidget> widget = entry->widget;
  entry->animation->disconnect(this);
  // The animation is the sender of the finished signal being handled, so ownership leaves the
  // unique_ptr and it is deleted later rather than destroyed during its own emission.
  entry->animation.release()->deleteLater();
  m_entries.erase(it);
  if (leaving) {
    // A leaving widget that became the current child again is kept.
    if (widget && widget != m_child) widget->deleteLater();
  } else if (widget && widget == m_child) {
    // An entering widget that is no longer the current child stays hidden.
    widget->setGeometry(childRect(preferred(widget), expands(widget)));
    widget->show();
  }
  update();
}

QSize AnimatedSwitcher::sizeHint() const {
  QSize s = m_child ? preferred(m_child) : QSize(0, 0);
  // The hint also covers every snapshot, so animated content is not clipped.
  for (const auto& e : m_entries) s = s.expandedTo(e->picture.deviceIndependentSize().toSize());
  return s;
}

QSize AnimatedSwitcher::minimumSizeHint() const {
  return m_child ? m_child->minimumSizeHint() : QSize(0, 0);
}

void AnimatedSwitcher::paintEvent(QPaintEvent*) {
  if (m_entries.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Two passes: leaving entries first, entering ones drawn over them.
  for (bool leavingPass : {true, false}) {
    for (const auto& e : m_entries) {
      if (e->leaving != leavingPass) continue;
      const Look l = look(e->value(), e->leaving);
      const QSize size = e->picture.deviceIndependentSize().toSize();
      // An expanding widget is drawn from the top-left at snapshot size; others are aligned like
      // the live child.
      const QRect target = expands(e->widget) && e->widget
                               ? QRect(rect().topLeft(), size)
                               : QStyle::alignedRect(layoutDirection(), m_alignment, size, rect());
      drawTransformed(p, e->picture, target, l.opacity, l.scale, l.turns);
    }
  }
}

void AnimatedSwitcher::resizeEvent(QResizeEvent*) {
  if (m_child) m_child->setGeometry(childRect(preferred(m_child), expands(m_child)));
}

// ---------------------------------------------------------------------------------------------

FadeThroughBox::FadeThroughBox(Qt::Alignment alignment, QWidget* parent)
    : AnimatedSwitcher(alignment, parent) {}

AnimatedSwitcher::Look FadeThroughBox::fadeThrough(double v, bool leaving) {
  v = std::clamp(v, 0.0, 1.0);
  // A leaving child fades out over the first 30%: at v=0.15 the accelerate curve gets progress
  // 0.5, and from v=0.3 it is fully transparent.
  if (leaving) return {1.0 - curves::legacyAccelerate().valueForProgress(std::min(1.0, v / 0.3)), 1.0, 0.0};
  // An entering child stays invisible at scale 0.92 until v=0.3, then fades in and grows to 1 over
  // the remaining 70%; at v=0.65 the decelerate curve gets progress 0.5.
  if (v <= 0.3) return {0.0, 0.92, 0.0};
  const double d = curves::legacyDecelerate().valueForProgress((v - 0.3) / 0.7);
  return {d, 0.92 + 0.08 * d, 0.0};
}

FadeScaleBox::FadeScaleBox(QWidget* parent) : AnimatedSwitcher(Qt::AlignVCenter | Qt::AlignRight, parent) {}

AnimatedSwitcher::Look FadeScaleBox::look(double v, bool leaving) const {
  const double a =
      (leaving ? curves::easeOutBack() : curves::easeInBack()).valueForProgress(std::clamp(v, 0.0, 1.0));
  // Back curves overshoot, so opacity is clamped to [0,1] while the scale 0.4+0.6a is left
  // unclamped and shows the overshoot.
  return {std::clamp(a, 0.0, 1.0), 0.4 + 0.6 * a, 0.0};
}

FadeRotationScaleBox::FadeRotationScaleBox(Qt::Alignment alignment, QWidget* parent)
    : AnimatedSwitcher(alignment, parent) {}

AnimatedSwitcher::Look FadeRotationScaleBox::look(double v, bool leaving) const {
  const double a =
      (leaving ? curves::easeInBack() : curves::easeOutBack()).valueForProgress(std::clamp(v, 0.0, 1.0));
  // Opacity runs 0.6 to 1, scale follows a but never drops below 0, and turns run 0.8 to 1.
  return {std::clamp(0.6 + 0.4 * a, 0.0, 1.0), std::max(0.0, a), 0.8 + 0.2 * a};
}

// ---------------------------------------------------------------------------------------------

FadeScaleEnterBox::FadeScaleEnterBox(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
  if (child) child->setParent(this);
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
  connect(&m_animation, &QAbstractAnimation::finished, this, [this] {
    // Clearing the snapshot stops paintEvent from drawing, and the real child shows instead.
    m_picture = {};
    if (m_child) m_child->show();
    update();
  });
}

std::pair<double, double> FadeScaleEnterBox::transition(double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Opacity reaches 1 at t=0.3 (t=0.15 gives 0.5), while scale grows from 0.7 to 1 along the
  // decelerate curve over the whole run.
  return {std::min(1.0, t / 0.3), 0.7 + 0.3 * curves::legacyDecelerate().valueForProgress(t)};
}

QSize FadeScaleEnterBox::sizeHint() const {
  return m_child ? m_child->sizeHint() : QSize();
}

void FadeScaleEnterBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The entrance plays once, on the first show with a child.
  if (m_played || !m_child) return;
  m_played = true;
  m_child->setGeometry(rect());
  m_picture = snapshot(m_child);
  m_child->hide();
  motion::run(&m_animation, kDurationMs);
}

void FadeScaleEnterBox::paintEvent(QPaintEvent*) {
  // Nothing is painted while idle or without a snapshot, so the child draws itself.
  if (m_animation.state() == QAbstractAnimation::Stopped || m_picture.isNull()) return;
  QPainter p(this);
  const double e = curves::easeInOut().valueForProgress(m_animation.currentValue().toDouble());
  const auto [opacity, scale] = transition(e);
  drawTransformed(p, m_picture, QRectF(rect()), opacity, scale);
}

void FadeScaleEnterBox::resizeEvent(QResizeEvent*) {
  if (m_child) m_child->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------

ScaleEffect::ScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}

void ScaleEffect::setScale(double scale) {
  if (scale == m_scale) return;
  m_scale = scale;
  update();
}

void ScaleEffect::draw(QPainter* painter) {
  // A scale within 1e-6 of 1 draws the source directly, with no pixmap round trip.
  if (std::abs(m_scale - 1.0) < 1e-6) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r(offset, pm.deviceIndependentSize());
  // Scales about the pixmap's centre, so the content shrinks or grows in place.
  painter->translate(r.center());
  painter->scale(m_scale, m_scale);
  painter->translate(-r.center());
  painter->drawPixmap(offset, pm);
  painter->restore();
}

EffectGestureDetector::EffectGestureDetector(QWidget* child, std::function<void()> onLongPress,
                                             QWidget* parent)
    : QWidget(parent), m_child(child), m_onLongPress(std::move(onLongPress)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  m_effect = new ScaleEffect(child);
  child->setGraphicsEffect(m_effect);
  // The filter goes on the child and all of its widget descendants, so a press anywhere inside it
  // counts.
  watch(child);
  m_animation.setEasingCurve(curves::easeOut());
  connect(&m_animation, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { m_effect->setScale(v.toDouble()); });
}

EffectGestureDetector::~EffectGestureDetector() {
  cancelTimer();
}

int EffectGestureDetector::longPressMs() {
  return QGuiApplication::styleHints()->mousePressAndHoldInterval();
}

bool EffectGestureDetector::hasHeightForWidth() const {
  return m_child->hasHeightForWidth();
}

int EffectGestureDetector::heightForWidth(int width) const {
  return m_child->heightForWidth(width);
}

void EffectGestureDetector::watch(QObject* object) {
  object->installEventFilter(this);
  for (QObject* o : object->children())
    if (o->isWidgetType()) watch(o);
}

void EffectGestureDetector::animateTo(double scale) {
  m_target = scale;
  m_animation.stop();
  // Starts from the current scale, so a reversal partway through has no jump.
  m_animation.setStartValue(m_effect->scale());
  m_animation.setEndValue(scale);
  motion::run(&m_animation, kDurationMs);
}

void EffectGestureDetector::cancelTimer() {
  if (m_timer) Scheduler::instance().cancel(*m_timer);
  m_timer.reset();
}

void EffectGestureDetector::fire() {
  if (!m_onLongPress) return;
  // After the event that recognised it: the action may rebuild what holds this detector.
  auto fn = m_onLongPress;
  // Queued, so the callback runs after the current event returns; fn is a copy, so the callback
  // may delete this detector.
  QMetaObject::invokeMethod(
      this, [fn] { runGuarded(QStringLiteral("long press"), fn); }, Qt::QueuedConnection);
}

bool EffectGestureDetector::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      // Parts added later (a badge, a button) count as the child too.
      QObject* added = static_cast<QChildEvent*>(event)->child();
      if (added->isWidgetType()) watch(added);
      break;
    }
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_longPressed = false;
        cancelTimer();
        // Each left press arms a timer for the platform's press-and-hold interval; a release
        // before it fires cancels it.
        m_timer = Scheduler::instance().start(std::chrono::milliseconds(longPressMs()), [this] {
          m_timer.reset();
          m_longPressed = true;
          animateTo(kPressedScale);
          fire();
        });
      }
      break;
    case QEvent::MouseButtonRelease:
      cancelTimer();
      if (m_longPressed) {
        m_longPressed = false;
        animateTo(1.0);
        // The release that ends a long press is no tap.
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) button->setDown(false);
        // The release is consumed, and setDown(false) keeps a button from staying pressed.
        return true;
      }
      break;
    case QEvent::ContextMenu:
      // A context-menu event fires the action at once, without the scale animation, and is
      // consumed.
      if (m_onLongPress) {
        fire();
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

CommonExpandIcon::CommonExpandIcon(bool expanded, QWidget* parent)
    : QWidget(parent), m_expanded(expanded), m_value(expanded ? 1.0 : 0.0) {
  setFixedSize(24, 24);
  m_animation.setStartValue(0.0);
  m_animation.setEndValue(1.0);
  connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    m_value = v.toDouble();
    update();
  });
}

void CommonExpandIcon::setExpanded(bool expanded) {
  if (expanded == m_expanded) return;
  m_expanded = expanded;
  // A running turn reverses where it stands; a resting one starts from its end.
  motion::run(&m_animation, kDurationMs,
              expanded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
}

double CommonExpandIcon::angle() const {
  // A half turn at most: m_value 0 gives 0 degrees and 1 gives 180.
  return 0.5 * curves::legacy().valueForProgress(std::clamp(m_value, 0.0, 1.0)) * 360.0;
}

void CommonExpandIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  p.translate(c);
  p.rotate(angle());
  p.translate(-c);
  theme::drawIcon(p, QRectF(rect()), "expand_more", theme::colorScheme(this).onSurfaceVariant, 24);
}

double proxyDecoratorScale(double v) {
  // Grows from 1.0 to 1.02 along ease-in-out as v runs from 0 to 1.
  return 1.0 + 0.02 * curves::easeInOut().valueForProgress(std::clamp(v, 0.0, 1.0));
}

}  // namespace velmora::ui
