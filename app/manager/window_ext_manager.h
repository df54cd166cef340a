#pragma once

// What the system tells the application about its window beyond the window events: the
// taskbar was re-created, or the session ends and the process must terminate. The platform
// layer reports the session end (Linux: SIGTERM, SIGINT, SIGHUP and the session manager's
// end of the session, which Qt delivers as a quit event; Windows: the end-of-session
// message); listeners hear about it in the order they registered.

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace velmora {

namespace platform {
class SessionEndWatcher;
}

class WindowExtListener {
 public:
  virtual ~WindowExtListener() = default;
  virtual void onTaskbarCreated() {}
  virtual void onShouldTerminate() {}
};

class WindowExtManager : public QObject {
  Q_OBJECT
 public:
  explicit WindowExtManager(QObject* parent = nullptr);
  ~WindowExtManager() override;

  static WindowExtManager& instance();

  void addListener(WindowExtListener* listener);
  void removeListener(WindowExtListener* listener);

  // Starts watching the platform's session end and the application's quit event (once).
  void watchSystem();

  // "taskbarCreated" or "shouldTerminate"; other names do nothing. A listener added or
  // removed meanwhile does not disturb the current round.
  void dispatch(const QString& method);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<WindowExtListener*> listeners_;
  std::unique_ptr<platform::SessionEndWatcher> sessionEnd_;
};

}  // namespace velmora
