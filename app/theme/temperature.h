#pragma once

// Colour temperature relations of a seed: its complement and its analogous colours, used by
// the seed-faithful scheme variants to pick a tertiary hue. Also the rule that lifts
// "disliked" dark yellow-greens to a lighter tone.

#include <optional>
#include <vector>

#include "theme/hct.h"

namespace velmora::theme {

class TemperatureCache {
 public:
  // fast: temperatures are estimated in a batch and every choice made on the estimates is
  // checked against their error, falling back to plain where a choice is too close to call;
  // plain: each temperature computed exactly, one after the other. Both answer alike.
  enum class Evaluation { fast, plain };

  explicit TemperatureCache(const Hct& input, Evaluation evaluation = Evaluation::fast);

  // The colour of the opposite temperature, at the input's chroma and tone.
  Hct complement() const;
  // count colours around the input, spaced evenly in temperature over divisions steps.
  std::vector<Hct> analogous(int count = 5, int divisions = 12) const;

  static double rawTemperature(Argb argb);

 private:
  struct Temperatures {
    std::vector<double> values;
    double error = 0;  // bound on |value − exact value|
    std::size_t coldest = 0;
    std::size_t warmest = 0;
  };

  Temperatures exactTemperatures() const;
  std::optional<Hct> complementOf(const Temperatures& t) const;
  std::optional<std::vector<Hct>> analogousOf(const Temperatures& t, int count, int divisions) const;

  Hct m_input;
  // Colours of every whole hue 0..360 at the input's chroma and tone; index 361 is the input.
  std::vector<Argb> m_argbs;
  // Estimates whose coldest and warmest colours are certain, or else the exact values.
  Temperatures m_temperatures;
};

bool isDisliked(const Hct& hct);
Hct fixIfDisliked(const Hct& hct);

}  // namespace velmora::theme
