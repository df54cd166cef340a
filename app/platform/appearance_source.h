#pragma once

// What the desktop says about light or dark appearance, its accent colour and its text size.
// One implementation per operating system; plain C++ so the Windows one builds without Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::platform {

struct AppearanceState {
  std::optional<bool> dark;             // none: the desktop does not say
  std::optional<std::uint32_t> accent;  // opaque ARGB; none: no accent colour
  std::optional<double> textScale;      // the desktop's text-size factor; none: not set
  bool operator==(const AppearanceState&) const = default;
};

class AppearanceSource {
 public:
  virtual ~AppearanceSource() = default;
  virtual AppearanceState read() = 0;
  // onChange runs after a setting changed, possibly on another thread; call read() again.
  virtual void watch(std::function<void()> onChange) = 0;
};

std::unique_ptr<AppearanceSource> makeAppearanceSource();

}  // namespace velmora::platform
