/*
 * Constant matrices and vectors of the colour science, kept as inline constexpr so the
 * step-by-step code and the batch kernels read the same values.
 */
#pragma once

// Matrices of the colour science, shared by the step-by-step code and the batch kernels.

namespace velmora::theme::constants {

inline constexpr double kSrgbToXyz[3][3] = {
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
};
// The D65 white point with Y scaled to 100.
inline constexpr double kWhitePointD65[3] = {95.047, 100.0, 108.883};

inline constexpr double kScaledDiscountFromLinrgb[3][3] = {
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
};

inline constexpr double kLinrgbFromScaledDiscount[3][3] = {
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
};

// Equal to the middle row of kSrgbToXyz, so a dot product with a linear RGB triple gives the same
// Y as the full matrix.
inline constexpr double kYFromLinrgb[3] = {0.2126, 0.7152, 0.0722};

}  // namespace velmora::theme::constants
