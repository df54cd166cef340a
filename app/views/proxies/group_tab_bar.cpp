/*
 * Draws a horizontal strip of group-name tabs, placed by prefix sums of their widths, and lets the
 * user pick one. Widths start as cheap estimates from the characters. measureSpan and measureTab
 * then replace them with measured widths in bounded steps, and a label is only drawn once its tab
 * is measured. Measured widths are cached by name per font, so setNames can reuse them. Changing
 * the current tab animates the underline from its old rectangle to the new one. An accessibility
 * factory, installed once, gives the bar one lazily created child interface per tab.
 */
#include "views/proxies/group_tab_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>
#include <cmath>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/control_conventions.h"
#include "widgets/motion.h"
#include "widgets/outline.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"

namespace velmora::views::proxies {

namespace {

// Linear mix per channel, alpha included: t=0 gives a, t=1 gives b, and t=0.5 gives the midpoint
// of each channel.
QColor mixTabColor(const QColor& a, const QColor& b, double t) {
  const auto ch = [t](double x, double y) { return float(x + (y - x) * t); };
  return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                          ch(a.alphaF(), b.alphaF()));
}

// Accessible view of a single tab, found by its index. It is not a QObject, so object() is null,
// and it reports itself invalid once the bar is gone or has fewer tabs than its index.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(GroupTabBar* bar, int index) : m_bar(bar), m_index(index) {}
  bool isValid() const override { return m_bar && m_index < m_bar->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(m_bar.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    // Only the name is provided, and it is read from the bar each time, so renamed tabs show up
    // without recreating the interface.
    return isValid() && t == QAccessible::Name ? m_bar->names()[m_index] : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = m_bar->tabRect(m_index);
    // The tab rectangle is mapped to screen coordinates, as accessibility clients expect.
    return QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.focusable = true;
    s.selectable = true;
    s.selected = m_bar->currentIndex() == m_index;
    // Focus is reported only for the selected tab, and only while the bar itself has focus.
    s.focused = s.selected && m_bar->hasFocus();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    // Pressing selects the tab through setCurrentIndex, so assistive tools take the same path as a
    // click, including currentChanged.
    if (isValid() && name == pressAction()) m_bar->setCurrentIndex(m_index);
  }

 private:
  QPointer<GroupTabBar> m_bar;
  int m_index;
};

// Accessible tab list of the bar. It creates tab interfaces on demand and caches their registry
// ids by index, deleting them all when it is destroyed.
class BarAccessible : public QAccessibleWidget {
 public:
  explicit BarAccessible(GroupTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~BarAccessible() override {
    for (QAccessible::Id id : std::as_const(m_children)) QAccessible::deleteAccessibleInterface(id);
  }
  GroupTabBar* bar() const { return static_cast<GroupTabBar*>(widget()); }
  // The count comes live from the bar, so cached children past a shrunken count fail isValid
  // instead of being removed.
  int childCount() const override { return bar()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    if (auto it = m_children.constFind(index); it != m_children.constEnd())
      return QAccessible::accessibleInterface(*it);
    auto* tab = new TabAccessible(bar(), index);
    // The interface goes into the accessibility registry, and its id is remembered so the same
    // index returns the same interface later.
    m_children.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // tabAt gives −1 outside any tab, which child turns into null.
    return child(bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y))));
  }
  QAccessibleInterface* focusChild() const override {
    return bar()->hasFocus() ? child(bar()->currentIndex()) : nullptr;
  }

 private:
  mutable QHash<int, QAccessible::Id> m_children;
};

// Matches the bar by its fully qualified meta-object class name, so renaming the class or its
// namespace stops this factory from matching; other objects get null and keep their default
// interfaces.
QAccessibleInterface* tabBarFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("velmora::views::proxies::GroupTabBar") && object && object->isWidgetType())
    return new BarAccessible(static_cast<GroupTabBar*>(object));
  return nullptr;
}

}  // namespace

GroupTabBar::GroupTabBar(QWidget* parent) : QWidget(parent) {
  // The function-local static runs the installation once per process, on the first bar
  // constructed.
  static const bool installed = [] {
    QAccessible::installFactory(&tabBarFactory);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("groupTabs"));
  ui::bindTexts(this, [this] { setAccessibleName(appLocalizations().proxyGroup()); });
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // m_lefts always holds one more entry than there are tabs. Starting at {0} gives an empty bar a
  // width of 0.
  m_lefts = {0};
  m_font = ui::textFont(theme::TextRole::titleSmall);
  m_switch.setStartValue(0.0);
  m_switch.setEndValue(1.0);
  m_switch.setEasingCurve(ui::curves::ease());
  connect(&m_switch, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&m_switch, &QAbstractAnimation::finished, this, qOverload<>(&QWidget::update));
}

void GroupTabBar::setNames(const QStringList& names, int current) {
  m_names = names;
  const QFont font = ui::textFont(theme::TextRole::titleSmall);
  // Cached widths survive only for names still present and only if the font is unchanged; every
  // other name is estimated again.
  QHash<QString, int> known;
  if (font == m_font) {
    for (const QString& name : names)
      if (auto it = m_known.constFind(name); it != m_known.constEnd()) known.insert(name, *it);
  }
  m_font = font;
  m_known = std::move(known);
  m_widths.clear();
  m_measured.clear();
  for (const QString& name : names) {
    const auto it = m_known.constFind(name);
    m_measured.push_back(it != m_known.constEnd());
    m_widths.push_back(it != m_known.constEnd() ? *it : estimate(name));
  }
  // An out-of-range current index falls back to the first tab, or to −1 when there are no names.
  m_current = current >= 0 && current < count() ? current : (names.isEmpty() ? -1 : 0);
  // Stopping the animation keeps indicatorRect from interpolating against a rectangle taken from
  // the old list.
  m_switch.stop();  // other tabs: the underline stands at once
  layoutTabs();
  update();
  if (QAccessible::isActive()) {
    // ObjectReorder tells assistive tools that the child list changed, so they query the tabs
    // again.
    QAccessibleEvent reset(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reset);
  }
}

// A width from the characters alone: shaping is what costs. Latin and similar letters take
// the font's average width, wide scripts and emoji about an em, a flag's two letters one em.
int GroupTabBar::estimate(const QString& name) const {
  const QFontMetricsF fm(m_font);
  // An em is approximated as 0.8 of the font's line height.
  const double em = fm.height() * 0.8;
  double width = 0;
  for (const char32_t c : name.toUcs4()) {
    // These code points add no width to the estimate.
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x0300 && c <= 0x036F)) continue;
    // Code points in this range count 0.6 em each, so a pair of them adds 1.2 em.
    if (c >= 0x1F1E6 && c <= 0x1F1FF)
      width += em * 0.6;
    else if (c >= 0x1100)
      width += em;
    else
      width += fm.averageCharWidth();
  }
  // The estimate is rounded up, then kPadding is added on each side, matching how measure builds a
  // measured width.
  return int(std::ceil(width)) + 2 * kPadding;
}

void GroupTabBar::layoutTabs() {
  // Rebuilds the prefix sums: m_lefts[i] is the left edge of tab i and the last entry is the total
  // width. Widths 40 and 60 give {0, 40, 100}.
  m_lefts.assign(1, 0);
  for (const int w : m_widths) m_lefts.push_back(m_lefts.back() + w);
  // The widget is resized only when the total width differs, which avoids needless relayouts of
  // the parent.
  if (size() != sizeHint()) {
    resize(sizeHint());
    updateGeometry();
  }
}

// Measures the unmeasured tabs that overlap [left, right) until the deadline. It returns how far a
// reference tab moved, so the caller can scroll by that amount and keep the view steady.
// m_spanDone is left false when the deadline cut the work short.
int GroupTabBar::measureSpan(int left, int right, QDeadlineTimer until, int atLeast) {
  m_spanDone = true;
  if (count() == 0) return 0;
  syncFont();
  auto firstAt = [this](int x) { return std::max(0, tabAt(QPoint(std::max(0, x), 0))); };
  // The reference tab is the first already-measured tab in the span; failing that, it is the tab
  // at left. Its left edge before measuring is the baseline for the shift.
  int anchor = firstAt(left);
  for (int i = anchor; i < count() && m_lefts[std::size_t(i)] < right; ++i) {
    if (m_measured[std::size_t(i)]) {
      anchor = i;
      break;
    }
  }
  const int anchorLeft = m_lefts[std::size_t(anchor)];
  const QFontMetricsF fm(m_font);
  int shift = 0;
  int took = 0;
  // Passes repeat because a shift moves the window, which may bring new unmeasured tabs into view.
  // They stop when a pass changes no width or the deadline cuts in.
  for (bool measured = true; measured && m_spanDone;) {
    measured = false;
    for (int i = firstAt(left + shift); i < count() && m_lefts[std::size_t(i)] < right + shift; ++i) {
      if (m_measured[std::size_t(i)]) continue;
      // The deadline is only honoured after atLeast measurements, so every call makes some
      // progress however short the budget.
      if (took >= atLeast && until.hasExpired()) {
        m_spanDone = false;
        break;
      }
      ++took;
      const int width = measure(i, fm);
      if (width == m_widths[std::size_t(i)]) continue;
      m_widths[std::size_t(i)] = width;
      // Every left edge after the changed tab is recomputed from it, so the prefix sums stay
      // consistent.
      for (int k = i; k < count(); ++k)
        m_lefts[std::size_t(k) + 1] = m_lefts[std::size_t(k)] + m_widths[std::size_t(k)];
      // For example, if the reference tab's left was 200 and an earlier tab grew by 12, the shift
      // is 12 and the next pass scans [left+12, right+12).
      shift = m_lefts[std::size_t(anchor)] - anchorLeft;
      measured = true;
    }
  }
  layoutTabs();
  update();
  return shift;
}

int GroupTabBar::measure(int index, const QFontMetricsF& fm) {
  const int width = int(std::ceil(fm.horizontalAdvance(m_names[index]))) + 2 * kPadding;
  m_measured[std::size_t(index)] = true;
  // The width is cached by name, so setNames can reuse it for the same font even if the tab moves
  // to a new index.
  m_known.insert(m_names[index], width);
  return width;
}

void GroupTabBar::syncFont() {
  const QFont font = ui::textFont(theme::TextRole::titleSmall);
  // If the font is unchanged, the measurements are kept as they are.
  if (font == m_font) return;
  // Another text size: every width is an estimate again.
  m_font = font;
  m_known.clear();
  for (int i = 0; i < count(); ++i) {
    m_measured[std::size_t(i)] = false;
    m_widths[std::size_t(i)] = estimate(m_names[i]);
  }
  layoutTabs();
  update();
}

void GroupTabBar::measureTab(int index) {
  if (index < 0 || index >= count()) return;
  syncFont();
  // A tab already measured is not measured again.
  if (m_measured[std::size_t(index)]) return;
  const int width = measure(index, QFontMetricsF(m_font));
  // If the measured width matches the estimate, no relayout or repaint is needed.
  if (width == m_widths[std::size_t(index)]) return;
  m_widths[std::size_t(index)] = width;
  layoutTabs();
  update();
}

void GroupTabBar::setCurrentIndex(int index) {
  // Out-of-range and unchanged indexes are ignored, so Left on the first tab or Right on the last
  // does nothing.
  if (index < 0 || index >= count() || index == m_current) return;
  // The underline is captured before m_current changes, including a position partway through an
  // animation, so a new switch starts from where the underline currently stands.
  m_switchFrom = indicatorRect();
  m_previous = m_current;
  m_current = index;
  m_switch.stop();
  // There is no animation when the old underline was empty, for example with no previous current
  // tab; the underline then appears at once.
  if (!m_switchFrom.isEmpty()) ui::motion::run(&m_switch, kSwitchMs);
  update();
  if (QAccessible::isActive() && hasFocus()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
  }
  emit currentChanged(index);
}

QRect GroupTabBar::tabRect(int index) const {
  if (index < 0 || index >= count()) return {};
  return QRect(m_lefts[std::size_t(index)], 0, m_lefts[std::size_t(index) + 1] - m_lefts[std::size_t(index)],
               kHeight);
}

int GroupTabBar::tabAt(QPoint pos) const {
  if (pos.y() < 0 || pos.y() >= kHeight) return -1;
  // upper_bound finds the first left edge greater than x, and the entry before it is the tab
  // containing x. With {0, 40, 100}: x=40 gives 1, x=100 gives 2, which equals the count and so
  // yields −1, and x<0 gives −1.
  const auto it = std::upper_bound(m_lefts.begin(), m_lefts.end(), pos.x());
  const int index = int(it - m_lefts.begin()) - 1;
  return index >= 0 && index < count() ? index : -1;
}

QRectF GroupTabBar::indicatorRect() const {
  if (m_current < 0 || m_current >= count()) return {};
  const QRect r = tabRect(m_current);
  // The underline spans the label area, the tab width less kPadding on each side, and is 3 px tall
  // near the bottom of the tab.
  const double w = r.width() - 2 * kPadding;
  const QRectF target(r.center().x() - w / 2.0, r.bottom() - 2, w, 3);
  if (m_switch.state() == QAbstractAnimation::Stopped) return target;
  const double t = m_switch.currentValue().toDouble();
  // Only the left and right edges are interpolated; the top and the height come from the target.
  auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return QRectF(QPointF(lerp(m_switchFrom.left(), target.left()), target.top()),
                QPointF(lerp(m_switchFrom.right(), target.right()), target.bottom()));
}

QSize GroupTabBar::sizeHint() const {
  return QSize(m_lefts.back(), kHeight);
}

void GroupTabBar::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  p.setFont(ui::textFont(theme::TextRole::titleSmall));
  // Painting starts at the tab under the dirty rectangle's left edge; −1 there clamps to 0.
  const int first = std::max(0, tabAt(QPoint(event->rect().left(), 0)));
  // During a switch the new tab's label turns to the primary colour as the old one's leaves it.
  const bool switching = m_switch.state() != QAbstractAnimation::Stopped;
  const double t = switching ? m_switch.currentValue().toDouble() : 1.0;
  for (int i = first; i < count(); ++i) {
    const QRect r = tabRect(i);
    // Tabs are ordered left to right, so the loop can stop at the first tab past the dirty
    // rectangle.
    if (r.left() > event->rect().right()) break;
    const bool current = i == m_current;
    // The new tab lights up with t while the previous one fades with 1−t; every other tab stays
    // unlit.
    const double lit = current ? t : (switching && i == m_previous ? 1 - t : 0);
    p.setPen(lit >= 1   ? s.primary
             : lit <= 0 ? s.onSurfaceVariant
                        : mixTabColor(s.onSurfaceVariant, s.primary, lit));
    // An unmeasured label would load its fonts here, all at once: it shows once measured.
    if (m_measured[std::size_t(i)]) p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_names[i]);
    // The focus ring shows only for the current tab and only when focus came from the keyboard.
    if (current && hasFocus() && m_keyboardFocus)
      ui::paintFocusRing(p, QRectF(r).adjusted(2, 6, -2, -6), 8, s.secondary);
  }
  const QRectF indicator = indicatorRect();
  // The underline is skipped when it lies outside the repainted area.
  if (!indicator.isEmpty() && indicator.intersects(event->rect())) {
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    p.drawRoundedRect(indicator, 1.5, 1.5);
  }
}

void GroupTabBar::mousePressEvent(QMouseEvent* event) {
  // The pressed tab is remembered so that only a release on that same tab selects it.
  if (event->button() == Qt::LeftButton) m_pressed = tabAt(event->position().toPoint());
}

void GroupTabBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = tabAt(event->position().toPoint());
  // The exchange runs only when the release lands on a tab; selection then happens only if that
  // tab matches the pressed one.
  if (index >= 0 && index == std::exchange(m_pressed, -1)) {
    // A mouse selection hides the keyboard focus ring.
    m_keyboardFocus = false;
    setCurrentIndex(index);
  }
}

void GroupTabBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      m_keyboardFocus = true;
      // Arrows step by index only; out-of-range results are dropped by setCurrentIndex.
      setCurrentIndex(m_current - 1);
      return;
    case Qt::Key_Right:
      m_keyboardFocus = true;
      setCurrentIndex(m_current + 1);
      return;
    case Qt::Key_Home:
      m_keyboardFocus = true;
      setCurrentIndex(0);
      return;
    case Qt::Key_End:
      m_keyboardFocus = true;
      setCurrentIndex(count() - 1);
      return;
    default:
      // Other keys go to the base class, so they can reach the parent widgets.
      QWidget::keyPressEvent(event);
  }
}

void GroupTabBar::focusInEvent(QFocusEvent* event) {
  // The focus reason decides whether the ring is shown.
  m_keyboardFocus = ui::isKeyboardFocus(event->reason());
  QWidget::focusInEvent(event);
  update();
}

void GroupTabBar::focusOutEvent(QFocusEvent* event) {
  // Repaints so that the focus ring disappears.
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace velmora::views::proxies
