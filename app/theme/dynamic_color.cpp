// Tone rules of every colour role and the contrast solving between roles.

#include <algorithm>
#include <cmath>
#include <utility>

#include "theme/dynamic_scheme.h"
#include "theme/temperature.h"

namespace velmora::theme {

namespace {

// ----- contrast ratios between tones --------------------------------------------------------

constexpr double kContrastRatioEpsilon = 0.04;
constexpr double kLuminanceGamutMapTolerance = 0.4;

// Contrast ratio of two relative luminances, computed as (lighter + 5) / (darker + 5). With Y on a
// 0–100 scale, 100 against 0 gives 105 / 5 = 21, the top of kOnCurve.
double ratioOfYs(double y1, double y2) {
  const double lighter = y1 > y2 ? y1 : y2;
  const double darker = lighter == y2 ? y1 : y2;
  return (lighter + 5.0) / (darker + 5.0);
}

// Out-of-range tones are clamped before conversion, so the ratio is always defined.
double ratioOfTones(double a, double b) {
  a = std::clamp(a, 0.0, 100.0);
  b = std::clamp(b, 0.0, 100.0);
  return ratioOfYs(color::yFromLstar(a), color::yFromLstar(b));
}

// The darkest lighter tone reaching the ratio, or −1.
double lighterTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double darkY = color::yFromLstar(tone);
  // Solves (lightY + 5) / (darkY + 5) = ratio for lightY.
  const double lightY = ratio * (darkY + 5.0) - 5.0;
  const double realContrast = ratioOfYs(lightY, darkY);
  const double delta = std::abs(realContrast - ratio);
  // Gives up (-1) only when the achieved ratio falls short by more than the epsilon.
  if (realContrast < ratio && delta > kContrastRatioEpsilon) return -1.0;
  // The result is nudged 0.4 tones lighter as a margin. A result outside 0–100 means the ratio
  // cannot be reached from this tone.
  const double value = color::lstarFromY(lightY) + kLuminanceGamutMapTolerance;
  if (value < 0 || value > 100) return -1.0;
  return value;
}

// The lightest darker tone reaching the ratio, or −1.
double darkerTone(double tone, double ratio) {
  if (tone < 0.0 || tone > 100.0) return -1.0;
  const double lightY = color::yFromLstar(tone);
  // Solves the same ratio equation for the darker luminance. The result is nudged 0.4 tones
  // darker, and anything outside 0–100 gives -1.
  const double darkY = (lightY + 5.0) / ratio - 5.0;
  const double realContrast = ratioOfYs(lightY, darkY);
  const double delta = std::abs(realContrast - ratio);
  if (realContrast < ratio && delta > kContrastRatioEpsilon) return -1.0;
  const double value = color::lstarFromY(darkY) - kLuminanceGamutMapTolerance;
  if (value < 0 || value > 100) return -1.0;
  return value;
}

double lighterUnsafe(double tone, double ratio) {
  const double safe = lighterTone(tone, ratio);
  // When no lighter tone can reach the ratio, falls back to 100 (white). darkerUnsafe likewise
  // falls back to 0.
  return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio) {
  return std::max(0.0, darkerTone(tone, ratio));
}

bool tonePrefersLightForeground(double tone) {
  // Rounds first, so 59.6 counts as 60 and prefers a dark foreground.
  return std::round(tone) < 60.0;
}

// Picks a lighter or darker tone that reaches `ratio` against bgTone. For a background of 60 or
// above, the darker tone wins whenever it reaches the ratio or contrasts at least as well as the
// lighter one.
double foregroundTone(double bgTone, double ratio) {
  const double lighter = lighterUnsafe(bgTone, ratio);
  const double darker = darkerUnsafe(bgTone, ratio);
  const double lighterRatio = ratioOfTones(lighter, bgTone);
  const double darkerRatio = ratioOfTones(darker, bgTone);
  if (tonePrefersLightForeground(bgTone)) {
    // When neither reaches a very high ratio, the lighter one wins a near tie.
    const bool negligibleDifference =
        std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
    // For a background below 60, the lighter tone wins when it reaches the ratio, beats the darker
    // one, or ties within 0.1 while neither reaches the ratio.
    return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighter : darker;
  }
  return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

struct ContrastCurve {
  double low, normal, medium, high;

  // Maps a contrast level from -1 to 1 onto four anchors. For example, kAccentCurve at level 0.25
  // gives 4.5 + 0.5 × (7 − 4.5) = 5.75. Levels of -1 or below give `low`, and levels of 1 or above
  // give `high`.
  double at(double level) const {
    auto lerp = [](double a, double b, double t) { return (1.0 - t) * a + t * b; };
    if (level <= -1.0) return low;
    if (level < 0.0) return lerp(low, normal, (level - -1) / 1);
    if (level < 0.5) return lerp(normal, medium, (level - 0) / 0.5);
    if (level < 1.0) return lerp(medium, high, (level - 0.5) / 0.5);
    return high;
  }
};

// ----- role table ---------------------------------------------------------------------------

enum class Palette { primary, secondary, tertiary, neutral, neutralVariant, error };
enum class Polarity { darker, lighter, nearer, farther };

// Links a container (roleA) and its accent (roleB): their tones must differ by at least `delta`,
// and the polarity decides which of them sits nearer the background.
struct ToneDeltaPair {
  Role roleA;
  Role roleB;
  double delta;
  Polarity polarity;
  bool stayTogether;
};

using ToneFn = double (*)(const DynamicScheme&);
using RoleFn = Role (*)(const DynamicScheme&);

// One role's rule. `tone` gives the starting tone, `background` names the role it must contrast
// with, `curve` gives the ratio required at each contrast level, and `pair` ties a container to
// its accent.
struct DynamicColor {
  Palette palette;
  ToneFn tone;
  bool isBackground = false;
  RoleFn background = nullptr;
  ContrastCurve curve{};
  const ToneDeltaPair* pair = nullptr;
};

// The content variant is treated like fidelity.
bool isFidelity(const DynamicScheme& s) {
  return s.variant == SchemeVariant::fidelity || s.variant == SchemeVariant::content;
}
bool isMonochrome(const DynamicScheme& s) {
  return s.variant == SchemeVariant::monochrome;
}

// Dark schemes contrast against surfaceBright and light schemes against surfaceDim.
Role highestSurface(const DynamicScheme& s) {
  return s.isDark ? Role::surfaceBright : Role::surfaceDim;
}

const TonalPalette& paletteOf(const DynamicScheme& s, Palette p) {
  switch (p) {
    case Palette::primary:
      return s.primary;
    case Palette::secondary:
      return s.secondary;
    case Palette::tertiary:
      return s.tertiary;
    case Palette::neutral:
      return s.neutral;
    case Palette::neutralVariant:
      return s.neutralVariant;
    case Palette::error:
      return s.error;
  }
  // Fallback for values outside the enumerators.
  return s.primary;
}

// The tone in the palette nearest the requested chroma, walking from the start tone.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
  // If the start tone already has the requested chroma, it is returned unchanged. Otherwise the
  // walk moves one tone at a time in the given direction. It stops when chroma drops below the
  // peak seen so far, or when it comes within 0.4 of the target. The last tone tried is returned.
  double answer = tone;
  Hct closest = Hct::from(hue, chroma, tone);
  if (closest.chroma() < chroma) {
    double chromaPeak = closest.chroma();
    while (closest.chroma() < chroma) {
      answer += byDecreasingTone ? -1.0 : 1.0;
      const Hct potential = Hct::from(hue, chroma, answer);
      if (chromaPeak > potential.chroma()) break;
      if (std::abs(potential.chroma() - chroma) < 0.4) break;
      if (std::abs(potential.chroma() - chroma) < std::abs(closest.chroma() - chroma)) closest = potential;
      chromaPeak = std::max(chromaPeak, potential.chroma());
    }
  }
  return answer;
}

// Ratios for low, normal, medium and high contrast. Accent colours need 4.5 at normal contrast,
// on-colours need 7, and containers need only 1.
constexpr ContrastCurve kAccentCurve{3, 4.5, 7, 7};
constexpr ContrastCurve kOnCurve{4.5, 7, 11, 21};
constexpr ContrastCurve kContainerCurve{1, 1, 3, 4.5};

// All four pairs put the container nearer the background and keep the accent at least 10 tones
// farther away.
const ToneDeltaPair kPrimaryPair{Role::primaryContainer, Role::primary, 10, Polarity::nearer, false};
const ToneDeltaPair kSecondaryPair{Role::secondaryContainer, Role::secondary, 10, Polarity::nearer, false};
const ToneDeltaPair kTertiaryPair{Role::tertiaryContainer, Role::tertiary, 10, Polarity::nearer, false};
const ToneDeltaPair kErrorPair{Role::errorContainer, Role::error, 10, Polarity::nearer, false};

// The container tones of the seed-faithful variants search the palette; several roles need
// them, so one resolution keeps each result.
struct ToneMemo {
  // Identifies the scheme the cached tones belong to, so a memo left from another scheme is never
  // used.
  const DynamicScheme* scheme = nullptr;
  std::optional<double> secondaryContainer;
  std::optional<double> tertiaryContainer;
};
// Thread-local, so resolutions on different threads never share a memo. It is set only while
// resolveRoles runs.
thread_local ToneMemo* t_memo = nullptr;

template <class Fn>
double memoized(const DynamicScheme& s, std::optional<double> ToneMemo::*slot, Fn compute) {
  // The cache is used only during resolveRoles for this same scheme. Otherwise the tone is
  // recomputed on every call.
  if (t_memo && t_memo->scheme == &s) {
    auto& value = t_memo->*slot;
    if (!value) value = compute();
    return *value;
  }
  return compute();
}

double primaryContainerTone(const DynamicScheme& s) {
  // Seed-faithful variants use the source colour's own tone for the primary container.
  if (isFidelity(s)) return s.source.tone();
  if (isMonochrome(s)) return s.isDark ? 85 : 25;
  return s.isDark ? 30 : 90;
}

double secondaryContainerTone(const DynamicScheme& s) {
  const double initial = s.isDark ? 30.0 : 90.0;
  if (isMonochrome(s)) return s.isDark ? 30 : 85;
  if (!isFidelity(s)) return initial;
  // Light schemes walk down from 90 and dark schemes walk up from 30, looking for the secondary
  // palette's chroma.
  return memoized(s, &ToneMemo::secondaryContainer, [&] {
    return findDesiredChromaByTone(s.secondary.hue(), s.secondary.chroma(), initial, !s.isDark);
  });
}

double tertiaryContainerTone(const DynamicScheme& s) {
  if (isMonochrome(s)) return s.isDark ? 60 : 49;
  if (!isFidelity(s)) return s.isDark ? 30 : 90;
  // Takes the tertiary palette at the source tone and passes it through fixIfDisliked; only the
  // resulting tone is kept.
  return memoized(s, &ToneMemo::tertiaryContainer,
                  [&] { return fixIfDisliked(s.tertiary.hct(s.source.tone())).tone(); });
}

// Builds the rule for one role. Roles without a background role keep their starting tone
// unchanged; roles with one are adjusted until they reach the curve's ratio against it.
DynamicColor colorOf(Role role) {
  using S = const DynamicScheme&;
  switch (role) {
    case Role::surface:
      return {Palette::neutral, [](S s) { return s.isDark ? 6.0 : 98.0; }, true};
    case Role::surfaceDim:
      return {Palette::neutral,
              [](S s) {
                // In light schemes, surfaceDim goes from 87 at normal contrast to 80 at level 0.5
                // and 75 at level 1.
                return s.isDark ? 6.0 : ContrastCurve{87, 87, 80, 75}.at(s.contrastLevel);
              },
              true};
    case Role::surfaceBright:
      return {Palette::neutral,
              [](S s) {
                return s.isDark ? ContrastCurve{24, 24, 29, 34}.at(s.contrastLevel) : 98.0;
              },
              true};
    case Role::surfaceContainerLowest:
      return {Palette::neutral,
              [](S s) {
                return s.isDark ? ContrastCurve{4, 4, 2, 0}.at(s.contrastLevel) : 100.0;
              },
              true};
    case Role::surfaceContainerLow:
      return {Palette::neutral,
              [](S s) {
                return s.isDark ? ContrastCurve{10, 10, 11, 12}.at(s.contrastLevel)
                                : ContrastCurve{96, 96, 96, 95}.at(s.contrastLevel);
              },
              true};
    case Role::surfaceContainer:
      return {Palette::neutral,
              [](S s) {
                return s.isDark ? ContrastCurve{12, 12, 16, 20}.at(s.contrastLevel)
                                : ContrastCurve{94, 94, 92, 90}.at(s.contrastLevel);
              },
              true};
    case Role::surfaceContainerHigh:
      return {Palette::neutral,
              [](S s) {
                return s.isDark ? ContrastCurve{17, 17, 21, 25}.at(s.contrastLevel)
                                : ContrastCurve{92, 92, 88, 85}.at(s.contrastLevel);
              },
              true};
    case Role::surfaceContainerHighest:
      return {Palette::neutral,
              [](S s) {
                return s.isDark ? ContrastCurve{22, 22, 26, 30}.at(s.contrastLevel)
                                : ContrastCurve{90, 90, 84, 80}.at(s.contrastLevel);
              },
              true};
    case Role::onSurface:
      // Like most on-colours and outlines, this is checked against whichever surface
      // highestSurface selects for the scheme's brightness.
      return {Palette::neutral, [](S s) { return s.isDark ? 90.0 : 10.0; }, false, highestSurface, kOnCurve};
    case Role::surfaceVariant:
      return {Palette::neutralVariant, [](S s) { return s.isDark ? 30.0 : 90.0; }, true};
    case Role::onSurfaceVariant:
      return {Palette::neutralVariant,
              [](S s) { return s.isDark ? 80.0 : 30.0; },
              false,
              highestSurface,
              {3, 4.5, 7, 11}};
    case Role::inverseSurface:
      return {Palette::neutral, [](S s) { return s.isDark ? 90.0 : 20.0; }};
    case Role::inverseOnSurface:
      return {Palette::neutral, [](S s) { return s.isDark ? 20.0 : 95.0; }, false,
              [](S) { return Role::inverseSurface; }, kOnCurve};
    case Role::outline:
      return {Palette::neutralVariant,
              [](S s) { return s.isDark ? 60.0 : 50.0; },
              false,
              highestSurface,
              {1.5, 3, 4.5, 7}};
    case Role::outlineVariant:
      return {Palette::neutralVariant,
              [](S s) { return s.isDark ? 30.0 : 80.0; },
              false,
              highestSurface,
              {1, 1, 3, 4.5}};
    case Role::shadow:
    case Role::scrim:
      // Shadow and scrim are always tone 0 of the neutral palette.
      return {Palette::neutral, [](S) { return 0.0; }};
    case Role::surfaceTint:
      return {Palette::primary, [](S s) { return s.isDark ? 80.0 : 40.0; }, true};

    case Role::primary:
      return {Palette::primary,
              [](S s) { return isMonochrome(s) ? (s.isDark ? 100.0 : 0.0) : (s.isDark ? 80.0 : 40.0); },
              true,
              highestSurface,
              kAccentCurve,
              &kPrimaryPair};
    case Role::onPrimary:
      return {Palette::primary,
              [](S s) { return isMonochrome(s) ? (s.isDark ? 10.0 : 90.0) : (s.isDark ? 20.0 : 100.0); },
              false, [](S) { return Role::primary; }, kOnCurve};
    case Role::primaryContainer:
      return {Palette::primary, primaryContainerTone, true, highestSurface, kContainerCurve, &kPrimaryPair};
    case Role::onPrimaryContainer:
      return {Palette::primary,
              [](S s) {
                // Seed-faithful variants derive the text tone from the container's starting tone
                // so that it reaches 4.5:1 against it.
                if (isFidelity(s)) return foregroundTone(primaryContainerTone(s), 4.5);
                if (isMonochrome(s)) return s.isDark ? 0.0 : 100.0;
                return s.isDark ? 90.0 : 10.0;
              },
              false, [](S) { return Role::primaryContainer; }, kOnCurve};
    case Role::inversePrimary:
      return {Palette::primary, [](S s) { return s.isDark ? 40.0 : 80.0; }, false,
              [](S) { return Role::inverseSurface; }, kAccentCurve};

    case Role::secondary:
      return {
          Palette::secondary, [](S s) { return s.isDark ? 80.0 : 40.0; }, true, highestSurface, kAccentCurve,
          &kSecondaryPair};
    case Role::onSecondary:
      return {Palette::secondary,
              [](S s) { return isMonochrome(s) ? (s.isDark ? 10.0 : 100.0) : (s.isDark ? 20.0 : 100.0); },
              false, [](S) { return Role::secondary; }, kOnCurve};
    case Role::secondaryContainer:
      return {Palette::secondary, secondaryContainerTone, true,
              highestSurface,     kContainerCurve,        &kSecondaryPair};
    case Role::onSecondaryContainer:
      return {Palette::secondary,
              [](S s) {
                if (isMonochrome(s) || !isFidelity(s)) return s.isDark ? 90.0 : 10.0;
                return foregroundTone(secondaryContainerTone(s), 4.5);
              },
              false, [](S) { return Role::secondaryContainer; }, kOnCurve};

    case Role::tertiary:
      return {Palette::tertiary,
              [](S s) { return isMonochrome(s) ? (s.isDark ? 90.0 : 25.0) : (s.isDark ? 80.0 : 40.0); },
              true,
              highestSurface,
              kAccentCurve,
              &kTertiaryPair};
    case Role::onTertiary:
      return {Palette::tertiary,
              [](S s) { return isMonochrome(s) ? (s.isDark ? 10.0 : 90.0) : (s.isDark ? 20.0 : 100.0); },
              false, [](S) { return Role::tertiary; }, kOnCurve};
    case Role::tertiaryContainer:
      return {Palette::tertiary, tertiaryContainerTone, true,
              highestSurface,    kContainerCurve,       &kTertiaryPair};
    case Role::onTertiaryContainer:
      return {Palette::tertiary,
              [](S s) {
                if (isMonochrome(s)) return s.isDark ? 0.0 : 100.0;
                if (!isFidelity(s)) return s.isDark ? 90.0 : 10.0;
                return foregroundTone(tertiaryContainerTone(s), 4.5);
              },
              false, [](S) { return Role::tertiaryContainer; }, kOnCurve};

    case Role::error:
      return {Palette::error, [](S s) { return s.isDark ? 80.0 : 40.0; }, true, highestSurface, kAccentCurve,
              &kErrorPair};
    case Role::onError:
      return {Palette::error, [](S s) { return s.isDark ? 20.0 : 100.0; }, false,
              [](S) { return Role::error; }, kOnCurve};
    case Role::errorContainer:
      return {
          Palette::error, [](S s) { return s.isDark ? 30.0 : 90.0; }, true, highestSurface, kContainerCurve,
          &kErrorPair};
    case Role::onErrorContainer:
      return {Palette::error, [](S s) { return s.isDark ? 90.0 : 10.0; }, false,
              [](S) { return Role::errorContainer; }, kOnCurve};
  }
  // Fallback for values outside the enumerators.
  return {Palette::neutral, [](S) { return 0.0; }};
}

// Built once on first use and indexed by Role value; C++ makes the static's initialisation
// thread-safe.
const std::array<DynamicColor, kRoleCount>& roleTable() {
  static const auto table = [] {
    std::array<DynamicColor, kRoleCount> t{};
    for (int i = 0; i < kRoleCount; ++i) t[std::size_t(i)] = colorOf(Role(i));
    return t;
  }();
  return table;
}

// Solves the tone of each role once per scheme; background tones are shared between roles.
class Resolver {
 public:
  explicit Resolver(const DynamicScheme& s) : m_s(s) {}

  // Each role's tone is solved once and cached. Solving a role first asks for its background's
  // tone, which resolves recursively through the same cache.
  double tone(Role role) {
    auto& slot = m_tones[std::size_t(role)];
    if (!slot) slot = solve(role);
    return *slot;
  }

 private:
  double solve(Role role) {
    const DynamicColor& dc = roleTable()[std::size_t(role)];
    // A negative contrast level lets the tone rules drop down to the minimal tone that still
    // reaches the ratio.
    const bool decreasingContrast = m_s.contrastLevel < 0;

    if (dc.pair) {
      // A container and its accent: both reach their contrast and keep the tone gap.
      const ToneDeltaPair& pair = *dc.pair;
      // In all four pairs both roles name highestSurface as their background, so both sides are
      // measured against the same tone.
      const double bgTone = tone(dc.background(m_s));
      // With Polarity::nearer, roleA (the container) is always the nearer role. lighter and darker
      // choose the nearer role according to the scheme's brightness.
      const bool aIsNearer = pair.polarity == Polarity::nearer ||
                             (pair.polarity == Polarity::lighter && !m_s.isDark) ||
                             (pair.polarity == Polarity::darker && m_s.isDark);
      const Role nearer = aIsNearer ? pair.roleA : pair.roleB;
      const Role farther = aIsNearer ? pair.roleB : pair.roleA;
      const DynamicColor& n = roleTable()[std::size_t(nearer)];
      const DynamicColor& f = roleTable()[std::size_t(farther)];
      const double delta = pair.delta;
      // In dark schemes the farther role sits at the higher tone; in light schemes it sits at the
      // lower tone.
      const double expansionDir = m_s.isDark ? 1 : -1;

      const double nContrast = n.curve.at(m_s.contrastLevel);
      const double fContrast = f.curve.at(m_s.contrastLevel);
      const double nInitial = n.tone(m_s);
      // A starting tone that already reaches the curve's ratio is kept; otherwise foregroundTone
      // replaces it.
      double nTone =
          ratioOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
      const double fInitial = f.tone(m_s);
      double fTone =
          ratioOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
      if (decreasingContrast) {
        nTone = foregroundTone(bgTone, nContrast);
        fTone = foregroundTone(bgTone, fContrast);
      }
      // Enforces the gap. Example in a light scheme: nearer 90 and farther 85 gives (85 − 90) × −1
      // = 5 < 10, so farther moves to 80. If clamping at 0 or 100 still leaves the gap short, the
      // nearer tone moves instead.
      if ((fTone - nTone) * expansionDir < delta) {
        fTone = std::clamp(nTone + delta * expansionDir, 0.0, 100.0);
        if ((fTone - nTone) * expansionDir < delta)
          nTone = std::clamp(fTone - delta * expansionDir, 0.0, 100.0);
      }
      // Keep out of the 50–59 band, where neither black nor white text reads well.
      auto moveBoth = [&] {
        if (expansionDir > 0) {
          nTone = 60;
          fTone = std::max(fTone, nTone + delta * expansionDir);
        } else {
          nTone = 49;
          fTone = std::min(fTone, nTone + delta * expansionDir);
        }
      };
      // Example in a light scheme: a nearer tone of 55 becomes 49, and the farther tone becomes at
      // most 39 so the gap of 10 is kept.
      if (50 <= nTone && nTone < 60) {
        moveBoth();
      } else if (50 <= fTone && fTone < 60) {
        if (pair.stayTogether)
          moveBoth();
        else
          fTone = expansionDir > 0 ? 60 : 49;
      }
      // The whole pair is solved for whichever role was asked for. The other role repeats the same
      // calculation when it is asked for, and gets the matching tone.
      return role == nearer ? nTone : fTone;
    }

    double answer = dc.tone(m_s);
    // Roles with no background role, such as the surfaces, inverseSurface, shadow and scrim, keep
    // their starting tone.
    if (!dc.background) return answer;
    const double bgTone = tone(dc.background(m_s));
    const double desiredRatio = dc.curve.at(m_s.contrastLevel);
    if (ratioOfTones(bgTone, answer) < desiredRatio) answer = foregroundTone(bgTone, desiredRatio);
    if (decreasingContrast) answer = foregroundTone(bgTone, desiredRatio);
    // A background-type role that lands in 50–59 moves to 49 if 49 still reaches the ratio, and to
    // 60 otherwise.
    if (dc.isBackground && 50 <= answer && answer < 60)
      answer = ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
    return answer;
  }

  const DynamicScheme& m_s;
  std::array<std::optional<double>, kRoleCount> m_tones{};
};

}  // namespace

// Resolves every role of the scheme to ARGB. The memo is installed for this scheme, and the
// Restore destructor puts the previous memo back even if solving throws, so nested calls leave
// their caller's memo intact.
RoleColors resolveRoles(const DynamicScheme& scheme) {
  ToneMemo memo{&scheme, {}, {}};
  ToneMemo* const outer = std::exchange(t_memo, &memo);
  struct Restore {
    ToneMemo* outer;
    ~Restore() { t_memo = outer; }
  } restore{outer};
  Resolver resolver(scheme);
  RoleColors out{};
  const auto& table = roleTable();
  // Several roles land on the same tone of the same palette (surface and surfaceBright,
  // primary and surfaceTint); each is solved once, all of them together.
  struct Solved {
    Palette palette;
    double tone;
  };
  // Deduplicates by palette and exactly equal tone with a linear search, so at most kRoleCount
  // requests are made.
  std::array<Solved, kRoleCount> solved{};
  std::array<HctRequest, kRoleCount> requests{};
  std::array<std::size_t, kRoleCount> requestOf{};
  std::size_t solvedCount = 0;
  for (int i = 0; i < kRoleCount; ++i) {
    const double t = resolver.tone(Role(i));
    const Palette p = table[std::size_t(i)].palette;
    const auto hit = std::find_if(solved.begin(), solved.begin() + solvedCount,
                                  [&](const Solved& e) { return e.palette == p && e.tone == t; });
    if (hit != solved.begin() + solvedCount) {
      requestOf[std::size_t(i)] = std::size_t(hit - solved.begin());
      continue;
    }
    const TonalPalette& palette = paletteOf(scheme, p);
    solved[solvedCount] = {p, t};
    requests[solvedCount] = {palette.hue(), palette.chroma(), t};
    requestOf[std::size_t(i)] = solvedCount++;
  }
  std::array<Argb, kRoleCount> argbs{};
  // Only the unique palette-and-tone requests are solved, in one call.
  solveHct(requests.data(), argbs.data(), solvedCount);
  // Each role copies the ARGB of the request it was mapped to, so roles sharing a palette and tone
  // get identical colours.
  for (int i = 0; i < kRoleCount; ++i) out[std::size_t(i)] = argbs[requestOf[std::size_t(i)]];
  return out;
}

}  // namespace velmora::theme
