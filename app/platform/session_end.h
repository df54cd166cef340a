#pragma once

// Tells the application that the user's session ends or that the system asks the process
// to terminate, so it can run its full exit sequence. Qt-free so the Windows implementation
// compiles with the mingw cross compiler.

#include <functional>
#include <memory>

namespace velmora::platform {

class SessionEndWatcher {
 public:
  virtual ~SessionEndWatcher() = default;
};

// `onEnd` runs on the calling (user-interface) thread, once per request. Linux: SIGTERM,
// SIGINT and SIGHUP. Windows: the end of the session (WM_ENDSESSION). Watching stops when the
// returned object is destroyed.
std::unique_ptr<SessionEndWatcher> watchSessionEnd(std::function<void()> onEnd);

}  // namespace velmora::platform
