#include "platform/window_maximize.h"

#include <windows.h>

namespace velmora::platform {

void forbidSystemMaximize(std::uintptr_t nativeWindow) {
  HWND window = reinterpret_cast<HWND>(nativeWindow);
  if (!window) return;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (!(style & WS_MAXIMIZEBOX)) return;
  SetWindowLongPtrW(window, GWL_STYLE, style & ~LONG_PTR(WS_MAXIMIZEBOX));
  // The frame caches its style: tell it without moving or resizing anything.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace velmora::platform
