/*
 * Converts between sRGB and HCT, that is CAM16 hue and chroma under one fixed set of viewing
 * conditions, with L* as tone. The forward path is Cam16::fromArgb together with lstarFromArgb.
 * The inverse path solves for a colour of a given hue, chroma and tone: a Newton iteration on J,
 * and when the request lies outside the gamut, a bisection across the plane of constant Y inside
 * the RGB cube. The batch solveHct and solveHueCircle run both stages through the batch kernels
 * lane by lane, and hand every lane the kernels report as unsure to the step-by-step solver in
 * plain. The linearisation table, critical planes, viewing conditions and solver constants are
 * built once as function-local statics; recent plane corners and seed results sit in mutex-guarded
 * maps.
 */
#include "theme/hct.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>

#include "theme/hct_batch.h"
#include "theme/hct_constants.h"

namespace velmora::theme {

namespace {

constexpr double kPi = std::numbers::pi;

using constants::kSrgbToXyz;
using constants::kWhitePointD65;

double signum(double v) {
  // Gives 0 for zero, so a zero cone response keeps a zero adapted response.
  return v < 0 ? -1.0 : (v == 0 ? 0.0 : 1.0);
}

double lerp(double start, double stop, double amount) {
  return (1.0 - amount) * start + amount * stop;
}

double labF(double t) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  // The cube root above e and the linear segment below it meet at e, so L* stays continuous near
  // black.
  return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double labInvf(double ft) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  // The inverse of labF: the cube of ft above e and the linear segment below it.
  return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double linearizedUncached(int component) {
  // The result is on a 0–100 scale, so white maps to 100, not 1.
  const double normalized = component / 255.0;
  if (normalized <= 0.040449936) return normalized / 12.92 * 100.0;
  return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

const std::array<double, 256>& linearizedTable() {
  // Built once; C++ makes the initialisation of a function-local static thread-safe, so concurrent
  // first callers share one table.
  static const auto table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[std::size_t(i)] = linearizedUncached(i);
    return t;
  }();
  return table;
}

// Standard viewing conditions: D65, adapting luminance of L* 50 at 200/π lux, grey background
// of L* 50, average surround, no discounting.
struct ViewingConditions {
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  double rgbD[3];

  static const ViewingConditions& standard() {
    static const ViewingConditions vc = make();
    return vc;
  }

  static ViewingConditions make() {
    const double* xyz = kWhitePointD65;
    // Y of L* 50 is about 18.42, so this is about 63.66 · 0.1842 ≈ 11.73.
    const double adaptingLuminance = 200.0 / kPi * color::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
    const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
    const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
    const double f = 0.8 + surround / 10.0;
    // With surround 2, f = 1.0 and the first branch gives lerp(0.59, 0.69, 1) = 0.69.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    // The degree of adaptation is kept within [0, 1].
    d = std::clamp(d, 0.0, 1.0);
    ViewingConditions vc{};
    vc.nc = f;
    vc.c = c;
    vc.rgbD[0] = d * (100.0 / rW) + 1.0 - d;
    vc.rgbD[1] = d * (100.0 / gW) + 1.0 - d;
    vc.rgbD[2] = d * (100.0 / bW) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::pow(5.0 * adaptingLuminance, 1.0 / 3.0);
    vc.n = color::yFromLstar(backgroundLstar) / xyz[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    double rgbA[3];
    const double w[3] = {rW, gW, bW};
    for (int i = 0; i < 3; ++i) {
      // The white point's own adapted responses; their weighted sum aw scales J, so that the white
      // comes out at J = 100.
      const double factor = std::pow(vc.fl * vc.rgbD[i] * w[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    vc.fLRoot = std::pow(vc.fl, 0.25);
    return vc;
  }
};

}  // namespace

namespace color {

double linearized(int component) {
  // Out-of-range components are clamped, so −5 reads the entry for 0 and 300 the entry for 255.
  return linearizedTable()[std::clamp(component, 0, 255)];
}

int delinearized(double linear) {
  const double normalized = linear / 100.0;
  const double v =
      normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  // Rounds to the nearest step, then clamps, so values slightly past 100 still give 255.
  return std::clamp(int(std::round(v * 255.0)), 0, 255);
}

Argb fromLinrgb(const std::array<double, 3>& linrgb) {
  return fromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

double yFromLstar(double lstar) {
  return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
  return labF(y / 100.0) * 116.0 - 16.0;
}

double lstarFromArgb(Argb argb) {
  const double r = linearized(red(argb)), g = linearized(green(argb)), b = linearized(blue(argb));
  const double y = kSrgbToXyz[1][0] * r + kSrgbToXyz[1][1] * g + kSrgbToXyz[1][2] * b;
  return 116.0 * labF(y / 100.0) - 16.0;
}

Argb fromLstar(double lstar) {
  const int component = delinearized(yFromLstar(lstar));
  return fromRgb(component, component, component);
}

std::array<double, 3> labFromArgb(Argb argb) {
  const double lin[3] = {linearized(red(argb)), linearized(green(argb)), linearized(blue(argb))};
  double xyz[3];
  for (int i = 0; i < 3; ++i)
    xyz[i] = kSrgbToXyz[i][0] * lin[0] + kSrgbToXyz[i][1] * lin[1] + kSrgbToXyz[i][2] * lin[2];
  const double fx = labF(xyz[0] / kWhitePointD65[0]);
  const double fy = labF(xyz[1] / kWhitePointD65[1]);
  const double fz = labF(xyz[2] / kWhitePointD65[2]);
  return {116.0 * fy - 16, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double sanitizeDegrees(double degrees) {
  // fmod keeps the sign of its input, so −30 stays −30 until the correction makes it 330; 720
  // becomes 0.
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

int sanitizeDegrees(int degrees) {
  degrees %= 360;
  if (degrees < 0) degrees += 360;
  return degrees;
}

double differenceDegrees(double a, double b) {
  // The shorter way around the circle: 350 and 10 give 180 − |340 − 180| = 20.
  return 180.0 - std::abs(std::abs(a - b) - 180.0);
}

}  // namespace color

// Linear RGB goes to XYZ, then to cone responses, which are scaled by the discount factors rgbD.
// Compressing them gives adapted responses, from which come the opponent axes a and b and the
// achromatic value p2. Hue is the angle of (a, b) in [0, 360), J comes from p2 against aw, and
// chroma from the eccentricity-weighted length of (a, b) together with J.
Cam16 Cam16::fromArgb(Argb argb) {
  const auto& vc = ViewingConditions::standard();
  const double redL = color::linearized(color::red(argb));
  const double greenL = color::linearized(color::green(argb));
  const double blueL = color::linearized(color::blue(argb));
  const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
  const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
  const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;

  const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
  const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
  const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;

  const double rD = vc.rgbD[0] * rC;
  const double gD = vc.rgbD[1] * gC;
  const double bD = vc.rgbD[2] * bC;

  const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
  const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
  const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
  const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
  const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
  const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);

  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
  const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

  const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
  const double hue =
      atanDegrees < 0 ? atanDegrees + 360.0 : (atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees);

  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

  const double huePrime = hue < 20.14 ? hue + 360 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
  const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
  // The square root of J/100 ties chroma to lightness: with the same t, a colour at J 25 has half
  // the chroma of one at J 100.
  const double c = alpha * std::sqrt(j / 100.0);

  return Cam16{hue, c, j};
}

// ---------------------------------------------------------------------------------------------
// Solver: from hue, chroma and tone to the nearest sRGB colour of that hue and tone.

namespace {

using constants::kLinrgbFromScaledDiscount;
using constants::kScaledDiscountFromLinrgb;
using constants::kYFromLinrgb;

using Vec3 = std::array<double, 3>;

Vec3 multiply(const Vec3& v, const double (&m)[3][3]) {
  return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
          v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

// Linear RGB values at which the rounded sRGB component changes (i + 0.5).
const std::array<double, 255>& criticalPlanes() {
  // Entry i holds the linear value at sRGB i + 0.5, where rounding moves from i to i + 1. There
  // are 255 such boundaries for 256 levels.
  static const auto planes = [] {
    std::array<double, 255> p{};
    for (int i = 0; i < 255; ++i) {
      const double normalized = (i + 0.5) / 255.0;
      p[i] = normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                       : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
    }
    return p;
  }();
  return planes;
}

double sanitizeRadians(double angle) {
  // Adding 8π keeps angles down to −8π positive before fmod, so the result lies in [0, 2π).
  return std::fmod(angle + kPi * 8, kPi * 2);
}

double trueDelinearized(double rgbComponent) {
  const double normalized = rgbComponent / 100.0;
  const double v =
      normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return v * 255.0;
}

double chromaticAdaptation(double component) {
  const double af = std::pow(std::abs(component), 0.42);
  return signum(component) * 400.0 * af / (af + 27.13);
}

// Gives the hue in radians, in (−π, π], as atan2 returns it, and not sanitised to [0, 2π).
double hueOf(const Vec3& linrgb) {
  const Vec3 sd = multiply(linrgb, kScaledDiscountFromLinrgb);
  const double rA = chromaticAdaptation(sd[0]);
  const double gA = chromaticAdaptation(sd[1]);
  const double bA = chromaticAdaptation(sd[2]);
  const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
  const double b = (rA + gA - 2.0 * bA) / 9.0;
  return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) {
  // True when b lies on the arc that turns from a towards c by increasing angle. For a = 0.1, b =
  // 0.5 and c = 1.0 the result is true; with b and c swapped it is false.
  return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

double intercept(double source, double mid, double target) {
  return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3& source, double t, const Vec3& target) {
  return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
          source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3& source, double coordinate, const Vec3& target, int axis) {
  return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x) {
  return 0.0 <= x && x <= 100.0;
}

// The n-th intersection of the plane of constant Y with an edge of the RGB cube, or -1s.
Vec3 nthVertex(double y, int n) {
  // Corners 0–3 fix g and b and solve for r, 4–7 fix b and r, and 8–11 fix r and g. The two fixed
  // coordinates cycle through (0,0), (0,100), (100,0) and (100,100). Any point outside the cube
  // becomes −1s, which cannot be a real coordinate.
  const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
  const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
  const double coordB = n % 2 == 0 ? 0.0 : 100.0;
  if (n < 4) {
    const double g = coordA, b = coordB;
    const double r = (y - g * kG - b * kB) / kR;
    return isBounded(r) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
  }
  if (n < 8) {
    const double b = coordA, r = coordB;
    const double g = (y - r * kR - b * kB) / kG;
    return isBounded(g) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
  }
  const double r = coordA, g = coordB;
  const double b = (y - r * kR - g * kG) / kB;
  return isBounded(b) ? Vec3{r, g, b} : Vec3{-1.0, -1.0, -1.0};
}

// The corners of the plane of constant Y inside the RGB cube, with their hues.
struct PlaneVertices {
  std::array<Vec3, 12> points;
  std::array<double, 12> hues;
  int count = 0;

  // Only the first count entries are filled, with up to 12 corners; the rest stay uninitialised.
  explicit PlaneVertices(double y) {
    for (int n = 0; n < 12; ++n) {
      const Vec3 v = nthVertex(y, n);
      if (v[0] < 0) continue;
      points[std::size_t(count)] = v;
      hues[std::size_t(count)] = hueOf(v);
      ++count;
    }
  }

  // The corners of a plane seen recently: schemes keep solving at the same few tones.
  static std::shared_ptr<const PlaneVertices> at(double y) {
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const PlaneVertices>> known;
    {
      // The key is the exact double Y, so only tones that convert to the same bits share an entry.
      // The corners are built outside the lock, and at 64 entries the map is cleared whole. The
      // shared_ptr keeps an answer alive for any caller still holding it.
      const std::lock_guard lock(mutex);
      if (const auto it = known.find(y); it != known.end()) return it->second;
    }
    auto vertices = std::make_shared<const PlaneVertices>(y);
    const std::lock_guard lock(mutex);
    if (known.size() >= 64) known.clear();
    known.emplace(y, vertices);
    return vertices;
  }
};

std::array<Vec3, 2> bisectToSegment(const PlaneVertices& vertices, double targetHue) {
  // The first corner seeds both ends, and uncut makes the second corner always count. After that,
  // only a corner lying between the two ends narrows the segment, replacing whichever end leaves
  // the target hue still inside. The result is two corners whose hue arc holds the target; with no
  // corners it is two −1 points.
  Vec3 left{-1.0, -1.0, -1.0};
  Vec3 right = left;
  double leftHue = 0.0, rightHue = 0.0;
  bool initialized = false;
  bool uncut = true;
  for (int i = 0; i < vertices.count; ++i) {
    const Vec3& mid = vertices.points[std::size_t(i)];
    const double midHue = vertices.hues[std::size_t(i)];
    if (!initialized) {
      left = right = mid;
      leftHue = rightHue = midHue;
      initialized = true;
      continue;
    }
    if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
      uncut = false;
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rightHue = midHue;
      } else {
        left = mid;
        leftHue = midHue;
      }
    }
  }
  return {left, right};
}

Vec3 midpoint(const Vec3& a, const Vec3& b) {
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

int criticalPlaneBelow(double x) {
  // Plane i sits at delinearised value i + 0.5, so 10.2 gives floor(9.7) = 9 below and ceil(9.7) =
  // 10 above.
  return int(std::floor(x - 0.5));
}
int criticalPlaneAbove(double x) {
  return int(std::ceil(x - 0.5));
}

Vec3 bisectToLimit(const PlaneVertices& vertices, double targetHue) {
  // Along each axis on which the ends differ, this binary-searches the critical planes between
  // them and keeps the half whose hue arc still holds the target. Eight halvings are enough to
  // reach adjacent planes among 255. The midpoint of the final ends is returned.
  const auto segment = bisectToSegment(vertices, targetHue);
  Vec3 left = segment[0];
  double leftHue = hueOf(left);
  Vec3 right = segment[1];
  const auto& planes = criticalPlanes();
  for (int axis = 0; axis < 3; ++axis) {
    if (left[axis] == right[axis]) continue;
    int lPlane, rPlane;
    if (left[axis] < right[axis]) {
      lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
      rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
    } else {
      lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
      rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
    }
    for (int i = 0; i < 8; ++i) {
      if (std::abs(rPlane - lPlane) <= 1) break;
      const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
      // The clamp keeps the index inside the 255-entry table when an end lies beyond the outer
      // planes.
      const Vec3 mid = setCoordinate(left, planes[std::clamp(mPlane, 0, 254)], right, axis);
      const double midHue = hueOf(mid);
      if (areInCyclicOrder(leftHue, targetHue, midHue)) {
        right = mid;
        rPlane = mPlane;
      } else {
        left = mid;
        leftHue = midHue;
        lPlane = mPlane;
      }
    }
  }
  return midpoint(left, right);
}

double inverseChromaticAdaptation(double adapted) {
  const double adaptedAbs = std::abs(adapted);
  // Undoes chromaticAdaptation. The max with 0 turns a negative base, which comes from magnitudes
  // above 400, into 0.
  const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
  return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// The hue-independent part of one Newton step at a given J.
struct JStep {
  double t;
  double p2;

  static JStep at(double j, double chroma) {
    const auto& vc = ViewingConditions::standard();
    // Computed on the first call from the fixed viewing conditions, then reused.
    static const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    static const double jExponent = 1.0 / vc.c / vc.z;
    const double jNormalized = j / 100.0;
    // A zero chroma or J gives alpha 0 directly, and avoids dividing by the square root of zero.
    const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
    const double ac = vc.aw * std::pow(jNormalized, jExponent);
    return {t, ac / vc.nbb};
  }
};

// Newton iteration on J; 0 when the request lies outside the sRGB gamut. The first step
// starts at the same J for every hue, so callers may hand it in.
Argb findResultByJ(double hueRadians, double chroma, double y, const JStep& first) {
  // J starts at 11·√Y; for tone 50, Y ≈ 18.42 gives J ≈ 47.2. JStep::at is called with this same
  // expression, which is why callers may pass in the first step.
  double j = std::sqrt(y) * 11.0;
  const auto& vc = ViewingConditions::standard();
  const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  for (int round = 0; round < 5; ++round) {
    const JStep step = round == 0 ? first : JStep::at(j, chroma);
    const double t = step.t;
    const double p2 = step.p2;
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                      inverseChromaticAdaptation(bA)};
    const Vec3 linrgb = multiply(scaled, kLinrgbFromScaledDiscount);
    // A negative linear component means the hue and chroma cannot exist at this J, and 0 tells the
    // caller to bisect.
    if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) return 0;
    const double fnj =
        kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
    if (fnj <= 0) return 0;
    // The search stops once Y is within 0.002 of the target, or after the fifth round; a result
    // more than 100.01 past the top of the cube is rejected too.
    if (round == 4 || std::abs(fnj - y) < 0.002) {
      if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) return 0;
      return color::fromLinrgb(linrgb);
    }
    // Newton step with 2·f(j)/j as the derivative estimate.
    j = j - (fnj - y) * j / (2 * fnj);
  }
  return 0;
}

}  // namespace

namespace plain {

Argb solveHct(double hueDegrees, double chroma, double lstar) {
  // A near-zero chroma, or a tone at either end, returns the grey of that L* with no solving at
  // all.
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) return color::fromLstar(lstar);
  hueDegrees = color::sanitizeDegrees(hueDegrees);
  const double hueRadians = hueDegrees / 180 * kPi;
  const double y = color::yFromLstar(lstar);
  if (const Argb exact = findResultByJ(hueRadians, chroma, y, JStep::at(std::sqrt(y) * 11.0, chroma));
      exact != 0)
    return exact;
  return color::fromLinrgb(bisectToLimit(PlaneVertices(y), hueRadians));
}

std::array<Argb, 361> solveHueCircle(double chroma, double lstar) {
  // Entry 360 is solved as well, as hue 0 again after sanitising. The plane corners are built only
  // once some hue needs bisection, and then shared by all later hues.
  std::array<Argb, 361> out{};
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) {
    out.fill(color::fromLstar(lstar));
    return out;
  }
  const double y = color::yFromLstar(lstar);
  const JStep first = JStep::at(std::sqrt(y) * 11.0, chroma);
  std::optional<PlaneVertices> vertices;
  for (int hue = 0; hue <= 360; ++hue) {
    const double hueRadians = color::sanitizeDegrees(double(hue)) / 180 * kPi;
    Argb argb = findResultByJ(hueRadians, chroma, y, first);
    if (argb == 0) {
      if (!vertices) vertices.emplace(y);
      argb = color::fromLinrgb(bisectToLimit(*vertices, hueRadians));
    }
    out[std::size_t(hue)] = argb;
  }
  return out;
}

}  // namespace plain

// ---------------------------------------------------------------------------------------------
// The same solver over many requests at once through the batch kernels; lanes the kernels are
// unsure of are solved step by step.

const batch::SolverConstants& batch::solverConstants() {
  // The raw pointers point into function-local static tables, so they stay valid for the life of
  // the program.
  static const batch::SolverConstants k = [] {
    const auto& vc = ViewingConditions::standard();
    batch::SolverConstants c;
    c.awOverNbb = vc.aw / vc.nbb;
    c.jExponent = 1.0 / vc.c / vc.z;
    c.logTInner = std::log(1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73));
    c.planes = criticalPlanes().data();
    c.linearized = linearizedTable().data();
    return c;
  }();
  return k;
}

namespace {

using batch::solverConstants;

// sRGB colours have CAM16 chroma below 200; requests far above go step by step.
constexpr double kMaxBatchChroma = 10000.0;

// Eccentricity term of the Newton iteration for a hue in radians.
double eccentricityTerm(double hueRadians) {
  const auto& vc = ViewingConditions::standard();
  // The same p1 that findResultByJ computes, taken out so that lanes can be filled ahead of time.
  return 0.25 * (std::cos(hueRadians + 2.0) + 3.8) * (50000.0 / 13.0) * vc.nc * vc.ncb;
}

Argb argbOf(double r, double g, double b) {
  // Converts by int() truncation, not by rounding.
  return color::fromRgb(int(r), int(g), int(b));
}

// Lane storage for up to N requests.
template <std::size_t N>
struct SolverLanes {
  // Parallel arrays indexed by lane; left and right hold one array per RGB component for the
  // bisection ends.
  std::array<double, N> hueCos, hueSin, p1, logChroma, y, status, r, g, b;
  std::array<double, N> left[3], right[3];

  batch::NewtonLanes newton(std::size_t count) {
    batch::NewtonLanes l;
    l.count = count;
    l.hueCos = hueCos.data();
    l.hueSin = hueSin.data();
    l.p1 = p1.data();
    l.logChroma = logChroma.data();
    l.y = y.data();
    l.status = status.data();
    l.rgb[0] = r.data();
    l.rgb[1] = g.data();
    l.rgb[2] = b.data();
    return l;
  }

  // Bisection lanes over the first count entries of left/right, with the target hue's cosine
  // and sine in hueCos/hueSin.
  batch::BisectLanes bisect(std::size_t count) {
    batch::BisectLanes l;
    l.count = count;
    for (int c = 0; c < 3; ++c) {
      l.left[c] = left[c].data();
      l.right[c] = right[c].data();
    }
    l.targetCos = hueCos.data();
    l.targetSin = hueSin.data();
    l.status = status.data();
    l.rgb[0] = r.data();
    l.rgb[1] = g.data();
    l.rgb[2] = b.data();
    return l;
  }
};

// Sine and cosine of every whole hue, and its eccentricity term.
struct HueCircleTrig {
  // Built once for hues 0–359 in whole degrees; hue 360 is left to the callers.
  std::array<double, 360> cos, sin, p1;

  static const HueCircleTrig& get() {
    static const HueCircleTrig t = [] {
      HueCircleTrig h;
      for (int hue = 0; hue < 360; ++hue) {
        const double radians = double(hue) / 180 * kPi;
        h.cos[std::size_t(hue)] = std::cos(radians);
        h.sin[std::size_t(hue)] = std::sin(radians);
        h.p1[std::size_t(hue)] = eccentricityTerm(radians);
      }
      return h;
    }();
    return t;
  }
};

// bisectToSegment for many target hues on one plane. Its answer only changes where the target
// passes the hue of a corner, so targets between the same two corner hues (clear of both by a
// margin far above rounding) share one answer.
class SegmentsByArc {
 public:
  explicit SegmentsByArc(const PlaneVertices& vertices) : m_vertices(vertices) {
    // Keeps a sorted copy of the corner hues. It holds a reference to vertices, which must outlive
    // this object.
    for (int i = 0; i < vertices.count; ++i) m_hues[std::size_t(i)] = vertices.hues[std::size_t(i)];
    std::sort(m_hues.begin(), m_hues.begin() + vertices.count);
  }

  std::array<Vec3, 2> segment(double targetHue) {
    constexpr double kClearance = 1e-9;
    // The target on the scale of the corner hues, (−π, π].
    const double target = targetHue > kPi ? targetHue - 2 * kPi : targetHue;
    // The arc index is the number of corner hues below the target, from 0 to count, hence 13
    // slots. For sorted hues {−2.0, −0.5, 1.0, 2.5} and a target of 0.3, the index is 2.
    std::size_t arc = 0;
    for (int i = 0; i < m_vertices.count; ++i) {
      const double hue = m_hues[std::size_t(i)];
      const double apart = std::min(
          {std::abs(target - hue), std::abs(target - hue + 2 * kPi), std::abs(target - hue - 2 * kPi)});
      // A target this close to a corner hue, or to the ±π seam, is solved afresh and never stored,
      // since its side of the corner is not certain.
      if (apart < kClearance) return bisectToSegment(m_vertices, targetHue);
      arc += hue < target ? 1 : 0;
    }
    if (kPi - std::abs(target) < kClearance) return bisectToSegment(m_vertices, targetHue);
    auto& known = m_byArc[arc];
    if (!known) known = bisectToSegment(m_vertices, targetHue);
    return *known;
  }

 private:
  const PlaneVertices& m_vertices;
  std::array<double, 12> m_hues{};
  std::array<std::optional<std::array<Vec3, 2>>, 13> m_byArc{};
};

}  // namespace

namespace {

// One round of the batch solver over at most N requests.
template <std::size_t N>
void solveRound(const HctRequest* request, Argb* result, std::size_t count) {
  SolverLanes<N> lanes;
  std::array<std::size_t, N> lane;  // lane → request
  std::array<double, N> hueRadians;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const HctRequest& r = request[i];
    // Degenerate requests get their grey at once and take no lane.
    if (r.chroma < 0.0001 || r.tone < 0.0001 || r.tone > 99.9999) {
      result[i] = color::fromLstar(r.tone);
      continue;
    }
    // Beyond what colours can have, the kernels' exponentials would leave their range.
    if (!(r.chroma <= kMaxBatchChroma) || !std::isfinite(r.hue)) {
      result[i] = plain::solveHct(r.hue, r.chroma, r.tone);
      continue;
    }
    const double radians = color::sanitizeDegrees(r.hue) / 180 * kPi;
    lanes.hueCos[n] = std::cos(radians);
    lanes.hueSin[n] = std::sin(radians);
    lanes.p1[n] = eccentricityTerm(radians);
    lanes.logChroma[n] = std::log(r.chroma);
    lanes.y[n] = color::yFromLstar(r.tone);
    hueRadians[n] = radians;
    lane[n++] = i;
  }
  // Every request has been answered already, so the kernels are not run.
  if (n == 0) return;
  batch::newton(lanes.newton(n), solverConstants());
  std::array<bool, N> unsure{};
  std::array<std::size_t, N> beyond;  // bisection lane → lane
  std::size_t beyondCount = 0;
  for (std::size_t l = 0; l < n; ++l) {
    if (lanes.status[l] == batch::kCertain)
      result[lane[l]] = argbOf(lanes.r[l], lanes.g[l], lanes.b[l]);
    else if (lanes.status[l] == batch::kBeyondGamut)
      beyond[beyondCount++] = l;
    else
      unsure[l] = true;
  }
  if (beyondCount > 0) {
    // Bisection lanes reuse the front of the arrays, in order, so lane l ≥ its slot.
    for (std::size_t b = 0; b < beyondCount; ++b) {
      const std::size_t l = beyond[b];
      // Requests in one round often share tones, so cached plane corners are reused.
      const auto segment = bisectToSegment(*PlaneVertices::at(lanes.y[l]), hueRadians[l]);
      for (int c = 0; c < 3; ++c) {
        lanes.left[c][b] = segment[0][std::size_t(c)];
        lanes.right[c][b] = segment[1][std::size_t(c)];
      }
      lanes.hueCos[b] = lanes.hueCos[l];
      lanes.hueSin[b] = lanes.hueSin[l];
    }
    batch::bisect(lanes.bisect(beyondCount), solverConstants());
    for (std::size_t b = 0; b < beyondCount; ++b) {
      if (lanes.status[b] == batch::kCertain)
        result[lane[beyond[b]]] = argbOf(lanes.r[b], lanes.g[b], lanes.b[b]);
      else
        unsure[beyond[b]] = true;
    }
  }
  for (std::size_t l = 0; l < n; ++l)
    if (unsure[l]) {
      const HctRequest& r = request[lane[l]];
      // The unsure lane is solved again from the caller's original request, not from the sanitised
      // radians.
      result[lane[l]] = plain::solveHct(r.hue, r.chroma, r.tone);
    }
}

}  // namespace

void solveHct(const HctRequest* requests, Argb* out, std::size_t count) {
  // Rounds of up to 64; schemes need about thirty.
  constexpr std::size_t kLanes = 64;
  // A single request uses a one-lane round, and so avoids the 64-lane storage; a count of 0 runs
  // no round.
  if (count == 1) return solveRound<1>(requests, out, 1);
  for (std::size_t first = 0; first < count; first += kLanes)
    solveRound<kLanes>(requests + first, out + first, std::min(kLanes, count - first));
}

Argb solveHct(double hueDegrees, double chroma, double lstar) {
  // One request sent through the batch path, so single and batch calls share the same kernels and
  // fallbacks.
  const HctRequest request{hueDegrees, chroma, lstar};
  Argb out = 0;
  solveHct(&request, &out, 1);
  return out;
}

std::array<Argb, 361> solveHueCircle(double chroma, double lstar) {
  std::array<Argb, 361> out{};
  if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) {
    out.fill(color::fromLstar(lstar));
    return out;
  }
  if (!(chroma <= kMaxBatchChroma)) return plain::solveHueCircle(chroma, lstar);
  const auto& trig = HueCircleTrig::get();
  // Hue 360 is hue 0 again.
  constexpr std::size_t kHues = 360;
  // The lanes live on the heap: 15 arrays of 360 doubles come to about 43 KB.
  const std::unique_ptr<SolverLanes<kHues>> lanes(new SolverLanes<kHues>);
  lanes->hueCos = trig.cos;
  lanes->hueSin = trig.sin;
  lanes->p1 = trig.p1;
  // Every lane shares the chroma and Y; only the hue differs.
  lanes->logChroma.fill(std::log(chroma));
  const double y = color::yFromLstar(lstar);
  lanes->y.fill(y);
  batch::newton(lanes->newton(kHues), solverConstants());

  std::array<std::size_t, kHues> beyond{};
  std::size_t beyondCount = 0;
  std::array<bool, kHues> unsure{};
  for (std::size_t hue = 0; hue < kHues; ++hue) {
    if (lanes->status[hue] == batch::kCertain)
      out[hue] = argbOf(lanes->r[hue], lanes->g[hue], lanes->b[hue]);
    else if (lanes->status[hue] == batch::kBeyondGamut)
      beyond[beyondCount++] = hue;
    else
      unsure[hue] = true;
  }
  if (beyondCount > 0) {
    // Corners are built once for this tone, and SegmentsByArc lets hues between the same two
    // corners share one segment.
    const PlaneVertices vertices(y);
    SegmentsByArc segments(vertices);
    for (std::size_t i = 0; i < beyondCount; ++i) {
      const std::size_t hue = beyond[i];
      const auto segment = segments.segment(double(hue) / 180 * kPi);
      for (int c = 0; c < 3; ++c) {
        lanes->left[c][i] = segment[0][std::size_t(c)];
        lanes->right[c][i] = segment[1][std::size_t(c)];
      }
      lanes->hueCos[i] = trig.cos[hue];
      lanes->hueSin[i] = trig.sin[hue];
    }
    batch::bisect(lanes->bisect(beyondCount), solverConstants());
    for (std::size_t i = 0; i < beyondCount; ++i) {
      const std::size_t hue = beyond[i];
      if (lanes->status[i] == batch::kCertain)
        out[hue] = argbOf(lanes->r[i], lanes->g[i], lanes->b[i]);
      else
        unsure[hue] = true;
    }
  }
  for (std::size_t hue = 0; hue < kHues; ++hue)
    if (unsure[hue]) out[hue] = plain::solveHct(double(hue), chroma, lstar);
  // Hue 360 is hue 0, so its entry is copied, not solved.
  out[kHues] = out[0];
  return out;
}

Hct Hct::fromArgb(Argb argb) {
  const Cam16 cam = Cam16::fromArgb(argb);
  Hct h;
  h.m_hue = cam.hue;
  h.m_chroma = cam.chroma;
  // Tone is L* from the ARGB itself, not CAM16 J, and the exact ARGB is kept with the result.
  h.m_tone = color::lstarFromArgb(argb);
  h.m_argb = argb;
  return h;
}

Hct Hct::from(double hue, double chroma, double tone) {
  // The answer is read back from the solved colour, so its hue and chroma are those of a colour
  // that exists. An out-of-gamut request comes back with less chroma than was asked for.
  return fromArgb(solveHct(hue, chroma, tone));
}

}  // namespace velmora::theme
