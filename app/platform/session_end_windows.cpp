#include "platform/session_end.h"

#include <windows.h>

namespace velmora::platform {
namespace {

const wchar_t kClassName[] = L"VelmoraSessionEnd";

// A hidden top-level window on the user-interface thread: the system sends the end-of-
// session messages to top-level windows only, and the thread's message loop dispatches them.
class WindowsSessionEnd final : public SessionEndWatcher {
 public:
  explicit WindowsSessionEnd(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW cls{};
    cls.lpfnWndProc = &WindowsSessionEnd::proc;
    cls.hInstance = instance;
    cls.lpszClassName = kClassName;
    RegisterClassW(&cls);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~WindowsSessionEnd() override {
    if (window_) DestroyWindow(window_);
  }

 private:
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WindowsSessionEnd*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
      // Started, not waited for: the exit sequence runs on and ends the process itself.
      if (wParam && self && self->onEnd_) self->onEnd_();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  std::function<void()> onEnd_;
  HWND window_ = nullptr;
};

}  // namespace

std::unique_ptr<SessionEndWatcher> watchSessionEnd(std::function<void()> onEnd) {
  return std::make_unique<WindowsSessionEnd>(std::move(onEnd));
}

}  // namespace velmora::platform
