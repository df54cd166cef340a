#pragma once

#include "theme/hct.h"

namespace velmora::theme {

// All tones of one hue and chroma; a tone is solved on request.
class TonalPalette {
 public:
  TonalPalette() = default;
  TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
  static TonalPalette fromHct(const Hct& hct) { return {hct.hue(), hct.chroma()}; }

  double hue() const { return m_hue; }
  double chroma() const { return m_chroma; }
  Argb tone(double t) const { return solveHct(m_hue, m_chroma, t); }
  Hct hct(double t) const { return Hct::from(m_hue, m_chroma, t); }

 private:
  double m_hue = 0;
  double m_chroma = 0;
};

}  // namespace velmora::theme
