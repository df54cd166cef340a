/*
 * Builds a colour scheme from one seed colour: the seed is converted to HCT, and the variant's
 * switch turns its hue and chroma into five tonal palettes, plus an error palette that is the same
 * for every seed. Variant names and the variant list both come from the VELMORA_SCHEME_VARIANTS
 * list, so a name lookup covers every enumerator. The fidelity and content variants take their
 * tertiary from a temperature search, whose answers are kept in a small map shared by all threads.
 * The brightness flag is stored but never read while the palettes are built, so withDark only
 * copies.
 */
#include "theme/dynamic_scheme.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "theme/temperature.h"

namespace velmora::theme {

std::string_view variantName(SchemeVariant variant) {
  switch (variant) {
#define VELMORA_VARIANT_NAME(name) \
  case SchemeVariant::name:        \
    return #name;
    // Each entry of the variant list expands to a case returning the enumerator's own spelling, so
    // a new variant gets its name with no edit here.
    VELMORA_SCHEME_VARIANTS(VELMORA_VARIANT_NAME)
#undef VELMORA_VARIANT_NAME
  }
  // Reached only for a value outside the declared enumerators; callers then get an empty view.
  return {};
}

std::optional<SchemeVariant> variantFromName(std::string_view name) {
  // A linear, case-sensitive scan over all variants; a name matching none gives nullopt.
  for (const SchemeVariant v : kSchemeVariants)
    if (variantName(v) == name) return v;
  return std::nullopt;
}

namespace {

// Hue rotated by the amount given for the hue range the source hue falls in.
template <std::size_t N>
double rotatedHue(const Hct& source, const std::array<double, N>& hues,
                  const std::array<double, N>& rotations) {
  const double sourceHue = source.hue();
  // The bounds are strict, so a hue lying exactly on a boundary keeps its own value. For example,
  // vibrant with source hue 50 falls between 41 and 61 at i = 1, and its secondary becomes 50 + 15
  // = 65.
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (hues[i] < sourceHue && sourceHue < hues[i + 1])
      return color::sanitizeDegrees(sourceHue + rotations[i]);
  return sourceHue;
}

// The temperature search of the seed-faithful variants takes most of a scheme's time and
// depends on the seed alone, so its answers are kept for the seeds seen last.
Hct seedFaithfulTertiary(const Hct& source, bool complement) {
  static std::mutex mutex;
  static std::map<std::pair<Argb, bool>, Hct> answers;
  // The key pairs the seed's ARGB with the complement flag, so fidelity and content answers for
  // one seed are stored apart.
  const std::pair<Argb, bool> key{source.argb(), complement};
  {
    const std::lock_guard lock(mutex);
    if (const auto it = answers.find(key); it != answers.end()) return it->second;
  }
  // The search runs outside the lock, so two threads missing the same key may both compute it;
  // emplace then keeps the first answer.
  const TemperatureCache temperatures(source);
  const Hct answer =
      fixIfDisliked(complement ? temperatures.complement() : temperatures.analogous(3, 6).back());
  const std::lock_guard lock(mutex);
  // Past 64 answers the whole map is dropped, not a single entry.
  if (answers.size() >= 64) answers.clear();
  answers.emplace(key, answer);
  return answer;
}

}  // namespace

DynamicScheme DynamicScheme::make(Argb seed, SchemeVariant variant, bool isDark, double contrastLevel) {
  DynamicScheme s;
  s.source = Hct::fromArgb(seed);
  s.variant = variant;
  s.isDark = isDark;
  s.contrastLevel = contrastLevel;
  s.error = TonalPalette(25.0, 84.0);
  const double hue = s.source.hue();
  const double chroma = s.source.chroma();
  switch (variant) {
    case SchemeVariant::tonalSpot:
      s.primary = {hue, 36.0};
      s.secondary = {hue, 16.0};
      s.tertiary = {color::sanitizeDegrees(hue + 60.0), 24.0};
      s.neutral = {hue, 6.0};
      s.neutralVariant = {hue, 8.0};
      break;
    case SchemeVariant::neutral:
      s.primary = {hue, 12.0};
      s.secondary = {hue, 8.0};
      s.tertiary = {hue, 16.0};
      s.neutral = {hue, 2.0};
      s.neutralVariant = {hue, 2.0};
      break;
    case SchemeVariant::monochrome:
      s.primary = s.secondary = s.tertiary = s.neutral = s.neutralVariant = {hue, 0.0};
      break;
    case SchemeVariant::vibrant: {
      static constexpr std::array<double, 9> hues{0, 41, 61, 101, 131, 181, 251, 301, 360};
      static constexpr std::array<double, 9> secondaryRotations{18, 15, 10, 12, 15, 18, 15, 12, 12};
      static constexpr std::array<double, 9> tertiaryRotations{35, 30, 20, 25, 30, 35, 30, 25, 25};
      s.primary = {hue, 200.0};
      s.secondary = {rotatedHue(s.source, hues, secondaryRotations), 24.0};
      s.tertiary = {rotatedHue(s.source, hues, tertiaryRotations), 32.0};
      s.neutral = {hue, 10.0};
      s.neutralVariant = {hue, 12.0};
      break;
    }
    case SchemeVariant::expressive: {
      static constexpr std::array<double, 9> hues{0, 21, 51, 121, 151, 191, 271, 321, 360};
      static constexpr std::array<double, 9> secondaryRotations{45, 95, 45, 20, 45, 90, 45, 45, 45};
      static constexpr std::array<double, 9> tertiaryRotations{120, 120, 20, 45, 20, 15, 20, 120, 120};
      // For example, hue 200 gives 440, which wraps to 80.
      s.primary = {color::sanitizeDegrees(hue + 240.0), 40.0};
      s.secondary = {rotatedHue(s.source, hues, secondaryRotations), 24.0};
      s.tertiary = {rotatedHue(s.source, hues, tertiaryRotations), 32.0};
      s.neutral = {color::sanitizeDegrees(hue + 15.0), 8.0};
      s.neutralVariant = {color::sanitizeDegrees(hue + 15.0), 12.0};
      break;
    }
    case SchemeVariant::fidelity:
    case SchemeVariant::content: {
      s.primary = {hue, chroma};
      // The secondary follows the seed's chroma. Chroma 80 gives max(48, 40) = 48; chroma 40 gives
      // max(8, 20) = 20, so below chroma 64 the result is half the seed's chroma.
      s.secondary = {hue, std::max(chroma - 32.0, chroma * 0.5)};
      s.tertiary = TonalPalette::fromHct(seedFaithfulTertiary(s.source, variant == SchemeVariant::fidelity));
      s.neutral = {hue, chroma / 8.0};
      s.neutralVariant = {hue, chroma / 8.0 + 4.0};
      break;
    }
    case SchemeVariant::rainbow:
      s.primary = {hue, 48.0};
      s.secondary = {hue, 16.0};
      s.tertiary = {color::sanitizeDegrees(hue + 60.0), 24.0};
      s.neutral = {hue, 0.0};
      s.neutralVariant = {hue, 0.0};
      break;
    case SchemeVariant::fruitSalad:
      // For example, hue 20 gives −30, which wraps to 330.
      s.primary = {color::sanitizeDegrees(hue - 50.0), 48.0};
      s.secondary = {color::sanitizeDegrees(hue - 50.0), 36.0};
      s.tertiary = {hue, 36.0};
      s.neutral = {hue, 10.0};
      s.neutralVariant = {hue, 16.0};
      break;
  }
  return s;
}

DynamicScheme DynamicScheme::withDark(bool dark) const {
  // Copying is enough because make reads isDark for no palette; the result equals calling make
  // again with the other flag.
  DynamicScheme s = *this;
  s.isDark = dark;
  return s;
}

}  // namespace velmora::theme
