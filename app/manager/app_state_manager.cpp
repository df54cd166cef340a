/*
 * Connects the application's lifecycle, the theme's platform appearance and three selectors of the
 * shared state to controller and detection work. Becoming active resumes drawing and then tries a
 * detection check, after the next frame when that hook is given. Pointer events on the one watched
 * window also resume drawing. The two hooks can replace the process-wide render resume and the
 * frame wait.
 */
#include "manager/app_state_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "base/print.h"
#include "common/render.h"
#include "controller/app_controller.h"
#include "controller/detection_state.h"
#include "providers/global_state.h"
#include "theme/theme.h"

namespace velmora::manager {

AppStateManager::AppStateManager(GlobalState& global, controller::AppController& controller,
                                 controller::DetectionState& detection, theme::Theme* theme,
                                 AppStateHooks hooks, QObject* parent)
    : QObject(parent),
      global_(global),
      controller_(controller),
      detection_(detection),
      hooks_(std::move(hooks)) {
  // Outside a GUI application the cast yields nullptr, and lifecycle changes are not followed.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(app, &QGuiApplication::applicationStateChanged, this, &AppStateManager::onLifecycle);
  if (theme)
    connect(theme, &theme::Theme::platformAppearanceChanged, this,
            [this] { controller_.updateBrightness(); });
  auto& selectors = global_.selectors();
  // At once, then on every change: a new request while the dashboard shows the tile.
  selectors.checkIp.listen(
      this,
      [this](const std::optional<sel::CheckIp>& before, const sel::CheckIp& after) {
        // A check starts only on a change where after.b holds; on the first call before is empty,
        // so a set flag starts one at once.
        if (before != after && after.b) detection_.startCheck();
      },
      true);
  // Every change of the configuration counter asks for a debounced save rather than saving at
  // once.
  selectors.configState.listen(this, [this](const std::optional<std::uint64_t>& before, std::uint64_t after) {
    if (before != after) controller_.savePreferencesDebounce();
  });
  selectors.needUpdateGroups.listen(
      this, [this](const std::optional<sel::NeedUpdateGroups>& before, const sel::NeedUpdateGroups& after) {
        if (before != after) controller_.updateGroupsDebounce();
      });
}

QString AppStateManager::lifecycleName(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return QStringLiteral("AppLifecycleState.resumed");
    case Qt::ApplicationInactive:
      return QStringLiteral("AppLifecycleState.inactive");
    case Qt::ApplicationHidden:
      return QStringLiteral("AppLifecycleState.hidden");
    case Qt::ApplicationSuspended:
      return QStringLiteral("AppLifecycleState.paused");
  }
  // Reached only for a value outside the four handled states, which is then logged as inactive.
  return QStringLiteral("AppLifecycleState.inactive");
}

void AppStateManager::onLifecycle(Qt::ApplicationState state) {
  commonPrint().log(lifecycleName(state));
  if (state != Qt::ApplicationActive) return;
  resumeRender();
  // The QPointer makes the deferred check do nothing if this manager was destroyed before the next
  // frame ran it.
  auto check = [this, self = QPointer<AppStateManager>(this)] {
    if (self) detection_.tryStartCheck();
  };
  if (hooks_.afterNextFrame)
    hooks_.afterNextFrame(check);
  else
    check();
}

void AppStateManager::resumeRender() {
  if (hooks_.resumeRender)
    hooks_.resumeRender();
  else
    render().resume();
}

void AppStateManager::watchWindow(QWidget* window) {
  // The filter comes off the previous window, so one manager watches at most one window; window_
  // is a QPointer, so a destroyed window reads as null here.
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (!window_) return;
  // WA_Hover makes the window receive the HoverMove and HoverEnter events handled below.
  window_->setAttribute(Qt::WA_Hover);
  window_->installEventFilter(this);
}

bool AppStateManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::HoverMove:
      case QEvent::HoverEnter:
      case QEvent::Enter:
      case QEvent::MouseMove:
        resumeRender();
        break;
      default:
        break;
    }
  }
  // Events are never consumed: the base filter returns false, so the window still handles them.
  return QObject::eventFilter(watched, event);
}

}  // namespace velmora::manager
