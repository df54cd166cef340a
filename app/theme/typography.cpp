/*
 * Builds the scaled type scale from the role table in the header and turns each style into a
 * QFont. It also holds the text-scale clamp and the spacing rule. Typography scales its styles
 * once, in the constructor, so a new scale needs a new Typography.
 */
#include "theme/typography.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

#include "theme/fonts.h"

namespace velmora::theme {

const char* textRoleName(TextRole role) {
  switch (role) {
#define VELMORA_TEXT_NAME(name, size, height, weight, spacing) \
  case TextRole::name:                                         \
    return #name;
    VELMORA_TEXT_ROLES(VELMORA_TEXT_NAME)
#undef VELMORA_TEXT_NAME
  }
  // Reached only for a value outside the enum.
  return "";
}

double effectiveTextScale(bool enabled, double userScale, double platformScale) {
  const double v = enabled ? userScale : platformScale;
  // A NaN or infinite factor gives 1.0, because std::clamp would hand a NaN back unchanged.
  if (!std::isfinite(v)) return 1.0;
  return std::clamp(v, kMinTextScale, kMaxTextScale);
}

double ap(double n, double textScale) {
  // Spacing moves half as far as text: n 16 at scale 1.4 gives 16 × 1.2 = 19.2.
  return n * ((textScale - 1) * 0.5 + 1);
}

QFont TextStyle::font() const {
  QFont f = font(QString::fromLatin1(kSansFamily));
  f.setFamilies({QString::fromLatin1(kSansFamily), QString::fromLatin1(kEmojiFamily)});
  return f;
}

QFont TextStyle::font(const QString& family) const {
  QFont f(family);
  // Pixel sizes are whole and at least 1: bodySmall 12 at scale 0.8 is 9.6, drawn at 10.
  f.setPixelSize(std::max(1, qRound(size)));
  f.setWeight(QFont::Weight(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

Typography::Typography(double textScale) : m_scale(textScale) {
  // Both this table and TextRole expand the same macro, so entry i belongs to TextRole(i).
  static constexpr std::array<TextStyle, kTextRoleCount> base{{
#define VELMORA_TEXT_BASE(name, size, height, weight, spacing) {size, height, weight, spacing},
      VELMORA_TEXT_ROLES(VELMORA_TEXT_BASE)
#undef VELMORA_TEXT_BASE
  }};
  for (std::size_t i = 0; i < base.size(); ++i) {
    m_styles[i] = base[i];
    // Weight stays as it is: bodyMedium at 1.2 gives size 16.8, line height 24 and letter spacing
    // 0.3.
    m_styles[i].size *= textScale;
    m_styles[i].lineHeight *= textScale;
    m_styles[i].letterSpacing *= textScale;
  }
}

QFont Typography::monoFont(TextRole role) const {
  QFont f = style(role).font(QString::fromLatin1(kMonoFamily));
  f.setFamilies({QString::fromLatin1(kMonoFamily), QString::fromLatin1(kEmojiFamily)});
  f.setStyleHint(QFont::Monospace);
  return f;
}

}  // namespace velmora::theme
