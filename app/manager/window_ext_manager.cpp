#include "manager/window_ext_manager.h"

#include "base/guarded.h"
#include "platform/session_end.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace velmora {

WindowExtManager::WindowExtManager(QObject* parent) : QObject(parent) {}
WindowExtManager::~WindowExtManager() = default;

WindowExtManager& WindowExtManager::instance() {
  static WindowExtManager* manager = new WindowExtManager();  // lives as long as the process
  return *manager;
}

void WindowExtManager::addListener(WindowExtListener* listener) {
  listeners_.push_back(listener);
}

void WindowExtManager::removeListener(WindowExtListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void WindowExtManager::watchSystem() {
  if (sessionEnd_) return;
  sessionEnd_ = platform::watchSessionEnd([this] { dispatch(QStringLiteral("shouldTerminate")); });
  // The session manager's request to save (commitDataRequest) comes at a checkpoint too, and
  // before a logout the user may still cancel: it ends nothing. The session's real end reaches
  // the application as a quit event, which would otherwise only ask the window to close.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

bool WindowExtManager::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
  dispatch(QStringLiteral("shouldTerminate"));
  return true;
}

void WindowExtManager::dispatch(const QString& method) {
  const bool taskbar = method == QLatin1String("taskbarCreated");
  if (!taskbar && method != QLatin1String("shouldTerminate")) return;
  const std::vector<WindowExtListener*> round = listeners_;
  for (WindowExtListener* listener : round) {
    // One removed during this round is not called any more.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    runGuarded(method, [&] {
      if (taskbar) {
        listener->onTaskbarCreated();
      } else {
        listener->onShouldTerminate();
      }
    });
  }
}

}  // namespace velmora
