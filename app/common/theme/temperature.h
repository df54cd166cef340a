#pragma once

// Colour temperature relations of a seed: its complement and its analogous colours, used by
// the seed-faithful scheme variants to pick a tertiary hue. Also the rule that lifts
// "disliked" dark yellow-greens to a lighter tone.

#include "hct.h"

#include <vector>

namespace velmora::theme {

class TemperatureCache {
public:
    explicit TemperatureCache(const Hct& input);

    // The colour of the opposite temperature, at the input's chroma and tone.
    Hct complement() const;
    // count colours around the input, spaced evenly in temperature over divisions steps.
    std::vector<Hct> analogous(int count = 5, int divisions = 12) const;

    static double rawTemperature(Argb argb);

private:
    double relativeTemperature(std::size_t index) const;

    Hct m_input;
    // Colours of every whole hue 0..360 at the input's chroma and tone; index 361 is the input.
    std::vector<Argb> m_argbs;
    std::vector<double> m_temps;
    std::size_t m_coldest = 0;
    std::size_t m_warmest = 0;
};

bool isDisliked(const Hct& hct);
Hct fixIfDisliked(const Hct& hct);

} // namespace velmora::theme
