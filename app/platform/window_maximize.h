#pragma once

// Keeps the window system from maximising a window (its keys, snapping, menus): the
// application's own title bar fills the screen instead, so the stored size and the grips stay
// under the application's control. Qt-free so the Windows implementation compiles with the
// mingw cross compiler.

#include <cstdint>

namespace velmora::platform {

// `nativeWindow` is the window's system handle (QWidget::winId()). Call it again after the
// window's flags change: the toolkit writes its own hints then. Windows: the window loses its
// maximise box. Elsewhere it does nothing (see the Linux file for why).
void forbidSystemMaximize(std::uintptr_t nativeWindow);

}  // namespace velmora::platform
