#pragma once

// Many colour-science evaluations at once, laid out lane by lane so that compilers vectorise
// them. The kernels estimate; each result is either certain (every decision it took was clear
// of its threshold by a margin far wider than the estimate's error) or marked unsure, and the
// callers evaluate unsure lanes step by step instead. Results are thus the step-by-step ones.

#include <cstddef>

#include "theme/hct.h"

namespace velmora::theme::batch {

inline constexpr double kCertain = 0.0;
inline constexpr double kUnsure = 1.0;
inline constexpr double kBeyondGamut = 2.0;  // the Newton iteration gave up: bisect the boundary
inline constexpr double kRunning = 3.0;

struct SolverConstants {
  double awOverNbb = 0;  // p2 = awOverNbb · (j/100)^jExponent
  double jExponent = 0;
  double logTInner = 0;                // log of the chroma → t coefficient
  const double* planes = nullptr;      // linear RGB values where the rounded component changes (255)
  const double* linearized = nullptr;  // sRGB component → linear (256)
};
const SolverConstants& solverConstants();

// The Newton iteration on J for one hue, chroma and tone per lane. status: kCertain (rgb holds
// the colour), kBeyondGamut, or kUnsure.
struct NewtonLanes {
  std::size_t count = 0;
  const double* hueCos = nullptr;
  const double* hueSin = nullptr;
  const double* p1 = nullptr;         // eccentricity term of the hue
  const double* logChroma = nullptr;  // log of the requested chroma
  const double* y = nullptr;          // requested relative luminance
  double* status = nullptr;
  double* rgb[3] = {};  // 0..255 components
};
void newton(const NewtonLanes& lanes, const SolverConstants& k);

// Bisection along the gamut boundary segment [left, right] towards the target hue, as the
// step-by-step solver does it. status: kCertain (rgb holds the colour) or kUnsure.
struct BisectLanes {
  std::size_t count = 0;
  const double* left[3] = {};
  const double* right[3] = {};
  const double* targetCos = nullptr;
  const double* targetSin = nullptr;
  double* status = nullptr;
  double* rgb[3] = {};
};
void bisect(const BisectLanes& lanes, const SolverConstants& k);

// Colour temperature of each colour, within kTemperatureError of the step-by-step value.
inline constexpr double kTemperatureError = 1e-12;
void temperatures(const Argb* argbs, std::size_t count, double* out, const SolverConstants& k);

}  // namespace velmora::theme::batch
