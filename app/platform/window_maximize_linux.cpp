#include "platform/window_maximize.h"

namespace velmora::platform {

// X11 window managers learn which functions a window allows only from its Motif hints, and
// openbox, once those list functions at all, also stops moving and resizing the window (a drag
// of the title bar no longer moves it): the title bar's own maximise suffices here.
void forbidSystemMaximize(std::uintptr_t) {}

}  // namespace velmora::platform
