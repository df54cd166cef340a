#pragma once

// Tells when a system tray host may have come or gone, so whether the tray can show an icon is
// asked again only then. Qt-free so the Windows implementation compiles with the mingw cross
// compiler.

#include <functional>
#include <memory>

namespace velmora::platform {

class TrayHostWatch {
 public:
  virtual ~TrayHostWatch() = default;
};

// `onChange` runs on the user-interface thread when a tray host may have come or gone; the
// caller asks Qt again. Linux: the X server's tray selection (a host taking it, its window
// going away; followed once Qt was asked whether a tray is there) and the session bus's
// status-notifier watcher (its name's owner, hosts registering). nullptr where neither can be
// followed (Windows here, a display without either): the caller asks on a timer instead.
std::unique_ptr<TrayHostWatch> watchTrayHosts(std::function<void()> onChange);

}  // namespace velmora::platform
