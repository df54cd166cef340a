// Windows: light or dark apps from the Personalize key, the accent colour from DWM, the text
// size from the accessibility key; a worker thread waits for changes of those keys.

#include <windows.h>

#include <utility>

#include "platform/appearance_source.h"

namespace velmora::platform {

namespace {

// All three keys are read under HKEY_CURRENT_USER, and run watches these same keys for changes.
const wchar_t* const kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t* const kDwmKey = L"Software\\Microsoft\\Windows\\DWM";
const wchar_t* const kAccessibilityKey = L"Software\\Microsoft\\Accessibility";

// Any failure, including a missing value or one that is not a DWORD, gives nullopt.
std::optional<DWORD> readDword(const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return data;
}

class WindowsAppearance final : public AppearanceSource {
 public:
  // Signals stop, then waits for the worker to leave its loop before closing any handle, so the
  // thread never uses a closed handle or a destroyed object.
  ~WindowsAppearance() override {
    if (m_stop) SetEvent(m_stop);
    if (m_worker) {
      WaitForSingleObject(m_worker, INFINITE);
      CloseHandle(m_worker);
    }
    if (m_stop) CloseHandle(m_stop);
  }

  AppearanceState read() override {
    AppearanceState state;
    // AppsUseLightTheme 0 means dark; any other value means light.
    if (const auto light = readDword(kPersonalizeKey, L"AppsUseLightTheme")) state.dark = *light == 0;
    if (const auto abgr = readDword(kDwmKey, L"AccentColor")) {
      // Stored as 0xAABBGGRR.
      const DWORD r = *abgr & 0xff, g = (*abgr >> 8) & 0xff, b = (*abgr >> 16) & 0xff;
      // Example: 0x00332211 gives r 0x11, g 0x22 and b 0x33, so the result is 0xff112233. Alpha is
      // always forced opaque.
      state.accent = 0xff000000u | (r << 16) | (g << 8) | b;
    } else if (const auto argb = readDword(kDwmKey, L"ColorizationColor")) {
      // ColorizationColor is used only without AccentColor. It is already ARGB, so only its alpha
      // is replaced.
      state.accent = 0xff000000u | (*argb & 0x00ffffffu);
    }
    // TextScaleFactor is a percentage, so 125 gives 1.25; zero is ignored.
    if (const auto percent = readDword(kAccessibilityKey, L"TextScaleFactor"); percent && *percent > 0)
      state.textScale = *percent / 100.0;
    return state;
  }

  void watch(std::function<void()> onChange) override {
    // Only the first call starts the worker; later calls keep the first callback.
    if (m_worker) return;
    m_onChange = std::move(onChange);
    // Manual reset: once set, the event stays signalled until it is closed.
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_stop) return;
    // If thread creation fails, m_worker stays null and the destructor only closes the stop event.
    m_worker = CreateThread(nullptr, 0, &WindowsAppearance::threadMain, this, 0, nullptr);
  }

 private:
  static DWORD WINAPI threadMain(LPVOID self) {
    static_cast<WindowsAppearance*>(self)->run();
    return 0;
  }

  void run() {
    const wchar_t* const keys[] = {kPersonalizeKey, kDwmKey, kAccessibilityKey};
    // Slot 0 is the stop event; slot i > 0 waits for keys[i - 1].
    HKEY handles[4] = {};
    HANDLE events[4] = {m_stop, nullptr, nullptr, nullptr};
    // count is the number of filled slots. A key that cannot be opened or armed is skipped and
    // takes no slot.
    DWORD count = 1;
    for (const wchar_t* key : keys) {
      HKEY handle = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_NOTIFY | KEY_READ, &handle) != ERROR_SUCCESS) continue;
      HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (!event ||
          RegNotifyChangeKeyValue(handle, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE) != ERROR_SUCCESS) {
        if (event) CloseHandle(event);
        RegCloseKey(handle);
        continue;
      }
      handles[count] = handle;
      events[count] = event;
      ++count;
    }
    for (;;) {
      // With no key armed, count is 1 and the thread waits for stop alone.
      const DWORD hit = WaitForMultipleObjects(count, events, FALSE, INFINITE);
      // Stop, a failed wait or any result outside the filled slots ends the loop.
      if (hit == WAIT_OBJECT_0 || hit < WAIT_OBJECT_0 || hit >= WAIT_OBJECT_0 + count) break;
      const DWORD slot = hit - WAIT_OBJECT_0;
      // The notification is one-shot: arm it again before reporting.
      RegNotifyChangeKeyValue(handles[slot], FALSE, REG_NOTIFY_CHANGE_LAST_SET, events[slot], TRUE);
      // The callback runs on this worker thread, not on the caller's.
      if (m_onChange) m_onChange();
    }
    for (DWORD i = 1; i < count; ++i) {
      CloseHandle(events[i]);
      RegCloseKey(handles[i]);
    }
  }

  std::function<void()> m_onChange;
  HANDLE m_stop = nullptr;
  HANDLE m_worker = nullptr;
};

}  // namespace

std::unique_ptr<AppearanceSource> makeAppearanceSource() {
  return std::make_unique<WindowsAppearance>();
}

}  // namespace velmora::platform
