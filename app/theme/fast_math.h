#pragma once

// Branch-free logarithm and exponential for the batch kernels: straight-line code that
// compilers vectorise, within a couple of units in the last place of the library functions.
// The kernels only estimate; every decision they take carries a margin far wider than these
// errors, and a decision inside its margin is left to the step-by-step evaluation.

#include <bit>
#include <cstdint>

namespace velmora::theme::fastmath {

inline constexpr double kLn2Hi = 6.93147180369123816490e-01;
inline constexpr double kLn2Lo = 1.90821492927058770002e-10;

// Natural logarithm of a positive normal number.
inline double log(double x) {
  // Split x = 2^e · m with m in [√½, √2), then log m = 2·atanh(s), s = (m − 1) / (m + 1).
  constexpr std::uint64_t kSqrtHalfBits = 0x3fe6a09e667f3bcdULL;
  constexpr double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01,
                   kLg3 = 2.857142874366239149e-01, kLg4 = 2.222219843214978396e-01,
                   kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01,
                   kLg7 = 1.479819860511658591e-01;
  // Offsetting the bits moves the exponent step from 1 to √2; the mantissa field then gives m.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x) + (0x3ff0000000000000ULL - kSqrtHalfBits);
  // The exponent as a double without an integer conversion (which SSE2 lacks for 64 bits).
  const double e =
      std::bit_cast<double>((bits >> 52) | 0x4330000000000000ULL) - (4503599627370496.0 + 1023.0);
  const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) + kSqrtHalfBits);
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double z = s * s;
  const double w = z * z;
  const double odd = w * (kLg2 + w * (kLg4 + w * kLg6));
  const double even = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const double hfsq = 0.5 * f * f;
  return e * kLn2Hi - ((hfsq - (s * (hfsq + odd + even) + e * kLn2Lo)) - f);
}

// e^y for |y| < 700.
inline double exp(double y) {
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  constexpr double kShift = 6755399441055744.0;  // 1.5 · 2^52: adding it rounds to an integer
  const double shifted = y * kInvLn2 + kShift;
  const double k = shifted - kShift;
  const double r = (y - k * kLn2Hi) - k * kLn2Lo;  // |r| ≤ ln 2 / 2
  // Taylor series to r^12: the remainder is below 2e-16 of the result.
  double p = 1.0 / 479001600.0;
  p = p * r + 1.0 / 39916800.0;
  p = p * r + 1.0 / 3628800.0;
  p = p * r + 1.0 / 362880.0;
  p = p * r + 1.0 / 40320.0;
  p = p * r + 1.0 / 5040.0;
  p = p * r + 1.0 / 720.0;
  p = p * r + 1.0 / 120.0;
  p = p * r + 1.0 / 24.0;
  p = p * r + 1.0 / 6.0;
  p = p * r + 0.5;
  p = p * r + 1.0;
  p = p * r + 1.0;
  // The low bits of shifted hold k; move them into the exponent field.
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) +
                               (std::bit_cast<std::uint64_t>(shifted) << 52));
}

// x^p for positive normal x.
inline double pow(double x, double p) {
  return fastmath::exp(p * fastmath::log(x));
}

}  // namespace velmora::theme::fastmath
