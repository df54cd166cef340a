// Time to generate one full colour scheme (every role) from a seed, per variant: with a new
// seed each time (cold), the other brightness from the same palettes (warm), and a seed seen
// before generated from scratch again (repeat: the seed's temperature search is kept).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "theme/color_scheme.h"
#include "theme/dynamic_scheme.h"

using namespace velmora::theme;
using Clock = std::chrono::steady_clock;

namespace {

double medianMicros(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

Argb seedOf(int i) {
  return 0xff000000u | ((std::uint32_t(i) * 2654435761u) >> 8);
}

}  // namespace

int main() {
  constexpr int kSeeds = 400;
  unsigned sink = 0;
  std::printf("%-11s %12s %12s %12s %12s\n", "variant", "cold µs", "cold max µs", "warm µs", "repeat µs");
  double worstCold = 0, worstWarm = 0, worstRepeat = 0;
  for (const SchemeVariant variant : kSchemeVariants) {
    std::vector<double> cold, warm, repeat;
    double coldMax = 0;
    for (int i = 0; i < kSeeds; ++i) {
      const auto t0 = Clock::now();
      const DynamicScheme scheme = DynamicScheme::make(seedOf(i), variant, i % 2 == 1);
      const ColorScheme colors = ColorScheme::fromScheme(scheme);
      const auto t1 = Clock::now();
      const ColorScheme other = ColorScheme::fromScheme(scheme.withDark(i % 2 == 0));
      const auto t2 = Clock::now();
      const ColorScheme again = ColorScheme::generate(seedOf(i), variant, i % 2 == 0);
      const auto t3 = Clock::now();
      sink += colors.primary.rgba() ^ other.primary.rgba() ^ again.primary.rgba();
      repeat.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
      cold.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      warm.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
      coldMax = std::max(coldMax, cold.back());
    }
    const double c = medianMicros(cold), w = medianMicros(warm), r = medianMicros(repeat);
    worstCold = std::max(worstCold, c);
    worstWarm = std::max(worstWarm, w);
    worstRepeat = std::max(worstRepeat, r);
    const auto name = variantName(variant);
    std::printf("%-11.*s %12.1f %12.1f %12.1f %12.1f\n", int(name.size()), name.data(), c, coldMax, w, r);
  }
  std::printf(
      "median of the slowest variant: cold %.1f µs, warm %.1f µs, repeat %.1f µs (target < 50 µs) [%u]\n",
      worstCold, worstWarm, worstRepeat, sink & 1u);
  return 0;
}
