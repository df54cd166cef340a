/*
 * Computes colour temperatures around the hue circle at the input's chroma and tone, plus the
 * input appended after them, and picks a complement and analogous colours from them. The fast path
 * takes batch estimates with a known error and keeps them only when the coldest and warmest picks
 * are unambiguous; complementOf and analogousOf then check each decision against that error and
 * return nullopt when it is too close, and complement and analogous redo the work with exact
 * temperatures. Relative maps raw values to 0…1 between coldest and warmest and bounds their
 * error.
 */
#include "theme/temperature.h"

#include <cmath>
#include <numbers>

#include "theme/hct_batch.h"

namespace velmora::theme {

namespace {

// Inclusive arc from a to b, wrapping through 0 when a ≥ b: for a = 300, b = 40, 350 is inside and
// 100 is not. When a equals b every angle is inside.
bool isBetween(double angle, double a, double b) {
  if (a < b) return a <= angle && angle <= b;
  return a <= angle || angle <= b;
}

// color::sanitizeDegrees for 0 ≤ degrees < 720, without the division: one subtraction of 360
// there is exact, as fmod's remainder is.
double wrapDegrees(double degrees) {
  // 370 becomes 10; values already below 360 pass unchanged.
  return degrees >= 360.0 ? degrees - 360.0 : degrees;
}

constexpr std::size_t kInputIndex = 361;

// Relative temperatures (0 coldest … 1 warmest) from values each within error of the exact one.
class Relative {
 public:
  // Holds a reference to values, which must outlive it; coldest and warmest must index into
  // values.
  Relative(const std::vector<double>& values, std::size_t coldest, std::size_t warmest, double error)
      : m_values(values), m_coldest(values[coldest]), m_range(values[warmest] - values[coldest]) {
    // (v − c) / r with v, c within error each and r within 2·error, rounding aside.
    m_error = error == 0.0 ? 0.0 : 4 * error / (m_range - 2 * error) + 1e-15;
  }

  // The difference is only divided when the range is non-zero.
  double at(std::size_t index) const {
    const double difference = m_values[index] - m_coldest;
    // Nothing to compare against, as for white and black.
    if (m_range == 0.0) return 0.5;
    return difference / m_range;
  }
  double coldest() const { return m_coldest; }
  double range() const { return m_range; }
  double error() const { return m_error; }

 private:
  const std::vector<double>& m_values;
  double m_coldest;
  double m_range;
  double m_error;
};

}  // namespace

TemperatureCache::TemperatureCache(const Hct& input, Evaluation evaluation) : m_input(input) {
  // The plain evaluation solves the circle and the temperatures step by step and skips the
  // estimates entirely.
  const bool plain = evaluation == Evaluation::plain;
  const auto circle = plain ? plain::solveHueCircle(input.chroma(), input.tone())
                            : solveHueCircle(input.chroma(), input.tone());
  m_argbs.reserve(kInputIndex + 1);
  m_argbs.assign(circle.begin(), circle.end());
  m_argbs.push_back(input.argb());
  if (plain) {
    m_temperatures = exactTemperatures();
    return;
  }
  Temperatures& t = m_temperatures;
  t.values.resize(m_argbs.size());
  batch::temperatures(m_argbs.data(), m_argbs.size(), t.values.data(), batch::solverConstants());
  t.error = batch::kTemperatureError;
  const auto& v = t.values;
  // The first minimum wins for coldest (strict <) and the last maximum for warmest (>=), the same
  // rule as exactTemperatures, so ties resolve alike on both paths.
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] < v[t.coldest]) t.coldest = i;
    if (v[i] >= v[t.warmest]) t.warmest = i;
  }
  // Any colour within twice the error of an extreme could be it; only the same colour (whose
  // exact temperature is the same) may.
  for (std::size_t i = 0; i < v.size(); ++i) {
    // One ambiguous extreme sends the whole cache to exact temperatures, since every later choice
    // depends on the extremes.
    if ((v[i] <= v[t.coldest] + 2 * t.error && m_argbs[i] != m_argbs[t.coldest]) ||
        (v[i] >= v[t.warmest] - 2 * t.error && m_argbs[i] != m_argbs[t.warmest])) {
      m_temperatures = exactTemperatures();
      return;
    }
  }
}

TemperatureCache::Temperatures TemperatureCache::exactTemperatures() const {
  Temperatures t;
  t.values.reserve(m_argbs.size());
  for (const Argb argb : m_argbs) t.values.push_back(rawTemperature(argb));
  for (std::size_t i = 1; i < t.values.size(); ++i) {
    if (t.values[i] < t.values[t.coldest]) t.coldest = i;
    if (t.values[i] >= t.values[t.warmest]) t.warmest = i;
  }
  return t;
}

// Hue and chroma come from the Lab a and b axes; the result is −0.5 + 0.02·C^1.07·cos(h − 50°).
// Example: C = 50 at hue 50 gives about −0.5 + 0.02·65.8 = 0.816.
double TemperatureCache::rawTemperature(Argb argb) {
  const auto lab = color::labFromArgb(argb);
  const double hue = color::sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
  const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
  return -0.5 + 0.02 * std::pow(chroma, 1.07) *
                    std::cos(color::sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

Hct TemperatureCache::complement() const {
  // With exact values complementOf cannot return nullopt, as each of its nullopt paths needs an
  // estimate.
  if (auto answer = complementOf(m_temperatures)) return *answer;
  return *complementOf(exactTemperatures());
}

std::vector<Hct> TemperatureCache::analogous(int count, int divisions) const {
  if (auto answer = analogousOf(m_temperatures, count, divisions)) return *answer;
  return *analogousOf(exactTemperatures(), count, divisions);
}

// With t.error > 0 every choice is checked against the error and nullopt means "too close to
// call"; with exact values (error 0) this is the step-by-step computation itself.
std::optional<Hct> TemperatureCache::complementOf(const Temperatures& t) const {
  const Relative relative(t.values, t.coldest, t.warmest, t.error);
  const bool estimated = t.error > 0.0;
  // A range within 64 errors is too flat to rank reliably.
  if (estimated && relative.range() <= 64 * t.error) return std::nullopt;
  const double coldestHue = Hct::fromArgb(m_argbs[t.coldest]).hue();
  const double warmestHue = Hct::fromArgb(m_argbs[t.warmest]).hue();
  // When the input lies on the arc from coldest to warmest, the search walks the other arc, from
  // warmest round to coldest.
  const bool startHueIsColdestToWarmest = isBetween(m_input.hue(), coldestHue, warmestHue);
  const double startHue = startHueIsColdestToWarmest ? warmestHue : coldestHue;
  const double endHue = startHueIsColdestToWarmest ? coldestHue : warmestHue;
  double smallestError = 1000.0;
  // The rounded input hue is kept if no candidate scores below 1000; with a zero range every error
  // is NaN, so this is the answer then.
  std::size_t answer = std::size_t(std::round(m_input.hue()));
  const double complementRelativeTemp = 1.0 - relative.at(kInputIndex);
  auto errorAt = [&](std::size_t candidate) {
    const double relativeTemp = (t.values[candidate] - relative.coldest()) / relative.range();
    return std::abs(complementRelativeTemp - relativeTemp);
  };
  // The colour on the other side closest to the inverse percentile of the input.
  for (double hueAddend = 0.0; hueAddend <= 360.0; hueAddend += 1.0) {
    const double hue = wrapDegrees(startHue + hueAddend);
    if (!isBetween(hue, startHue, endHue)) continue;
    const std::size_t candidate = std::size_t(std::round(hue));
    const double error = errorAt(candidate);
    // Strict < keeps the first of equal candidates in walk order from startHue.
    if (error < smallestError) {
      smallestError = error;
      answer = candidate;
    }
  }
  if (estimated) {
    // Every candidate that could be the closest must be the same colour.
    const double slack = 4 * relative.error();
    for (double hueAddend = 0.0; hueAddend <= 360.0; hueAddend += 1.0) {
      const double hue = wrapDegrees(startHue + hueAddend);
      if (!isBetween(hue, startHue, endHue)) continue;
      const std::size_t candidate = std::size_t(std::round(hue));
      if (errorAt(candidate) <= smallestError + slack && m_argbs[candidate] != m_argbs[answer])
        return std::nullopt;
    }
  }
  return Hct::fromArgb(m_argbs[answer]);
}

std::optional<std::vector<Hct>> TemperatureCache::analogousOf(const Temperatures& t, int count,
                                                              int divisions) const {
  const Relative relative(t.values, t.coldest, t.warmest, t.error);
  const bool estimated = t.error > 0.0;
  if (estimated && relative.range() <= 64 * t.error) return std::nullopt;
  // A sum of n absolute differences of relative temperatures is off by at most this much.
  auto sumError = [&](double terms, double sum) {
    return 2 * terms * relative.error() + 1e-15 * terms * (1 + sum);
  };
  bool clear = true;
  // Returns the comparison as estimated, and clears clear when the sum lies within its error bound
  // of the threshold.
  auto atLeast = [&](double sum, double sumTerms, double multiple, double step, double stepError) {
    const bool answer = sum >= multiple * step;
    if (estimated &&
        std::abs(sum - multiple * step) <= sumError(sumTerms, sum) + multiple * stepError + 1e-15 * (1 + sum))
      clear = false;
    return answer;
  };

  const int startHue = int(std::round(m_input.hue()));
  const std::size_t start = std::size_t(startHue);
  double lastTemp = relative.at(start);
  std::vector<std::size_t> allColors{start};

  double absoluteTotalTempDelta = 0.0;
  // Sums |Δ| of relative temperature over the consecutive hues startHue … startHue + 359.
  for (int i = 0; i < 360; ++i) {
    const std::size_t hue = std::size_t(color::sanitizeDegrees(startHue + i));
    const double temp = relative.at(hue);
    absoluteTotalTempDelta += std::abs(temp - lastTemp);
    lastTemp = temp;
  }

  int hueAddend = 1;
  // Example: a total of 2.4 over 12 divisions makes each step 0.2, so the next hue is taken once
  // the running change reaches 0.2, then 0.4, and so on.
  const double tempStep = absoluteTotalTempDelta / divisions;
  const double tempStepError =
      (sumError(360, absoluteTotalTempDelta) + 1e-15 * absoluteTotalTempDelta) / divisions;
  double totalTempDelta = 0.0;
  lastTemp = relative.at(start);
  while (int(allColors.size()) < divisions) {
    const std::size_t hue = std::size_t(color::sanitizeDegrees(startHue + hueAddend));
    const double temp = relative.at(hue);
    totalTempDelta += std::abs(temp - lastTemp);
    bool indexSatisfied =
        atLeast(totalTempDelta, hueAddend, double(allColors.size()), tempStep, tempStepError);
    int indexAddend = 1;
    // A hue may fill several steps when the temperature jumps (white and black have no
    // analogues, so every step takes the same colour).
    while (indexSatisfied && int(allColors.size()) < divisions) {
      allColors.push_back(hue);
      indexSatisfied = atLeast(totalTempDelta, hueAddend, double(allColors.size() + std::size_t(indexAddend)),
                               tempStep, tempStepError);
      ++indexAddend;
    }
    // Any comparison too close to call sends the caller to the exact computation.
    if (!clear) return std::nullopt;
    lastTemp = temp;
    ++hueAddend;
    // After a full turn the remaining slots repeat the last hue.
    if (hueAddend > 360) {
      while (int(allColors.size()) < divisions) allColors.push_back(hue);
      break;
    }
  }

  std::vector<Hct> answers{m_input};
  const int n = int(allColors.size());
  // Maps negative and overlarge indices into 0 … n − 1; n is at least 1 because allColors starts
  // with the input hue.
  auto wrap = [n](int index) {
    while (index < 0) index += n;
    return index >= n ? index % n : index;
  };
  // With count 5, two colours go before the input and two after: [all[n−2], all[n−1], input,
  // all[1], all[2]].
  const int increaseHueCount = int(std::floor((count - 1) / 2.0));
  for (int i = 1; i < increaseHueCount + 1; ++i)
    answers.insert(answers.begin(), Hct::fromArgb(m_argbs[allColors[std::size_t(wrap(0 - i))]]));
  const int decreaseHueCount = count - increaseHueCount - 1;
  for (int i = 1; i < decreaseHueCount + 1; ++i)
    answers.push_back(Hct::fromArgb(m_argbs[allColors[std::size_t(wrap(i))]]));
  return answers;
}

bool isDisliked(const Hct& hct) {
  // Disliked means rounded hue 90 to 111, rounded chroma above 16 and rounded tone below 65.
  const bool huePasses = std::round(hct.hue()) >= 90.0 && std::round(hct.hue()) <= 111.0;
  const bool chromaPasses = std::round(hct.chroma()) > 16.0;
  const bool tonePasses = std::round(hct.tone()) < 65.0;
  return huePasses && chromaPasses && tonePasses;
}

Hct fixIfDisliked(const Hct& hct) {
  // Keeps hue and chroma and raises the tone to 70, above the tone limit of isDisliked.
  if (isDisliked(hct)) return Hct::from(hct.hue(), hct.chroma(), 70.0);
  return hct;
}

}  // namespace velmora::theme
