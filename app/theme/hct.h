#pragma once

// HCT colour space (CAM16 hue and chroma, CIE L* tone) under the standard sRGB viewing
// conditions, with the solver that maps a hue/chroma/tone request back to the closest sRGB
// colour. Plain C++ so the colour science can be checked and benchmarked on its own.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::theme {

using Argb = std::uint32_t;

namespace color {

constexpr int red(Argb c) {
  return int((c >> 16) & 0xff);
}
constexpr int green(Argb c) {
  return int((c >> 8) & 0xff);
}
constexpr int blue(Argb c) {
  return int(c & 0xff);
}
constexpr Argb fromRgb(int r, int g, int b) {
  return 0xff000000u | (Argb(r & 0xff) << 16) | (Argb(g & 0xff) << 8) | Argb(b & 0xff);
}

// sRGB component 0..255 → linear 0..100.
double linearized(int component);
// Linear 0..100 → sRGB component 0..255, rounded and clamped.
int delinearized(double linear);
Argb fromLinrgb(const std::array<double, 3>& linrgb);
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb fromLstar(double lstar);
std::array<double, 3> labFromArgb(Argb argb);

double sanitizeDegrees(double degrees);
int sanitizeDegrees(int degrees);
double differenceDegrees(double a, double b);

}  // namespace color

// CAM16 appearance of an sRGB colour under the standard viewing conditions.
struct Cam16 {
  double hue = 0;
  double chroma = 0;
  double j = 0;

  static Cam16 fromArgb(Argb argb);
};

// Hue 0..360, chroma ≥ 0 and tone 0..100 of an actual sRGB colour.
class Hct {
 public:
  Hct() = default;
  static Hct fromArgb(Argb argb);
  // The sRGB colour closest to the request (hue and tone kept, chroma reduced to the gamut).
  static Hct from(double hue, double chroma, double tone);

  double hue() const { return m_hue; }
  double chroma() const { return m_chroma; }
  double tone() const { return m_tone; }
  Argb argb() const { return m_argb; }

  bool operator==(const Hct& other) const { return m_argb == other.m_argb; }

 private:
  double m_hue = 0;
  double m_chroma = 0;
  double m_tone = 0;
  Argb m_argb = 0xff000000u;
};

// Solves hue/chroma/tone to an sRGB colour without computing its CAM16 description.
Argb solveHct(double hueDegrees, double chroma, double lstar);
// solveHct for many requests at once (faster per request than one at a time).
struct HctRequest {
  double hue;
  double chroma;
  double tone;
};
void solveHct(const HctRequest* requests, Argb* out, std::size_t count);
// solveHct for every whole hue 0..360 at one chroma and tone, sharing the work they have in common.
std::array<Argb, 361> solveHueCircle(double chroma, double lstar);

// The same two, one step after the other without the batch kernels. The functions above fall
// back to these wherever an estimate is too close to call, so they answer alike; tests check it.
namespace plain {
Argb solveHct(double hueDegrees, double chroma, double lstar);
std::array<Argb, 361> solveHueCircle(double chroma, double lstar);
}  // namespace plain

}  // namespace velmora::theme
