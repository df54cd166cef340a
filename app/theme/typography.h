#pragma once

// The type scale on the bundled sans font, multiplied by the text scale, and the spacing
// rule that follows half of the text scale.

#include <QFont>
#include <array>

namespace velmora::theme {

#define VELMORA_TEXT_ROLES(X)         \
  X(displayLarge, 57, 64, 400, -0.25) \
  X(displayMedium, 45, 52, 400, 0.0)  \
  X(displaySmall, 36, 44, 400, 0.0)   \
  X(headlineLarge, 32, 40, 400, 0.0)  \
  X(headlineMedium, 28, 36, 400, 0.0) \
  X(headlineSmall, 24, 32, 400, 0.0)  \
  X(titleLarge, 22, 28, 400, 0.0)     \
  X(titleMedium, 16, 24, 500, 0.15)   \
  X(titleSmall, 14, 20, 500, 0.1)     \
  X(bodyLarge, 16, 24, 400, 0.5)      \
  X(bodyMedium, 14, 20, 400, 0.25)    \
  X(bodySmall, 12, 16, 400, 0.4)      \
  X(labelLarge, 14, 20, 500, 0.1)     \
  X(labelMedium, 12, 16, 500, 0.5)    \
  X(labelSmall, 11, 16, 500, 0.5)

enum class TextRole {
#define VELMORA_TEXT_ENUM(name, size, height, weight, spacing) name,
  VELMORA_TEXT_ROLES(VELMORA_TEXT_ENUM)
#undef VELMORA_TEXT_ENUM
};

inline constexpr int kTextRoleCount = 15;

const char* textRoleName(TextRole role);

inline constexpr double kMinTextScale = 0.8;
inline constexpr double kMaxTextScale = 1.4;

// The factor in force: the user's own when enabled, else the platform's; clamped to 0.8–1.4.
double effectiveTextScale(bool enabled, double userScale, double platformScale);

// Spacing that follows half of the text scale: n · ((t − 1) · 0.5 + 1).
double ap(double n, double textScale);

struct TextStyle {
  double size = 14;        // logical pixels
  double lineHeight = 20;  // logical pixels
  int weight = 400;
  double letterSpacing = 0;

  QFont font() const;
  // Same style in another family (the editor's monospaced font, for example).
  QFont font(const QString& family) const;
};

class Typography {
 public:
  explicit Typography(double textScale = 1.0);

  double textScale() const { return m_scale; }
  const TextStyle& style(TextRole role) const { return m_styles[std::size_t(role)]; }
  QFont font(TextRole role) const { return style(role).font(); }
  QFont monoFont(TextRole role) const;

 private:
  double m_scale;
  std::array<TextStyle, kTextRoleCount> m_styles;
};

}  // namespace velmora::theme
