#include "widgets/focus_order.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QInputEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "widgets/overlay.h"

namespace velmora::ui {

namespace {

bool isTabStop(const QWidget* w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy();
}

// The visible children of `parent` in reading order: repeatedly the top-most remaining one,
// or, among the ones whose rows overlap it, the left-most.
QList<QWidget*> childrenInReadingOrder(const QWidget* parent) {
  QList<QWidget*> left;
  for (QObject* object : parent->children()) {
    auto* w = qobject_cast<QWidget*>(object);
    if (w && !w->isWindow() && w->isVisibleTo(parent)) left << w;
  }
  QList<QWidget*> out;
  out.reserve(left.size());
  while (!left.isEmpty()) {
    int top = 0;
    for (int i = 1; i < left.size(); ++i)
      if (left[i]->y() < left[top]->y()) top = i;
    const QRect row = left[top]->geometry();
    int pick = top;
    for (int i = 0; i < left.size(); ++i) {
      const QRect g = left[i]->geometry();
      const bool sameRows = g.top() <= row.bottom() && g.bottom() >= row.top();
      if (sameRows && (g.x() < left[pick]->x() || (g.x() == left[pick]->x() && g.y() < left[pick]->y())))
        pick = i;
    }
    out << left.takeAt(pick);
  }
  return out;
}

void collect(QWidget* w, QList<QWidget*>& out, const QWidget* keep) {
  const qsizetype at = out.size();
  out << w;
  for (QWidget* child : childrenInReadingOrder(w)) collect(child, out, keep);
  // A scrolled area whose content has controls is no stop of its own: Tab goes to the
  // controls and scrolls them into view. One without controls (a long text) keeps its stop,
  // so the keyboard can scroll it.
  const bool container = qobject_cast<QAbstractScrollArea*>(w) && out.size() > at + 1;
  if (w != keep && (!isTabStop(w) || container)) out.removeAt(at);
}

// Where Tab may go: the top-most open route above the content, else the whole window. A page
// opened inside one page of a frame leaves the rest of the frame (its navigation) reachable.
QWidget* focusScope(QWidget* window) {
  QWidget* scope = window;
  for (OverlayHost* host : window->findChildren<OverlayHost*>()) {
    if (!host->isVisible() || host->isPageScope()) continue;
    if (Route* top = host->top(); top && top->isVisible()) scope = top;
  }
  return scope;
}

QList<QWidget*> stopsIn(QWidget* window, const QWidget* keep) {
  QList<QWidget*> out;
  if (!window) return out;
  QWidget* scope = focusScope(window);
  if (isTabStop(scope) && scope != window) out << scope;
  for (QWidget* child : childrenInReadingOrder(scope)) collect(child, out, keep);
  return out;
}

}  // namespace

QList<QWidget*> readingOrder(QWidget* root) {
  return stopsIn(root, nullptr);
}

bool focusNextInReadingOrder(QWidget* window, bool next) {
  QWidget* current = QApplication::focusWidget();
  if (current && current->window() != window) current = nullptr;
  // The focused widget keeps its place in the walk even when Tab would not stop on it (a
  // control focused by a click, a choice row that is not its group's stop).
  QList<QWidget*> stops = stopsIn(window, current);
  const int at = current ? int(stops.indexOf(current)) : -1;
  if (stops.isEmpty()) return false;
  const int n = int(stops.size());
  QWidget* target = nullptr;
  for (int step = 1; step <= n && !target; ++step) {
    const int i = at < 0 ? (next ? step - 1 : n - step) : ((at + (next ? step : -step)) % n + n) % n;
    if (stops[i] != current && isTabStop(stops[i])) target = stops[i];
  }
  if (!target) return false;
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // A control reached inside a scrolled area comes into view.
  for (QWidget* p = target->parentWidget(); p && p != window; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p);
        area && area->widget() && area->widget()->isAncestorOf(target))
      area->ensureWidgetVisible(target);
  }
  return true;
}

namespace {

QPointer<QWidget>& pressedControl() {
  static QPointer<QWidget> control;
  return control;
}

// Notes the control under each press of the pointer and forgets it at the next key.
class PressWatch : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
      // Only where the press lands first: one the widget ignores goes on to its parents.
      const auto timestamp = static_cast<QInputEvent*>(event)->timestamp();
      if (timestamp == m_lastPress && m_lastPress != 0) return false;
      m_lastPress = timestamp;
      QWidget* w = static_cast<QWidget*>(watched);
      while (w && !w->isWindow() && !isTabStop(w)) w = w->parentWidget();
      pressedControl() = w && !w->isWindow() ? w : nullptr;
    } else if (event->type() == QEvent::KeyPress) {
      pressedControl() = nullptr;
    }
    return false;
  }

 private:
  quint64 m_lastPress = 0;
};

}  // namespace

void trackOpeningControls() {
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  auto* watch = new PressWatch;
  watch->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
}

void setOpeningControl(QWidget* control) {
  pressedControl() = control;
}

QWidget* openingControl(QWidget* window) {
  QWidget* pressed = pressedControl();
  if (pressed && window && pressed->window() == window->window() && pressed->isVisible()) return pressed;
  return QApplication::focusWidget();
}

namespace {
QList<QWidget*> controlsIn(QWidget* root) {
  QList<QWidget*> out;
  for (QWidget* w : root->findChildren<QWidget*>())
    if (w->focusPolicy() != Qt::NoFocus) out << w;
  return out;
}
}  // namespace

void carryFocus(QWidget* before, QWidget* after, QWidget* focused) {
  if (!before || !after) return;
  const QList<QWidget*> old = controlsIn(before);
  const QList<QWidget*> made = controlsIn(after);
  const auto counterpart = [&](QWidget* w) -> QWidget* {
    const qsizetype i = old.indexOf(w);
    return i >= 0 && i < made.size() ? made[i] : nullptr;
  };
  carryFocus(after, focused, counterpart);
}

void carryFocus(QWidget* after, QWidget* focused, const std::function<QWidget*(QWidget*)>& counterpart) {
  if (!after) return;
  for (OverlayHost* host : after->window()->findChildren<OverlayHost*>()) host->replaceOpeners(counterpart);
  if (QWidget* next = focused ? counterpart(focused) : nullptr) next->setFocus(Qt::OtherFocusReason);
}

}  // namespace velmora::ui
