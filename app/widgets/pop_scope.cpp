/*
 * Routes back requests from Escape, the mouse back button or explicit calls. A request goes to the
 * window's front route, else to the window's active pop scopes, else to one process-wide root
 * handler. Scopes answer through a callback whether their owner may close; a yes pops the owner's
 * route or runs the root handler. SystemBackBlock objects keep a global count, and only its
 * crossings of zero are reported to a single listener.
 */
#include "widgets/pop_scope.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>

#include "widgets/overlay.h"

namespace velmora::ui {

CommonPopScope::CommonPopScope(QWidget* owner, Handler onPop) : QObject(owner), m_onPop(std::move(onPop)) {}

bool CommonPopScope::isActive() const {
  QWidget* w = owner();
  // Active only while enabled and while its owner is shown within its route, or within its window
  // when it lies in no route.
  if (!m_active || !w) return false;
  Route* route = Route::of(w);
  QWidget* top = route ? static_cast<QWidget*>(route) : w->window();
  return w == top || w->isVisibleTo(top);
}

void CommonPopScope::requestPop(std::function<void(bool)> answer) {
  // Without a handler the scope always refuses, so nothing closes.
  if (m_onPop)
    m_onPop(std::move(answer));
  else
    answer(false);
}

namespace {
std::function<void()>& rootHandler() {
  static std::function<void()> handler;
  return handler;
}

void runRoot() {
  if (rootHandler()) rootHandler()();
}
}  // namespace

void CommonPopScope::handleBackRequest(bool reachRoot) {
  QPointer<CommonPopScope> self(this);
  // The answer may come after the scope is destroyed; the guarded pointer keeps a late answer from
  // using it.
  requestPop([self, reachRoot](bool mayClose) {
    if (!mayClose || !self || !self->owner()) return;
    if (!Route::popOf(self->owner()) && reachRoot) runRoot();
  });
}

CommonPopScope* clearSelectionOnBack(QWidget* owner, std::function<bool()> hasSelection,
                                     std::function<void()> clear) {
  return new CommonPopScope(owner, [hasSelection = std::move(hasSelection),
                                    clear = std::move(clear)](std::function<void(bool)> answer) {
    // A first back press clears the selection and keeps the owner open; only a press with nothing
    // selected lets it close.
    if (hasSelection()) {
      clear();
      answer(false);
      return;
    }
    answer(true);
  });
}

// ---------------------------------------------------------------------------------------------

namespace {
int g_blocks = 0;
std::function<void(bool)>& blockListener() {
  static std::function<void(bool)> listener;
  return listener;
}

// Only crossings of zero reach the listener: 0 to 1 reports true, 1 to 2 reports nothing, 1 to 0
// reports false.
void changeBlocks(int delta) {
  const bool before = g_blocks > 0;
  g_blocks += delta;
  const bool after = g_blocks > 0;
  if (before != after && blockListener()) blockListener()(after);
}

// Queued so the count changes on a later event-loop turn; without an application object the change
// is applied at once.
void later(std::function<void()> fn) {
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
  else
    fn();
}
}  // namespace

SystemBackBlock::SystemBackBlock(QObject* parent) : QObject(parent) {
  later([] { changeBlocks(+1); });
}

SystemBackBlock::~SystemBackBlock() {
  later([] { changeBlocks(-1); });
}

int SystemBackBlock::count() {
  return g_blocks;
}

void SystemBackBlock::setListener(std::function<void(bool)> listener) {
  blockListener() = std::move(listener);
}

// ---------------------------------------------------------------------------------------------

void Route::maybePop() {
  if (isPopping() || isFinished() || !closesOnBack()) return;
  const QList<CommonPopScope*> guards = back::activeGuards(this);
  if (guards.isEmpty()) {
    pop(std::nullopt);
    return;
  }
  // Each active guard gets its own request; with reachRoot off, a guard's yes can close only the
  // route.
  for (CommonPopScope* guard : guards) guard->handleBackRequest();
}

namespace back {

void setRootHandler(std::function<void()> handler) {
  rootHandler() = std::move(handler);
}

QList<CommonPopScope*> activeGuards(QWidget* root) {
  QList<CommonPopScope*> out;
  if (!root) return out;
  // Guards inside routes opened above root belong to those routes.
  Route* rootRoute = Route::of(root);
  for (CommonPopScope* guard : root->findChildren<CommonPopScope*>()) {
    if (guard->isActive() && Route::of(guard->owner()) == rootRoute) out.append(guard);
  }
  return out;
}

bool request(QWidget* widget, bool reachRoot) {
  if (!widget) return false;
  QWidget* window = widget->window();
  // An open route takes the request even when it ignores it, so window guards and the root handler
  // see nothing while a route is shown.
  if (Route* top = OverlayHost::frontRoute(window)) {
    top->maybePop();
    return true;
  }
  const QList<CommonPopScope*> guards = activeGuards(window);
  if (!guards.isEmpty()) {
    for (CommonPopScope* guard : guards) guard->handleBackRequest(reachRoot);
    return true;
  }
  if (reachRoot && rootHandler()) {
    runRoot();
    return true;
  }
  return false;
}

void requestClose(QWidget*) {
  if (SystemBackBlock::isBlocked()) return;
  runRoot();
}

namespace {
class BackFilter : public QObject {
 public:
  explicit BackFilter(QWidget* window) : QObject(window), m_window(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* w = qobject_cast<QWidget*>(watched);
      auto* me = static_cast<QMouseEvent*>(event);
      // The filter watches the whole application, so it takes only presses inside its own window
      // and swallows them.
      if (w && me->button() == Qt::BackButton && w->window() == m_window) {
        request(m_window, false);
        return true;
      }
    }
    return false;
  }

 private:
  QWidget* m_window;
};
}  // namespace

void install(QWidget* window) {
  // The property marks the window, so calling install again adds no second shortcut or filter.
  if (!window || window->property("velmoraBackInstalled").toBool()) return;
  window->setProperty("velmoraBackInstalled", true);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, window, [window] { request(window, false); });
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(new BackFilter(window));
}

}  // namespace back

}  // namespace velmora::ui
