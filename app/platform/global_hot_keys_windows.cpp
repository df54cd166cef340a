// Global hot keys on Windows: RegisterHotKey on a message-only window of our own, whose
// WM_HOTKEY messages the application's event loop dispatches like any other window's.

#include "platform/global_hot_keys.h"
#include "platform/keyboard_key.h"

#include <windows.h>

#include <map>
#include <utility>

namespace velmora::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"VelmoraHotKeyWindow";

class WindowsGlobalHotKeys final : public GlobalHotKeys {
 public:
  WindowsGlobalHotKeys() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WindowsGlobalHotKeys::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // fails harmlessly when the class exists already
    window_ =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~WindowsGlobalHotKeys() override {
    unregisterAll();
    if (window_) DestroyWindow(window_);
  }

  void unregisterAll() override {
    for (const auto& entry : handlers_) UnregisterHotKey(window_, entry.first);
    handlers_.clear();
  }

  bool registerHotKey(std::uint32_t usage, unsigned modifiers, std::function<void()> onKeyDown) override {
    const int vk = windowsVirtualKey(usage);
    // The system's hot keys know neither Fn nor Caps Lock as a modifier.
    if (!window_ || vk == 0 || (modifiers & (kHotKeyFn | kHotKeyCapsLock))) return false;
    UINT mods = MOD_NOREPEAT;  // a held combination fires once
    if (modifiers & kHotKeyControl) mods |= MOD_CONTROL;
    if (modifiers & kHotKeyShift) mods |= MOD_SHIFT;
    if (modifiers & kHotKeyAlt) mods |= MOD_ALT;
    if (modifiers & kHotKeyMeta) mods |= MOD_WIN;
    const int id = nextId_;
    nextId_ = nextId_ >= 0xBFFF ? 1 : nextId_ + 1;
    if (!RegisterHotKey(window_, id, mods, static_cast<UINT>(vk))) return false;
    handlers_[id] = std::move(onKeyDown);
    return true;
  }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_HOTKEY) {
      auto* self = reinterpret_cast<WindowsGlobalHotKeys*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self) {
        const auto it = self->handlers_.find(static_cast<int>(wParam));
        if (it != self->handlers_.end() && it->second) {
          // The handler guards itself; nothing may unwind through the system's dispatcher.
          try {
            auto fn = it->second;
            fn();
          } catch (...) {
          }
        }
      }
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }

  HWND window_ = nullptr;
  int nextId_ = 1;
  std::map<int, std::function<void()>> handlers_;
};

}  // namespace

std::unique_ptr<GlobalHotKeys> makeGlobalHotKeys() {
  return std::make_unique<WindowsGlobalHotKeys>();
}

}  // namespace velmora::platform
