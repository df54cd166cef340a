/*
 * Computes colour temperature relations for a seed in HCT. The constructor samples the hue circle
 * at the seed's chroma and tone, appends the seed itself, and records each sample's raw
 * temperature and the coldest and warmest indices; complement() and analogous() then search only
 * these cached samples, using temperatures relative to the coldest-to-warmest range. isDisliked
 * and fixIfDisliked apply a separate tone rule.
 */
#include "temperature.h"

#include <cmath>
#include <numbers>

namespace velmora::theme {

namespace {

bool isBetween(double angle, double a, double b)
{
    // When a < b the arc is plain; otherwise it wraps past 360, so a=300, b=40 accepts 350 and 10
    // but not 100.
    if (a < b)
        return a <= angle && angle <= b;
    return a <= angle || angle <= b;
}

// The slot after the hue samples, where the constructor appends the input colour.
constexpr std::size_t kInputIndex = 361;

} // namespace

TemperatureCache::TemperatureCache(const Hct& input) : m_input(input)
{
    m_argbs.reserve(362);
    m_temps.reserve(362);
    const auto circle = solveHueCircle(input.chroma(), input.tone());
    m_argbs.assign(circle.begin(), circle.end());
    m_argbs.push_back(input.argb());
    for (const Argb argb : m_argbs)
        m_temps.push_back(rawTemperature(argb));
    // Both indices start at 0; strict < keeps the first coldest and >= the last warmest among
    // ties, and the input at the last index takes part too.
    for (std::size_t i = 1; i < m_temps.size(); ++i) {
        if (m_temps[i] < m_temps[m_coldest])
            m_coldest = i;
        if (m_temps[i] >= m_temps[m_warmest])
            m_warmest = i;
    }
}

double TemperatureCache::rawTemperature(Argb argb)
{
    const auto lab = color::labFromArgb(argb);
    const double hue = color::sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    // Uses the Lab hue and chroma: the value is highest at hue 50, lowest opposite it, and grows
    // with chroma; chroma 0 gives -0.5.
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(color::sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

double TemperatureCache::relativeTemperature(std::size_t index) const
{
    const double range = m_temps[m_warmest] - m_temps[m_coldest];
    const double differenceFromColdest = m_temps[index] - m_temps[m_coldest];
    // Nothing to compare against, as for white and black.
    if (range == 0.0)
        return 0.5;
    // 0 is the coldest sample and 1 the warmest.
    return differenceFromColdest / range;
}

Hct TemperatureCache::complement() const
{
    const double coldestHue = Hct::fromArgb(m_argbs[m_coldest]).hue();
    const double coldestTemp = m_temps[m_coldest];
    const double warmestHue = Hct::fromArgb(m_argbs[m_warmest]).hue();
    const double warmestTemp = m_temps[m_warmest];
    const double range = warmestTemp - coldestTemp;
    // The input's arc decides the direction: an input between coldest and warmest makes the search
    // run over the other arc, from warmest to coldest.
    const bool startHueIsColdestToWarmest = isBetween(m_input.hue(), coldestHue, warmestHue);
    const double startHue = startHueIsColdestToWarmest ? warmestHue : coldestHue;
    const double endHue = startHueIsColdestToWarmest ? coldestHue : warmestHue;
    double smallestError = 1000.0;
    // The input's rounded hue is kept unless a candidate beats the starting error.
    std::size_t answer = std::size_t(std::round(m_input.hue()));
    const double complementRelativeTemp = 1.0 - relativeTemperature(kInputIndex);
    // The colour on the other side closest to the inverse percentile of the input.
    for (double hueAddend = 0.0; hueAddend <= 360.0; hueAddend += 1.0) {
        const double hue = color::sanitizeDegrees(startHue + hueAddend);
        if (!isBetween(hue, startHue, endHue))
            continue;
        // Sample i holds hue i, so the rounded hue indexes the cache directly.
        const std::size_t candidate = std::size_t(std::round(hue));
        const double relativeTemp = (m_temps[candidate] - coldestTemp) / range;
        const double error = std::abs(complementRelativeTemp - relativeTemp);
        if (error < smallestError) {
            smallestError = error;
            answer = candidate;
        }
    }
    return Hct::fromArgb(m_argbs[answer]);
}

std::vector<Hct> TemperatureCache::analogous(int count, int divisions) const
{
    // The start is the sample at the input's rounded hue, not the input slot itself.
    const int startHue = int(std::round(m_input.hue()));
    const std::size_t start = std::size_t(startHue);
    double lastTemp = relativeTemperature(start);
    std::vector<std::size_t> allColors{start};

    double absoluteTotalTempDelta = 0.0;
    // Sum of absolute temperature steps over one full turn of the circle.
    for (int i = 0; i < 360; ++i) {
        const std::size_t hue = std::size_t(color::sanitizeDegrees(startHue + i));
        const double temp = relativeTemperature(hue);
        absoluteTotalTempDelta += std::abs(temp - lastTemp);
        lastTemp = temp;
    }

    int hueAddend = 1;
    // Example: a total of 2.4 over 12 divisions gives steps of 0.2, so the first slot after the
    // start fills once 0.2 has accumulated.
    const double tempStep = absoluteTotalTempDelta / divisions;
    double totalTempDelta = 0.0;
    lastTemp = relativeTemperature(start);
    while (int(allColors.size()) < divisions) {
        const std::size_t hue = std::size_t(color::sanitizeDegrees(startHue + hueAddend));
        const double temp = relativeTemperature(hue);
        totalTempDelta += std::abs(temp - lastTemp);
        bool indexSatisfied = totalTempDelta >= double(allColors.size()) * tempStep;
        int indexAddend = 1;
        // A hue may fill several steps when the temperature jumps (white and black have no
        // analogues, so every step takes the same colour).
        while (indexSatisfied && int(allColors.size()) < divisions) {
            allColors.push_back(hue);
            indexSatisfied = totalTempDelta >= double(allColors.size() + indexAddend) * tempStep;
            ++indexAddend;
        }
        lastTemp = temp;
        ++hueAddend;
        // After a full turn the remaining slots are padded with the last hue.
        if (hueAddend > 360) {
            while (int(allColors.size()) < divisions)
                allColors.push_back(hue);
            break;
        }
    }

    std::vector<Hct> answers{m_input};
    const int n = int(allColors.size());
    // Maps any index into 0..n-1, e.g. n=12 turns -1 into 11.
    auto wrap = [n](int index) {
        while (index < 0)
            index += n;
        return index >= n ? index % n : index;
    };
    // For count 5: two colours from the end of the list go before the input, in order wrap(-2),
    // wrap(-1), and two from its start after it.
    const int increaseHueCount = int(std::floor((count - 1) / 2.0));
    for (int i = 1; i < increaseHueCount + 1; ++i)
        answers.insert(answers.begin(), Hct::fromArgb(m_argbs[allColors[std::size_t(wrap(0 - i))]]));
    const int decreaseHueCount = count - increaseHueCount - 1;
    for (int i = 1; i < decreaseHueCount + 1; ++i)
        answers.push_back(Hct::fromArgb(m_argbs[allColors[std::size_t(wrap(i))]]));
    return answers;
}

bool isDisliked(const Hct& hct)
{
    // All three must hold: rounded hue 90 to 111 inclusive, chroma above 16, tone below 65.
    const bool huePasses = std::round(hct.hue()) >= 90.0 && std::round(hct.hue()) <= 111.0;
    const bool chromaPasses = std::round(hct.chroma()) > 16.0;
    const bool tonePasses = std::round(hct.tone()) < 65.0;
    return huePasses && chromaPasses && tonePasses;
}

Hct fixIfDisliked(const Hct& hct)
{
    // Keeps hue and chroma and asks for tone 70.
    if (isDisliked(hct))
        return Hct::from(hct.hue(), hct.chroma(), 70.0);
    return hct;
}

} // namespace velmora::theme
