// Batch kernels of the HCT solver and of colour temperature. Everything here is an estimate
// (multiply-adds may fuse); what makes results exact is that a lane is only reported certain
// when every decision it took cleared its threshold by a wide margin. On x86-64 Linux with GCC
// the kernels are built once per vector width and the widest the processor has is used.

#include "theme/hct_batch.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "theme/fast_math.h"
#include "theme/hct_constants.h"

#ifndef VELMORA_BATCH_KERNEL  // (predefined empty to check one instruction set on its own)
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define VELMORA_BATCH_KERNEL __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define VELMORA_BATCH_KERNEL
#endif
#endif
// Lanes are independent: no iteration reads what another writes.
#if defined(__GNUC__) && !defined(__clang__)
#define VELMORA_LANES _Pragma("GCC ivdep")
#else
#define VELMORA_LANES
#endif
// Helpers must dissolve into the lane loops for these to vectorise.
#if defined(__GNUC__)
#define VELMORA_INLINE inline __attribute__((always_inline))
#else
#define VELMORA_INLINE inline
#endif

namespace velmora::theme::batch {

namespace {

using namespace constants;

// The estimates are within about 1e-14 of the magnitude of the terms they sum (measured, and
// checked against the step-by-step code in the tests); a decision counts as certain only when
// it clears its threshold by kMargin times that magnitude.
constexpr double kMargin = 1e-10;
// Angles of the step-by-step code carry rounding of their own (atan2, reduction to a turn).
constexpr double kAngleMargin = 1e-12;
// Powers of arguments up to kCutoff count as 0 (keeping the exponentials in range); every
// error bound includes kFloor, well above what that neglects.
constexpr double kCutoff = 1e-120;
constexpr double kFloor = 1e-40;

constexpr double kShift = 6755399441055744.0;  // 1.5 · 2^52

// Nearest integer, ties to even (only used where ties cannot matter).
VELMORA_INLINE double nearest(double x) {
  return (x + kShift) - kShift;
}

// Flags are the numbers 1.0 and 0.0 rather than bools: lanes of one width throughout keep the
// loops vectorisable.
using Flag = double;
VELMORA_INLINE Flag flag(bool c) {
  return c ? 1.0 : 0.0;
}
VELMORA_INLINE Flag both(Flag a, Flag b) {
  return a * b;
}
VELMORA_INLINE Flag either(Flag a, Flag b) {
  return a + b - a * b;
}
VELMORA_INLINE Flag no(Flag a) {
  return 1.0 - a;
}
VELMORA_INLINE double select(Flag f, double a, double b) {
  return f != 0.0 ? a : b;
}

// x^p for 0 < p < 2.5, 0 for x ≤ kCutoff.
VELMORA_INLINE double powerOrZero(double x, double p) {
  const Flag positive = flag(x > kCutoff);
  return select(positive, fastmath::exp(p * fastmath::log(select(positive, x, 1.0))), 0.0);
}

// Inverse of the chromatic adaptation: signum · (27.13·|a| / (400 − |a|))^(1/0.42), 0 beyond 400.
VELMORA_INLINE double inverseAdaptation(double adapted) {
  const double magnitude = std::fabs(adapted);
  const double base = select(flag(magnitude < 400.0), 27.13 * magnitude / (400.0 - magnitude), 0.0);
  return std::copysign(powerOrZero(base, 1.0 / 0.42), adapted);
}

VELMORA_INLINE double adaptation(double component) {
  const double af = powerOrZero(std::fabs(component), 0.42);
  return std::copysign(400.0 * af / (af + 27.13), component);
}

// The rounded sRGB component (0..255) of a linear value, and whether it is certain: 255 times
// the gamma-encoded value, widened by the error carried over from the linear value, stays clear
// of the half-integers where rounding turns. The same number is the count of critical planes at
// or below the value.
struct Component {
  double value;
  Flag sure;
};

VELMORA_INLINE Component roundLinear(double linear, double error) {
  // (Callers keep 0 ≤ linear ≤ 100.01, so the result needs no clamping.)
  const double normalized = linear * 0.01;
  const Flag curve = flag(normalized > 0.0031308);
  const double root = fastmath::pow(select(curve, normalized, 1.0), 1.0 / 2.4);
  const double encoded = select(curve, 1.055 * root - 0.055, normalized * 12.92) * 255.0;
  // d(encoded)/d(linear), to carry the error over.
  const double slope = select(curve, 255.0 * 1.055 / 2.4 * root / select(curve, linear, 1.0), 255.0 * 0.1292);
  const double k = nearest(encoded);
  return {k, flag(std::fabs(encoded - k) < 0.5 - 1e-9 - slope * error)};
}

// Fields of count lanes, one array each (left uninitialised).
struct Lanes {
  std::unique_ptr<double[]> storage;
  std::size_t stride = 0;

  Lanes(std::size_t fields, std::size_t count) : storage(new double[fields * count]), stride(count) {}
  double* operator[](std::size_t field) { return storage.get() + field * stride; }
};

}  // namespace

VELMORA_BATCH_KERNEL
void newton(const NewtonLanes& lanes, const SolverConstants& k) {
  enum Field { HueCos, HueSin, P1, LogChroma, Y, J, Origin, L0, L1, L2, E, Next, kFields };
  const std::size_t n = lanes.count;
  Lanes packed(kFields, n);
  double* __restrict hueCos = packed[HueCos];
  double* __restrict hueSin = packed[HueSin];
  double* __restrict p1 = packed[P1];
  double* __restrict logChroma = packed[LogChroma];
  double* __restrict ys = packed[Y];
  double* __restrict js = packed[J];
  double* __restrict origin = packed[Origin];
  double* __restrict l0s = packed[L0];
  double* __restrict l1s = packed[L1];
  double* __restrict l2s = packed[L2];
  double* __restrict es = packed[E];
  double* __restrict nexts = packed[Next];
  const double logTInner = k.logTInner;
  const double awOverNbb = k.awOverNbb;
  const double jExponent = k.jExponent;

  for (std::size_t i = 0; i < n; ++i) {
    hueCos[i] = lanes.hueCos[i];
    hueSin[i] = lanes.hueSin[i];
    p1[i] = lanes.p1[i];
    logChroma[i] = lanes.logChroma[i];
    ys[i] = lanes.y[i];
    js[i] = std::sqrt(lanes.y[i]) * 11.0;
    origin[i] = double(i);
  }
  // Lanes whose iteration stopped inside the gamut wait here for rounding.
  Lanes settled(4, n);
  std::size_t m = n;
  for (int round = 0; round < 5 && m > 0; ++round) {
    const bool last = round == 4;
    VELMORA_LANES
    for (std::size_t i = 0; i < m; ++i) {
      const double j = js[i];
      const double y = ys[i];
      const double lj = fastmath::log(j * 0.01);
      const double t = fastmath::exp((logChroma[i] + logTInner - 0.5 * lj) * (1.0 / 0.9));
      const double p2 = awOverNbb * fastmath::exp(jExponent * lj);
      const double hc = hueCos[i];
      const double hs = hueSin[i];
      const double denominator = 23.0 * p1[i] + 11.0 * t * hc + 108.0 * t * hs;
      const double denominatorTerms =
          23.0 * std::fabs(p1[i]) + 11.0 * t * std::fabs(hc) + 108.0 * t * std::fabs(hs);
      const double gamma = 23.0 * (p2 + 0.305) * t / denominator;
      const double a = gamma * hc;
      const double b = gamma * hs;
      const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) * (1.0 / 1403.0);
      const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) * (1.0 / 1403.0);
      const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) * (1.0 / 1403.0);
      const double s0 = inverseAdaptation(rA);
      const double s1 = inverseAdaptation(gA);
      const double s2 = inverseAdaptation(bA);
      const double(&mat)[3][3] = kLinrgbFromScaledDiscount;
      const double l0 = s0 * mat[0][0] + s1 * mat[0][1] + s2 * mat[0][2];
      const double l1 = s0 * mat[1][0] + s1 * mat[1][1] + s2 * mat[1][2];
      const double l2 = s0 * mat[2][0] + s1 * mat[2][1] + s2 * mat[2][2];
      // One bound for all three sums: no matrix entry exceeds 1400 in magnitude.
      const double e = kMargin * 1400.0 * (std::fabs(s0) + std::fabs(s1) + std::fabs(s2)) + kFloor;
      const double fnj = kYFromLinrgb[0] * l0 + kYFromLinrgb[1] * l1 + kYFromLinrgb[2] * l2;
      const double least01 = l0 < l1 ? l0 : l1;
      const double least = least01 < l2 ? least01 : l2;
      const double most01 = l0 > l1 ? l0 : l1;
      const double most = most01 > l2 ? most01 : l2;

      // The step-by-step order: a negative component ends the iteration beyond the gamut;
      // then the stop test; on stopping, a component above 100.01 means beyond the gamut.
      // Any of these too close to call, or a denominator that nearly cancels (magnifying
      // the error past the margins), leaves the lane unsure.
      const bool conditioned = std::fabs(denominator) * 1e4 > denominatorTerms;
      const bool negative = least < -e;
      const bool positive = least > e;  // then fnj > e as well
      const double distance = std::fabs(fnj - y);
      const bool stop = last | (distance < 0.002 - e);
      const bool go = !last & (distance > 0.002 + e);
      const bool over = most > 100.01 + e;
      const bool under = most < 100.01 - e;
      const bool stops = conditioned & positive & stop;
      const bool inside = stops & under;
      const bool beyond = conditioned & (negative | (stops & over));
      const bool continues = conditioned & positive & go;
      // Exactly one of these holds, or none (unsure); inside lanes are rounded afterwards
      // and become certain or unsure then.
      nexts[i] = kUnsure + (kCertain - kUnsure) * flag(inside) + (kBeyondGamut - kUnsure) * flag(beyond) +
                 (kRunning - kUnsure) * flag(continues);
      js[i] = continues ? j - (fnj - y) * j / (2.0 * (continues ? fnj : 1.0)) : j;
      l0s[i] = l0;
      l1s[i] = l1;
      l2s[i] = l2;
      es[i] = e;
    }
    // Finished lanes leave; the rest move up.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m; ++i) {
      const std::size_t lane = std::size_t(origin[i]);
      const double next = nexts[i];
      if (next == kRunning) {
        if (kept != i) {
          hueCos[kept] = hueCos[i];
          hueSin[kept] = hueSin[i];
          p1[kept] = p1[i];
          logChroma[kept] = logChroma[i];
          ys[kept] = ys[i];
          js[kept] = js[i];
          origin[kept] = origin[i];
        }
        ++kept;
        continue;
      }
      lanes.status[lane] = next;
      settled[0][lane] = l0s[i];
      settled[1][lane] = l1s[i];
      settled[2][lane] = l2s[i];
      settled[3][lane] = es[i];
    }
    m = kept;
  }
  double* __restrict status = lanes.status;
  double* __restrict out0 = lanes.rgb[0];
  double* __restrict out1 = lanes.rgb[1];
  double* __restrict out2 = lanes.rgb[2];
  const double* __restrict final0 = settled[0];
  const double* __restrict final1 = settled[1];
  const double* __restrict final2 = settled[2];
  const double* __restrict errors = settled[3];
  VELMORA_LANES
  for (std::size_t i = 0; i < n; ++i) {
    const Component c0 = roundLinear(final0[i], errors[i]);
    const Component c1 = roundLinear(final1[i], errors[i]);
    const Component c2 = roundLinear(final2[i], errors[i]);
    out0[i] = c0.value;
    out1[i] = c1.value;
    out2[i] = c2.value;
    const Flag pending = flag(status[i] == kCertain);
    status[i] = select(both(pending, no(both(both(c0.sure, c1.sure), c2.sure))), kUnsure, status[i]);
  }
}

namespace {

// CAM16 opponent coordinates (a, b) of a linear RGB colour, and a bound on their error.
struct Opponent {
  double a, b, error;
};

VELMORA_INLINE Opponent opponentOf(double r, double g, double bl) {
  const double(&m)[3][3] = kScaledDiscountFromLinrgb;
  const double rA = adaptation(r * m[0][0] + g * m[0][1] + bl * m[0][2]);
  const double gA = adaptation(r * m[1][0] + g * m[1][1] + bl * m[1][2]);
  const double bA = adaptation(r * m[2][0] + g * m[2][1] + bl * m[2][2]);
  return {(11.0 * rA + -12.0 * gA + bA) / 11.0, (rA + gA - 2.0 * bA) / 9.0,
          kMargin * (std::fabs(rA) + std::fabs(gA) + std::fabs(bA)) + kFloor};
}

// Whether the target hue comes before the middle hue, turning counter-clockwise from the left
// hue (the step-by-step test areInCyclicOrder(left, target, middle)), and whether that is certain.
struct Order {
  Flag targetFirst;
  Flag sure;
};

VELMORA_INLINE Order orderOf(const Opponent& left, double tc, double ts, const Opponent& mid) {
  const double leftNorm = std::fabs(left.a) + std::fabs(left.b);
  const double midNorm = std::fabs(mid.a) + std::fabs(mid.b);
  // Sines of the angles from left to target, left to middle, target to middle (scaled).
  const double leftTarget = left.a * ts - left.b * tc;
  const double leftMid = left.a * mid.b - left.b * mid.a;
  const double targetMid = tc * mid.b - ts * mid.a;
  const double leftTargetError = 2.0 * left.error + kAngleMargin * leftNorm;
  const double leftMidError = left.error * midNorm + mid.error * leftNorm + left.error * mid.error +
                              kAngleMargin * leftNorm * midNorm;
  const double targetMidError = 2.0 * mid.error + kAngleMargin * midNorm;
  // Which half turn from the left hue each lies in (0: the first, counter-clockwise).
  const Flag targetSecondHalf = flag(leftTarget < 0.0);
  const Flag midSecondHalf = flag(leftMid < 0.0);
  const Flag sameHalf = flag(targetSecondHalf == midSecondHalf);
  const Flag sure =
      both(both(flag(std::fabs(leftTarget) > leftTargetError), flag(std::fabs(leftMid) > leftMidError)),
           either(no(sameHalf), flag(std::fabs(targetMid) > targetMidError)));
  const Flag targetFirst = select(sameHalf, flag(targetMid > 0.0), midSecondHalf);
  return {targetFirst, sure};
}

}  // namespace

VELMORA_BATCH_KERNEL
void bisect(const BisectLanes& lanes, const SolverConstants& k) {
  // Per lane: the bracket [left, right], the left end's opponent coordinates, and for the
  // axis in work the plane indices at both ends.
  enum Field {
    L0,
    L1,
    L2,
    R0,
    R1,
    R2,
    LeftA,
    LeftB,
    LeftError,
    TargetCos,
    TargetSin,
    Low,
    High,
    Origin,
    Sure,
    kFields
  };
  const std::size_t n = lanes.count;
  Lanes lanesByField(kFields, n);
  auto lane = [&](int field) { return lanesByField[std::size_t(field)]; };
  Lanes packed(kFields, n);
  const double* __restrict planes = k.planes;

  for (std::size_t i = 0; i < n; ++i) {
    lane(L0)[i] = lanes.left[0][i];
    lane(L1)[i] = lanes.left[1][i];
    lane(L2)[i] = lanes.left[2][i];
    lane(R0)[i] = lanes.right[0][i];
    lane(R1)[i] = lanes.right[1][i];
    lane(R2)[i] = lanes.right[2][i];
    lane(TargetCos)[i] = lanes.targetCos[i];
    lane(TargetSin)[i] = lanes.targetSin[i];
    lane(Sure)[i] = 1.0;
  }
  {
    double* __restrict l0 = lane(L0);
    double* __restrict l1 = lane(L1);
    double* __restrict l2 = lane(L2);
    double* __restrict la = lane(LeftA);
    double* __restrict lb = lane(LeftB);
    double* __restrict le = lane(LeftError);
    VELMORA_LANES
    for (std::size_t i = 0; i < n; ++i) {
      const Opponent o = opponentOf(l0[i], l1[i], l2[i]);
      la[i] = o.a;
      lb[i] = o.b;
      le[i] = o.error;
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    // The plane index just beyond each end (the critical planes below and above).
    {
      double* __restrict lAxis = lane(L0 + axis);
      double* __restrict rAxis = lane(R0 + axis);
      double* __restrict low = lane(Low);
      double* __restrict high = lane(High);
      double* __restrict sure = lane(Sure);
      VELMORA_LANES
      for (std::size_t i = 0; i < n; ++i) {
        const double l = lAxis[i];
        const double r = rAxis[i];
        const Component cl = roundLinear(l, 0.0);
        const Component cr = roundLinear(r, 0.0);
        const Flag increasing = flag(l < r);
        const Flag skip = flag(l == r);
        low[i] = select(skip, 0.0, select(increasing, cl.value - 1.0, cl.value));
        high[i] = select(skip, 0.0, select(increasing, cr.value, cr.value - 1.0));
        sure[i] = both(sure[i], either(skip, both(cl.sure, cr.sure)));
      }
    }
    // Pack the lanes that bisect along this axis.
    std::size_t m = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (lane(Sure)[i] == 0.0 || std::fabs(lane(High)[i] - lane(Low)[i]) <= 1.0) continue;
      for (int f = 0; f < kFields; ++f) packed[std::size_t(f)][m] = lane(f)[i];
      packed[Origin][m] = double(i);
      ++m;
    }
    // Fields a step changes, to copy back.
    constexpr int kChanging[] = {L0, L1, L2, R0, R1, R2, LeftA, LeftB, LeftError, Low, High, Sure};
    auto unpack = [&](std::size_t i) {
      const std::size_t back = std::size_t(packed[Origin][i]);
      for (const int f : kChanging) lane(f)[back] = packed[std::size_t(f)][i];
    };
    for (int step = 0; step < 8 && m > 0; ++step) {
      double* __restrict l0 = packed[L0];
      double* __restrict l1 = packed[L1];
      double* __restrict l2 = packed[L2];
      double* __restrict r0 = packed[R0];
      double* __restrict r1 = packed[R1];
      double* __restrict r2 = packed[R2];
      double* __restrict la = packed[LeftA];
      double* __restrict lb = packed[LeftB];
      double* __restrict le = packed[LeftError];
      double* __restrict tcs = packed[TargetCos];
      double* __restrict tss = packed[TargetSin];
      double* __restrict low = packed[Low];
      double* __restrict high = packed[High];
      double* __restrict sure = packed[Sure];
      double* __restrict lAxis = packed[L0 + std::size_t(axis)];
      double* __restrict rAxis = packed[R0 + std::size_t(axis)];
      VELMORA_LANES
      for (std::size_t i = 0; i < m; ++i) {
        // Lanes done with the axis ride along untouched until the next packing.
        const Flag active = both(flag(sure[i] != 0.0), flag(std::fabs(high[i] - low[i]) > 1.0));
        const double midPlane = nearest((low[i] + high[i]) * 0.5 - 0.25);  // floor of the mean
        const double clamped = midPlane < 0.0 ? 0.0 : (midPlane > 254.0 ? 254.0 : midPlane);
        const double coordinate = planes[int(clamped)];
        const double l = lAxis[i];
        const double t = (coordinate - l) / select(active, rAxis[i] - l, 1.0);
        const double m0 = l0[i] + (r0[i] - l0[i]) * t;
        const double m1 = l1[i] + (r1[i] - l1[i]) * t;
        const double m2 = l2[i] + (r2[i] - l2[i]) * t;
        const Opponent mid = opponentOf(m0, m1, m2);
        const Order order = orderOf({la[i], lb[i], le[i]}, tcs[i], tss[i], mid);
        const Flag moveRight = both(active, order.targetFirst);
        const Flag moveLeft = both(active, no(order.targetFirst));
        r0[i] = select(moveRight, m0, r0[i]);
        r1[i] = select(moveRight, m1, r1[i]);
        r2[i] = select(moveRight, m2, r2[i]);
        high[i] = select(moveRight, midPlane, high[i]);
        l0[i] = select(moveLeft, m0, l0[i]);
        l1[i] = select(moveLeft, m1, l1[i]);
        l2[i] = select(moveLeft, m2, l2[i]);
        la[i] = select(moveLeft, mid.a, la[i]);
        lb[i] = select(moveLeft, mid.b, lb[i]);
        le[i] = select(moveLeft, mid.error, le[i]);
        low[i] = select(moveLeft, midPlane, low[i]);
        sure[i] = select(active, order.sure, sure[i]);
      }
      std::size_t going = 0;
      for (std::size_t i = 0; i < m; ++i)
        going += sure[i] != 0.0 && std::fabs(high[i] - low[i]) > 1.0 ? 1 : 0;
      if (going == 0 || step == 7) break;
      // Lanes done with the axis go back; the rest move up.
      if (going < m) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m; ++i) {
          if (sure[i] != 0.0 && std::fabs(high[i] - low[i]) > 1.0) {
            for (int f = 0; f < kFields; ++f) packed[std::size_t(f)][kept] = packed[std::size_t(f)][i];
            ++kept;
          } else {
            unpack(i);
          }
        }
        m = kept;
      }
    }
    for (std::size_t i = 0; i < m; ++i) unpack(i);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Component c0 = roundLinear((lane(L0)[i] + lane(R0)[i]) / 2, 0.0);
    const Component c1 = roundLinear((lane(L1)[i] + lane(R1)[i]) / 2, 0.0);
    const Component c2 = roundLinear((lane(L2)[i] + lane(R2)[i]) / 2, 0.0);
    lanes.rgb[0][i] = c0.value;
    lanes.rgb[1][i] = c1.value;
    lanes.rgb[2][i] = c2.value;
    const Flag sure = both(both(lane(Sure)[i], c0.sure), both(c1.sure, c2.sure));
    lanes.status[i] = select(sure, kCertain, kUnsure);
  }
}

VELMORA_BATCH_KERNEL
void temperatures(const Argb* argbs, std::size_t count, double* out, const SolverConstants& k) {
  const Argb* __restrict colours = argbs;
  double* __restrict results = out;
  const double* __restrict linearized = k.linearized;
  const double cos50 = 0.64278760968653936;  // cos and sin of 50°
  const double sin50 = 0.76604444311897801;
  VELMORA_LANES
  for (std::size_t i = 0; i < count; ++i) {
    const Argb argb = colours[i];
    const double r = linearized[(argb >> 16) & 0xff];
    const double g = linearized[(argb >> 8) & 0xff];
    const double b = linearized[argb & 0xff];
    double f[3];
    for (int c = 0; c < 3; ++c) {
      const double v =
          (kSrgbToXyz[c][0] * r + kSrgbToXyz[c][1] * g + kSrgbToXyz[c][2] * b) / kWhitePointD65[c];
      constexpr double e = 216.0 / 24389.0;
      constexpr double kappa = 24389.0 / 27.0;
      f[c] = select(flag(v > e), powerOrZero(v, 1.0 / 3.0), (kappa * v + 16) / 116);
    }
    const double la = 500.0 * (f[0] - f[1]);
    const double lb = 200.0 * (f[1] - f[2]);
    // chroma^1.07 · cos(hue − 50°) = chroma^0.07 · (a·cos 50° + b·sin 50°)
    const double scale = powerOrZero(la * la + lb * lb, 0.035);
    results[i] = -0.5 + 0.02 * (scale * (la * cos50 + lb * sin50));
  }
}

}  // namespace velmora::theme::batch
