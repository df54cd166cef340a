/*
 * Connects the main window's events, store changes and system notices to the controller, the store
 * and the renderer. The constructor caches the launch-at-login setting, subscribes to store
 * changes, registers as a WindowExtListener and installs one application-wide event filter; the
 * destructor undoes the last two. The filter resumes a paused renderer on input or exposure
 * belonging to the window, then routes the window's own move, resize, state-change and activation
 * events to the onWindow handlers. Geometry is stored only while the window is in its normal
 * state.
 */
#include "manager/window_manager.h"

#include "base/function.h"
#include "base/guarded.h"
#include "base/print.h"
#include "common/render.h"
#include "controller/app_controller.h"
#include "providers/store.h"
#include "widgets/window_header.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace velmora {

WindowManager::WindowManager(QWidget* window, Deps deps, QObject* parent)
    : QObject(parent), window_(window), deps_(std::move(deps)) {
  // Listened to without a first call: only a change of the setting switches anything.
  autoLaunch_ = deps_.store.config().appSetting.autoLaunch;
  connect(&deps_.store, &Store::changed, this, [this](Slice slice) {
    if (slice != Slice::AppSetting) return;
    const bool want = deps_.store.config().appSetting.autoLaunch;
    // Store changes to other app settings also arrive as Slice::AppSetting; comparing with the
    // cached value keeps them from scheduling a launch-at-login update.
    if (want == autoLaunch_) return;
    autoLaunch_ = want;
    // The lambda captures copies of the callback and the value, not this, so a queued call still
    // runs after the manager is gone. Repeated toggles under the same tag collapse, so the last
    // value wins.
    debouncer().call(FunctionTag::autoLaunch, [update = deps_.updateAutoLaunch, want] {
      if (update) runGuarded(QStringLiteral("autoLaunch"), [&] { update(want); });
    });
  });
  // Paired with removeListener in the destructor; dispatch skips a listener removed during its
  // round.
  ext().addListener(this);
  // One application-wide filter sees the window's own events and the input of its children.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

WindowManager::~WindowManager() {
  ext().removeListener(this);
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

Debouncer& WindowManager::debouncer() const {
  return deps_.debouncer ? *deps_.debouncer : Debouncer::instance();
}
WindowExtManager& WindowManager::ext() const {
  return deps_.ext ? *deps_.ext : WindowExtManager::instance();
}

// Qt's state flags and ui::windowMaximized must both say not maximised, so a window that either
// one reports as maximised keeps its stored geometry.
bool WindowManager::isNormal() const {
  return window_ &&
         !(window_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) &&
         !ui::windowMaximized(window_);
}

// Only a normal window's position is stored, so after un-maximising the saved place is the last
// one the user chose.
void WindowManager::onWindowMoved() {
  if (!isNormal()) return;
  const QPoint at = window_->pos();
  deps_.store.update<Slice::WindowSetting>([at](WindowProps props) {
    props.top = at.y();
    props.left = at.x();
    return props;
  });
}

void WindowManager::onWindowResized() {
  if (!isNormal()) return;
  const QSize size = window_->size();
  deps_.store.update<Slice::WindowSetting>([size](WindowProps props) {
    props.width = size.width();
    props.height = size.height();
    return props;
  });
}

// Saves preferences first, then pauses drawing; restoring or focusing is what resumes it.
void WindowManager::onWindowMinimize() {
  deps_.controller.savePreferencesDebounce();
  commonPrint().log(QStringLiteral("minimize"));
  deps_.render.pause();
}

void WindowManager::onWindowRestore() {
  commonPrint().log(QStringLiteral("restore"));
  deps_.render.resume();
}

void WindowManager::onWindowFocus() {
  commonPrint().log(QStringLiteral("focus"));
  deps_.render.resume();
}

void WindowManager::onWindowClose() {
  detach(deps_.controller.handleBackOrExit(), QStringLiteral("handleBackOrExit"));
}

void WindowManager::onShouldTerminate() {
  detach(deps_.controller.handleExit(), QStringLiteral("handleExit"));
}

namespace {
// Presses count but releases do not; one press is enough to resume drawing.
bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
  // Any input reaching the window (or its native window being exposed again) draws at once,
  // so a window paused while visible (after a tray click or a held hot key) never stays
  // without redraws.
  if (deps_.render.isPaused() && window_ && (isInput(event->type()) || event->type() == QEvent::Expose)) {
    // A widget's event counts when its top-level is the main window. Expose reaches the native
    // QWindow, not a widget, hence the windowHandle comparison.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if ((widget && widget->window() == window_) || watched == window_->windowHandle()) deps_.render.resume();
  }
  // Every path returns the base result, so no event is swallowed and other objects see their
  // events unchanged.
  if (watched != window_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Move:
      onWindowMoved();
      break;
    case QEvent::Resize:
      onWindowResized();
      break;
    case QEvent::WindowStateChange: {
      const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
      const Qt::WindowStates now = window_->windowState();
      // Only the minimised bit is compared: old Minimized and new Maximized calls onWindowRestore,
      // while a change between normal and maximised calls neither.
      if (!(before & Qt::WindowMinimized) && (now & Qt::WindowMinimized)) onWindowMinimize();
      if ((before & Qt::WindowMinimized) && !(now & Qt::WindowMinimized)) onWindowRestore();
      break;
    }
    case QEvent::WindowActivate:
      onWindowFocus();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace velmora
