/*
 * Implements a segmented tab bar: equal segments 1 px apart, with a thumb that springs to the
 * highlighted segment. The owner holds the value. The bar emits valueChanged on a tap, a drag end,
 * an arrow key or an accessible press, and it moves the thumb only when setGroupValue is called;
 * the one exception is during a thumb drag, where the highlight follows the pointer. Pointer input
 * passes through a gesture state (none, pending, drag). A press becomes a drag once it moves past
 * the slop or is held for 500 ms. Each segment runs its own fade, weight and scale animations,
 * which refreshSegments retargets from the pressed and highlighted indices.
 */
#include "widgets/tab_bar.h"

#include "base/scheduler.h"

#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/paint.h"
#include "widgets/scroll.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

namespace {

constexpr int kSpringMs = 412;
constexpr int kLabelFadeMs = 470;
constexpr int kLabelWeightMs = 200;
constexpr double kHighlightedWeight = 600, kLabelWeight = 500;
constexpr double kSeparatorWidth = 1;
constexpr double kMinHeight = 28;
constexpr double kLabelPadding = 20;
constexpr double kPressedScale = 0.95;
constexpr double kTabDragSlop = 1;  // a precise pointer starts a drag after 1 px
constexpr double kTapSlop = 18;     // beyond this a press is no longer a tap
constexpr int kLongPressMs = 500;

// Damping 44.8799 = 2·√503.551 (to the precision given): the spring is critically damped, so
// x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = damping / 2.
constexpr double kOmega = 44.8799 / 2;

// The animation's progress is mapped onto the spring at progress × 0.412 s. At that time ωt ≈
// 9.25, so x ≈ 1 − 10.25·e^−9.25 ≈ 0.999; progress 1 is forced to exactly 1 so the spring lands on
// its target.
qreal springProgress(qreal progress) {
  return progress >= 1 ? 1.0 : velmora::ui::thumbSpring(progress * kSpringMs / 1000.0);
}

// This is the easing for the thumb's movement, the thumb's scale and every segment's label scale.
QEasingCurve springEasing() {
  QEasingCurve curve;
  curve.setCustomType(springProgress);
  return curve;
}

// The pixel size is multiplied by the theme's text scale (1 without a theme), rounded, and kept at
// least 1. The animated fractional weight is rounded as well, so 553.4 is drawn as 553.
QFont labelFont(double weight, double pixelSize) {
  QFont f = textFont(theme::TextRole::labelLarge);
  const auto* theme = theme::Theme::current();
  f.setPixelSize(std::max(1, qRound(pixelSize * (theme ? theme->textScale() : 1.0))));
  f.setWeight(QFont::Weight(qRound(weight)));
  return f;
}

QFont labelFont(bool bold, double pixelSize) {
  return labelFont(bold ? kHighlightedWeight : kLabelWeight, pixelSize);
}

// t = 0 gives a and t = 1 gives b; values of t outside 0..1 extrapolate.
double lerpTab(double a, double b, double t) {
  return a + (b - a) * t;
}

QRectF lerpTab(const QRectF& a, const QRectF& b, double t) {
  return {lerpTab(a.left(), b.left(), t), lerpTab(a.top(), b.top(), t), lerpTab(a.width(), b.width(), t),
          lerpTab(a.height(), b.height(), t)};
}

// Each segment exposed as a page tab: selected state and a press action.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  // m_bar is a QPointer, so isValid turns false once the bar is destroyed. It also turns false
  // when setChildren has shortened the list below this index.
  SegmentAccessible(CommonTabBar* bar, int index) : m_bar(bar), m_index(index) {}
  bool isValid() const override { return m_bar && m_index < m_bar->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_bar->window()->windowHandle(); }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? m_bar->children()[size_t(m_index)].second : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    // The segment rectangle is mapped to screen coordinates, as accessibility clients expect.
    const QRect local = m_bar->segmentRect(m_index).toAlignedRect();
    return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    // A segment counts as selected when it holds the owner's value, not the highlighted one, which
    // can differ during a thumb drag.
    s.selected = m_bar->children()[size_t(m_index)].first == m_bar->groupValue();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  // The press action only emits valueChanged, and only when the value is new. Selection follows
  // once the owner calls setGroupValue.
  void doAction(const QString& name) override {
    if (name == pressAction() && m_bar->children()[size_t(m_index)].first != m_bar->groupValue())
      emit m_bar->valueChanged(m_bar->children()[size_t(m_index)].first);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<CommonTabBar> m_bar;
  int m_index;
};

class TabBarAccessible : public QAccessibleWidget {
 public:
  explicit TabBarAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTabList) {}
  CommonTabBar* bar() const { return static_cast<CommonTabBar*>(widget()); }
  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Segment interfaces are created on first request and rebuilt whenever the count changes.
    // Going from 3 to 4 segments, for example, deletes all 3 ids and registers 4 new ones. With
    // the count unchanged, the ids are kept and names are read by index, so renamed labels show at
    // once.
    if (m_children.size() != size_t(childCount())) {
      for (QAccessible::Id id : m_children) QAccessible::deleteAccessibleInterface(id);
      m_children.clear();
      for (int i = 0; i < childCount(); ++i)
        m_children.push_back(QAccessible::registerAccessibleInterface(new SegmentAccessible(bar(), i)));
    }
    return QAccessible::accessibleInterface(m_children[size_t(index)]);
  }
  // Matches by pointer through child(i), which also rebuilds the cached list if the count has
  // changed.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < childCount(); ++i)
      if (this->child(i) == child) return i;
    return -1;
  }
  // Registered interfaces belong to the accessibility registry until deleted, so every id this bar
  // created is released here.
  ~TabBarAccessible() override {
    for (QAccessible::Id id : m_children) QAccessible::deleteAccessibleInterface(id);
  }

 private:
  mutable std::vector<QAccessible::Id> m_children;
};

// Matches the fully qualified class name reported by the meta-object, namespace included.
QAccessibleInterface* tabBarAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("velmora::ui::CommonTabBar") && object && object->isWidgetType())
    return new TabBarAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}  // namespace

// The displacement of a critically damped spring going from 0 to 1: it is 0 at 0 s and approaches
// 1 without overshoot.
double thumbSpring(double seconds) {
  return 1 - (1 + kOmega * seconds) * std::exp(-kOmega * seconds);
}

// Example: count 3, labelWidth 60, minWidth 0, maxWidth 300 gives separators = 2 and w =
// max(−0.67, 80) = 80, under the cap 99.33, so the width is 242. With minWidth 300 (a tight bar),
// w = 99.33 and the width is 300. With labelWidth 120, w is capped at 99.33 and the labels get
// elided.
TabBarMetrics tabBarMetrics(double minWidth, double maxWidth, double maxHeight, int count, double labelWidth,
                            double labelHeight) {
  TabBarMetrics m;
  if (count <= 0) return m;
  const double separators = (count - 1) * kSeparatorWidth;
  double w = (minWidth - separators) / count;
  w = std::max(w, labelWidth + kLabelPadding);
  if (w > (maxWidth - separators) / count) w = (maxWidth - separators) / count;
  m.segmentWidth = w;
  // Segments are never lower than 28, but the reported size is clipped to maxHeight and is never
  // negative.
  m.segmentHeight = std::max(kMinHeight, labelHeight);
  // std::clamp is undefined for an empty range: keep the order lower bound last.
  m.size = QSizeF(std::max(minWidth, std::min(count * w + separators, maxWidth)),
                  std::max(0.0, std::min(m.segmentHeight, maxHeight)));
  return m;
}

// Scale state for each segment. scale() interpolates from scaleFrom to scaleTo by the controller's
// value; before the first run that value counts as 0, so the scale starts at 1.
struct CommonTabBar::Segment {
  QVariantAnimation opacity;
  QVariantAnimation scaleController;
  QVariantAnimation weight;  // of the label: 600 highlighted, 500 otherwise
  double opacityValue = 1;
  double weightValue = kLabelWeight;
  double scaleFrom = 1, scaleTo = kPressedScale;
  bool pressedHighlightedDragging = false;
  double scale() const {
    return lerpTab(scaleFrom, scaleTo,
                   scaleController.currentValue().isValid() ? scaleController.currentValue().toDouble() : 0);
  }
};

CommonTabBar::CommonTabBar(std::vector<Entry> children, QWidget* parent) : QWidget(parent) {
  // The function-local static installs the accessibility factory once per process, at the first
  // bar built.
  static const bool registered = [] {
    QAccessible::installFactory(tabBarAccessibleFactory);
    return true;
  }();
  Q_UNUSED(registered);
  setOwnsDrag(this);  // a drag moves the thumb
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Both thumb controllers run from 0 to 1 on the spring. Their values are read when painting
  // rather than stored, so each frame only repaints.
  for (QVariantAnimation* a : {&m_thumbController, &m_thumbScaleController}) {
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setEasingCurve(springEasing());
    a->setDuration(kSpringMs);
    connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
  setChildren(std::move(children));
}

CommonTabBar::~CommonTabBar() {
  cancelLongPress();
}

void CommonTabBar::setChildren(std::vector<Entry> children) {
  m_children = std::move(children);
  m_segments.clear();
  for (size_t i = 0; i < m_children.size(); ++i) {
    auto s = std::make_unique<Segment>();
    s->opacity.setEasingCurve(curves::ease());
    // The lambdas capture the raw Segment pointer. The animation is a member of that Segment, so
    // the connection goes away with it on the next setChildren.
    connect(&s->opacity, &QVariantAnimation::valueChanged, this, [this, seg = s.get()](const QVariant& v) {
      seg->opacityValue = v.toDouble();
      update();
    });
    s->scaleController.setStartValue(0.0);
    s->scaleController.setEndValue(1.0);
    s->scaleController.setEasingCurve(springEasing());
    s->scaleController.setDuration(kSpringMs);
    connect(&s->scaleController, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    s->weight.setEasingCurve(curves::ease());
    connect(&s->weight, &QVariantAnimation::valueChanged, this, [this, seg = s.get()](const QVariant& v) {
      seg->weightValue = v.toDouble();
      update();
    });
    m_segments.push_back(std::move(s));
  }
  // Old indices may now name other entries. The highlight is therefore taken from the owner's
  // value, its label is set to full weight without animating, and the pressed and tween state is
  // dropped.
  m_highlighted = indexOf(m_groupValue);
  if (m_highlighted) m_segments[size_t(*m_highlighted)]->weightValue = kHighlightedWeight;
  m_pressed.reset();
  m_startedOnSelected.reset();
  m_tween.reset();
  updateGeometry();
  update();
}

void CommonTabBar::setGroupValue(const QVariant& value) {
  m_groupValue = value;
  // While the thumb is dragged the pointer owns it; the owner's value waits for the release.
  if (!isDraggingThumb() && m_highlighted != indexOf(value)) {
    // The spring restarts and the tween is dropped, so the next thumbRect starts a move from where
    // the thumb was last drawn.
    startSpring(m_thumbController);
    m_tween.reset();
    m_highlighted = indexOf(value);
    refreshSegments();
  }
  // Notified on every call, including when the value did not change.
  QAccessibleEvent event(this, QAccessible::SelectionWithin);
  QAccessible::updateAccessibility(&event);
  update();
}

void CommonTabBar::setThumbColor(const QColor& color) {
  if (color == m_thumbColor) return;
  m_thumbColor = color;
  update();
}

void CommonTabBar::setSelectedLabelColor(const QColor& color) {
  if (color == m_selectedLabelColor) return;
  m_selectedLabelColor = color;
  update();
}

void CommonTabBar::setSegmentHeight(double height) {
  if (height == m_segmentHeight) return;
  m_segmentHeight = height;
  updateGeometry();
  update();
}

void CommonTabBar::setPadding(const QMargins& padding) {
  m_padding = padding;
  updateGeometry();
  update();
}

// Returns an invalid QVariant for nullopt or an index out of range.
QVariant CommonTabBar::valueAt(std::optional<int> index) const {
  return index && *index >= 0 && *index < count() ? m_children[size_t(*index)].first : QVariant();
}

// An invalid value matches nothing. With duplicate values, the first entry wins.
std::optional<int> CommonTabBar::indexOf(const QVariant& value) const {
  if (!value.isValid()) return std::nullopt;
  for (int i = 0; i < count(); ++i)
    if (m_children[size_t(i)].first == value) return i;
  return std::nullopt;
}

void CommonTabBar::setLabelPixelSize(double size) {
  m_labelPixelSize = size;
  updateGeometry();
  update();
}

// Widths are measured at the bold weight, so the layout does not shift while a label's weight
// animates between 500 and 600.
TabBarMetrics CommonTabBar::metrics() const {
  const QFontMetricsF bold(labelFont(true, m_labelPixelSize));
  double labelWidth = 0;
  for (const Entry& e : m_children) labelWidth = std::max(labelWidth, bold.horizontalAdvance(e.second));
  const double inner = std::max(0, width() - m_padding.left() - m_padding.right());
  const double innerHeight = std::max(0, height() - m_padding.top() - m_padding.bottom());
  // An expanding bar gets its width tight; otherwise it takes what its labels need, up to it.
  const bool tight = sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
  // The height passed on is at least 28. The label height is the larger of the set segment height
  // and the font's height rounded up.
  return tabBarMetrics(tight ? inner : 0, inner, std::max(kMinHeight, innerHeight), count(), labelWidth,
                       std::max(m_segmentHeight, std::ceil(bold.height())));
}

QSize CommonTabBar::sizeHint() const {
  const QFontMetricsF bold(labelFont(true, m_labelPixelSize));
  double labelWidth = 0;
  for (const Entry& e : m_children) labelWidth = std::max(labelWidth, bold.horizontalAdvance(e.second));
  const int n = std::max(1, count());
  // Example: two labels at most 40 wide give 2 × 60 + 1 = 121, plus the padding. An empty bar is
  // sized as if it had one segment.
  const double w = n * (labelWidth + kLabelPadding) + (n - 1) * kSeparatorWidth;
  return QSize(int(std::ceil(w)), int(std::max({kMinHeight, m_segmentHeight, std::ceil(bold.height())}))) +
         QSize(m_padding.left() + m_padding.right(), m_padding.top() + m_padding.bottom());
}

QSize CommonTabBar::minimumSizeHint() const {
  // The minimum width is only the padding, so a layout can squeeze the bar; its labels then elide.
  return {m_padding.left() + m_padding.right(), sizeHint().height()};
}

QPointF CommonTabBar::rowOrigin() const {
  return QPointF(m_padding.left(), m_padding.top());
}

QRectF CommonTabBar::segmentBox(int display) const {
  const TabBarMetrics m = metrics();
  // Boxes are in row coordinates by display position. With segmentWidth 80, position 2 starts at 2
  // × 81 = 162.
  return QRectF(display * (m.segmentWidth + kSeparatorWidth), 0, m.segmentWidth, m.segmentHeight);
}

QRectF CommonTabBar::segmentRect(int index) const {
  return segmentBox(displayIndex(index)).translated(rowOrigin());
}

// Returns the first position whose box ends at or after x; the 1 px gap after a segment goes to
// the next one. With width 80, x = 80 gives 0 and x = 80.5 gives 1. A negative x gives 0, an x
// past the end gives count − 1, and an empty bar gives 0.
int CommonTabBar::closestSegmentIndex(double x) const {
  const TabBarMetrics m = metrics();
  int index = 0;
  for (int d = 0; d < count() - 1; ++d) {
    if (x <= d * (m.segmentWidth + kSeparatorWidth) + m.segmentWidth) break;
    ++index;
  }
  return index;
}

// The row position is passed through displayIndex, the same mapping segmentRect applies to
// indices.
int CommonTabBar::segmentForXPosition(double x) const {
  return displayIndex(closestSegmentIndex(x));
}

// Keeps a tween's start inside the row: 1 px beyond the first and last segments horizontally, and
// exactly the row's height. A rectangle left from an older layout therefore cannot start the thumb
// outside it.
QRectF CommonTabBar::moveThumbRectInBound(const QRectF& rect) const {
  const QRectF first = segmentBox(0), last = segmentBox(count() - 1);
  QRectF r = rect;
  r.setLeft(std::max(r.left(), first.left() - 1));
  r.setRight(std::min(r.right(), last.right() + 1));
  r.setTop(first.top());
  r.setBottom(first.bottom());
  return r;
}

// This is not const: every call, including each paint, records the drawn rectangle and may start a
// tween. The target is widened by 1 px on both sides to cover the separators.
QRectF CommonTabBar::thumbRect() {
  if (!m_highlighted || count() == 0) {
    m_currentThumbRect.reset();
    return {};
  }
  const QRectF target = segmentBox(displayIndex(*m_highlighted)).adjusted(-1, 0, 1, 0);
  // A controller at its full duration counts as finished even if its state has not changed yet.
  const bool running = m_thumbController.state() != QAbstractAnimation::Stopped &&
                       m_thumbController.currentTime() < m_thumbController.duration();
  const double v =
      m_thumbController.currentValue().isValid() ? m_thumbController.currentValue().toDouble() : 1;
  if (!running) {
    m_tween.reset();
  } else if (!m_tween || m_tween->to != target) {
    // On a retarget mid-flight, the tween starts at the current value v and maps what remains onto
    // 0..1. Retargeted at v = 0.6, the thumb is halfway to the new target at v = 0.8, with no
    // jump.
    const QRectF from = m_currentThumbRect ? moveThumbRectInBound(*m_currentThumbRect) : target;
    m_tween = Tween{from, target, m_tween ? v : 0.0};
  }
  QRectF rect = target;
  if (m_tween) {
    const double span = 1 - m_tween->startValue;
    rect = lerpTab(m_tween->from, m_tween->to, span > 0 ? (v - m_tween->startValue) / span : 1);
  }
  m_currentThumbRect = rect;
  return rect;
}

// Before its first run the controller has no value, so the scale is m_scaleFrom.
double CommonTabBar::thumbScale() const {
  const QVariant v = m_thumbScaleController.currentValue();
  return lerpTab(m_scaleFrom, m_scaleTo, v.isValid() ? v.toDouble() : 0);
}

double CommonTabBar::labelOpacity(int index) const {
  return m_segments[size_t(index)]->opacityValue;
}
double CommonTabBar::labelScale(int index) const {
  return m_segments[size_t(index)]->scale();
}
double CommonTabBar::labelWeight(int index) const {
  return m_segments[size_t(index)]->weightValue;
}
QVariantAnimation* CommonTabBar::labelWeightAnimation(int index) {
  return &m_segments[size_t(index)]->weight;
}

// Stopping first makes a running spring start over instead of continuing.
void CommonTabBar::startSpring(QVariantAnimation& controller) {
  controller.stop();
  motion::run(&controller, kSpringMs);
}

// Starting from the scale shown now means a press released mid-shrink turns back without a jump.
void CommonTabBar::playThumbScaleAnimation(double target) {
  m_scaleFrom = thumbScale();
  m_scaleTo = target;
  startSpring(m_thumbScaleController);
  update();
}

// What the segments show follows the state: label fade for a press elsewhere, label shrink
// under a dragged thumb.
void CommonTabBar::refreshSegments() {
  for (int i = 0; i < count(); ++i) {
    Segment& s = *m_segments[size_t(i)];
    const bool pressed = m_pressed == i, highlighted = m_highlighted == i;
    // Only a pressed segment that is not highlighted fades, to 0.2.
    const double opacity = pressed && !highlighted ? 0.2 : 1.0;
    // Comparing with the end value keeps an animation already heading there from restarting.
    // Before the first run the target counts as 1, which matches the initial opacity.
    const double opacityTarget = s.opacity.endValue().isValid() ? s.opacity.endValue().toDouble() : 1.0;
    if (opacity != opacityTarget) {
      s.opacity.stop();
      s.opacity.setStartValue(s.opacityValue);
      s.opacity.setEndValue(opacity);
      motion::run(&s.opacity, kLabelFadeMs);
    }
    const double weight = highlighted ? kHighlightedWeight : kLabelWeight;
    // Before the first run the weight target is the current weight rounded: 600 for a segment
    // setChildren made bold, 500 otherwise.
    const double weightTarget =
        s.weight.endValue().isValid() ? s.weight.endValue().toDouble() : std::round(s.weightValue);
    if (weight != weightTarget) {
      s.weight.stop();
      s.weight.setStartValue(s.weightValue);
      s.weight.setEndValue(weight);
      motion::run(&s.weight, kLabelWeightMs);
    }
    // Only the segment that is both pressed and highlighted during a thumb drag shrinks to 0.95.
    const bool phd = pressed && highlighted && isDraggingThumb();
    if (phd != s.pressedHighlightedDragging) {
      s.pressedHighlightedDragging = phd;
      s.scaleFrom = s.scale();
      s.scaleTo = phd ? kPressedScale : 1.0;
      startSpring(s.scaleController);
    }
  }
  update();
}

void CommonTabBar::setPressed(std::optional<int> index) {
  if (index == m_pressed) return;
  m_pressed = index;
  refreshSegments();
}

void CommonTabBar::setHighlighted(std::optional<int> index) {
  if (index == m_highlighted) return;
  m_highlighted = index;
  startSpring(m_thumbController);
  m_tween.reset();
  refreshSegments();
}

// Measures how far the point lies outside the widget's rectangle; too far means beyond 50 px,
// since 2500 = 50². For a 200 × 36 widget, (220, 18) is 20 px out and still counts, while (260,
// 60) is 60 and 24 px out and does not (3600 + 576 > 2500).
bool CommonTabBar::hasDraggedTooFar(QPointF at) const {
  const double w = width(), h = height();
  const double dx = std::max(std::abs(at.x() - w / 2) - w / 2, 0.0);
  const double dy = std::max(std::abs(at.y() - h / 2) - h / 2, 0.0);
  return dx * dx + dy * dy > 2500;
}

void CommonTabBar::onDown(double x) {
  const int s = segmentForXPosition(x);
  // Records whether the press began on the highlighted segment; it is cleared again at the end or
  // cancel of the gesture.
  m_startedOnSelected = m_highlighted == s;
  m_pressed = s;
  if (isDraggingThumb()) playThumbScaleAnimation(kPressedScale);
  refreshSegments();
}

void CommonTabBar::onUpdate(QPointF at) {
  const int s = segmentForXPosition(at.x());
  // During a thumb drag, the pressed and highlighted segments both follow the pointer, so the
  // thumb springs along. Otherwise the pressed segment is dropped once the pointer is too far
  // away, and the release then picks nothing.
  if (isDraggingThumb()) {
    setPressed(s);
    setHighlighted(s);
  } else {
    setPressed(hasDraggedTooFar(at) ? std::nullopt : std::optional<int>(s));
  }
}

void CommonTabBar::onEnd() {
  if (isDraggingThumb()) {
    playThumbScaleAnimation(1.0);
    // What is emitted is the segment the dragged thumb rests on. The owner's value is not changed
    // here.
    if (highlighted() != m_groupValue) emit valueChanged(highlighted());
  } else if (m_pressed) {
    setHighlighted(m_pressed);
    if (highlighted() != m_groupValue) emit valueChanged(highlighted());
  }
  m_pressed.reset();
  m_startedOnSelected.reset();
  refreshSegments();
}

void CommonTabBar::onCancel() {
  if (isDraggingThumb()) playThumbScaleAnimation(1.0);
  m_pressed.reset();
  m_startedOnSelected.reset();
  refreshSegments();
}

// The segment under the release point is chosen, not the one under the press. The highlight stays
// put until the owner calls setGroupValue.
void CommonTabBar::onTapUp(double x) {
  if (isDraggingThumb()) return;
  const QVariant s = valueAt(segmentForXPosition(x));
  m_pressed.reset();
  refreshSegments();
  if (s != m_groupValue) emit valueChanged(s);
}

void CommonTabBar::cancelLongPress() {
  // An id of 0 means no long-press timer is pending.
  if (m_longPress) Scheduler::instance().cancel(m_longPress);
  m_longPress = 0;
}

void CommonTabBar::abandonGesture() {
  cancelLongPress();
  if (m_gesture == Gesture::none) return;
  m_gesture = Gesture::none;
  onCancel();
  // A held thumb left the owner's value waiting: it is shown now.
  if (m_highlighted != indexOf(m_groupValue)) setHighlighted(indexOf(m_groupValue));
}

void CommonTabBar::acceptDrag(QPointF at) {
  cancelLongPress();
  m_gesture = Gesture::drag;
  onUpdate(at);
}

void CommonTabBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || count() == 0 || m_gesture != Gesture::none) {
    event->ignore();
    return;
  }
  // Presses land on a segment only inside the segment row; the row fills the bar but padding.
  const QPointF at = event->position() - rowOrigin();
  const TabBarMetrics m = metrics();
  if (at.x() < 0 || at.y() < 0 || at.x() >= m.size.width() || at.y() >= m.size.height()) {
    event->ignore();
    return;
  }
  m_gesture = Gesture::pending;
  m_downPos = at;
  onDown(at.x());
  // The timer captures this; the destructor cancels it, so it cannot run after the bar is gone.
  m_longPress = Scheduler::instance().start(std::chrono::milliseconds(kLongPressMs), [this] {
    m_longPress = 0;
    // Held still: the press now ends as a drag would.
    if (m_gesture == Gesture::pending) acceptDrag(m_downPos);
  });
}

void CommonTabBar::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position() - rowOrigin();
  if (m_gesture == Gesture::pending) {
    // Moved sideways, or too far for a tap: the drag is all that is left, and it starts.
    if (std::abs(at.x() - m_downPos.x()) > kTabDragSlop || QLineF(at, m_downPos).length() > kTapSlop)
      acceptDrag(at);
  } else if (m_gesture == Gesture::drag) {
    onUpdate(at);
  }
}

void CommonTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_gesture == Gesture::none) return;
  const QPointF at = event->position() - rowOrigin();
  cancelLongPress();
  const Gesture gesture = m_gesture;
  // The gesture is cleared before the handlers run, so none of them sees it still in progress.
  m_gesture = Gesture::none;
  if (gesture == Gesture::drag) {
    onEnd();
  } else {
    onTapUp(at.x());
    // After a tap, onCancel clears the press and restores the thumb scale.
    onCancel();
  }
}

void CommonTabBar::keyPressEvent(QKeyEvent* event) {
  if (!m_keyboardFocus) {  // the keyboard is in use now
    m_keyboardFocus = true;
    update();
  }
  const int current = indexOf(m_groupValue).value_or(-1);
  int step = 0;
  if (event->key() == Qt::Key_Left) step = rtl() ? 1 : -1;
  if (event->key() == Qt::Key_Right) step = rtl() ? -1 : 1;
  if (!step || count() == 0) return QWidget::keyPressEvent(event);
  // Steps in screen direction, clamped to the ends, and emits only on a change. With 3 segments
  // and the value on the last, Right emits nothing. With no current value, either arrow picks
  // index 0.
  const int next = std::max(0, std::min(current < 0 ? 0 : current + step, count() - 1));
  if (next != current) emit valueChanged(m_children[size_t(next)].first);
}

void CommonTabBar::focusInEvent(QFocusEvent* event) {
  // A focus ring is shown only for keyboard focus reasons, until a key press turns it on.
  m_keyboardFocus = isKeyboardFocus(event->reason());
  QWidget::focusInEvent(event);
  update();
}

void CommonTabBar::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void CommonTabBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
    // A new direction or font moves every segment. The thumb's tween and last rectangle are
    // dropped, so it appears at its target instead of sliding from stale positions.
    m_tween.reset();
    m_currentThumbRect.reset();
    updateGeometry();
  }
  QWidget::changeEvent(event);
}

void CommonTabBar::hideEvent(QHideEvent* event) {
  // Hidden while pressed (the window hidden by a hot key, or minimised on exit): the release
  // never comes here, so the press ends now, choosing nothing.
  abandonGesture();
  QWidget::hideEvent(event);
}

void CommonTabBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto scheme = theme::colorScheme(this);
  const TabBarMetrics m = metrics();
  const QRectF row(rowOrigin(), m.size);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 9, 9);
  p.setClipPath(clip);

  const QRectF thumb = thumbRect();
  if (!thumb.isEmpty()) {
    const double s = thumbScale();
    const int d = displayIndex(*m_highlighted);
    QPointF centre = thumb.center();
    // At either end the thumb shrinks toward its outer edge. With s = 0.95 and width 100, the
    // centre moves 2.5 px outward, which keeps the outer edge where it was.
    const double shift = (1 - s) * thumb.width() / 2;
    if (d == 0)
      centre.rx() -= shift;
    else if (d == count() - 1)
      centre.rx() += shift;
    QRectF drawn(0, 0, s * thumb.width(), s * thumb.height());
    drawn.moveCenter(centre);
    drawn.translate(row.topLeft());
    p.setPen(Qt::NoPen);
    // A faint shadow, 0.5 px larger all round, is drawn under the thumb.
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(drawn.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5, 8.5);
    p.setBrush(m_thumbColor.isValid() ? m_thumbColor : scheme.surfaceContainerLowest);
    p.drawRoundedRect(drawn, 8, 8);
  }

  for (int i = 0; i < count(); ++i) {
    const Segment& s = *m_segments[size_t(i)];
    const int d = displayIndex(i);
    const QRectF box = segmentBox(d).translated(row.topLeft());
    p.save();
    p.setOpacity(s.opacityValue);
    // Scaled about the left edge (leftmost), the right edge (rightmost) or the centre.
    const double scale = s.scale();
    // Each label is scaled about the left edge (first position), the right edge (last position) or
    // its centre.
    const double ax = d == 0 ? box.left() : d == count() - 1 ? box.right() : box.center().x();
    p.translate(ax, box.center().y());
    p.scale(scale, scale);
    p.translate(-ax, -box.center().y());
    p.setFont(labelFont(s.weightValue, m_labelPixelSize));
    // The selected colour marks the owner's value, not the highlighted segment, so it does not
    // follow the thumb during a drag.
    const bool current =
        m_selectedLabelColor.isValid() && m_groupValue.isValid() && indexOf(m_groupValue) == i;
    p.setPen(current ? m_selectedLabelColor : scheme.onSurface);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(p.font()).elidedText(m_children[size_t(i)].second, Qt::ElideRight, box.width()));
    p.restore();
  }

  if (showsFocusRing()) {
    // The ring is drawn outside the rounded clip, inset by 1 px so its 2 px pen stays inside the
    // widget.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(scheme.primary, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
  }
}

}  // namespace velmora::ui
