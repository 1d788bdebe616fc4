/*
 * Computes the curve of a low and a high cut in dB and maps frequency and level to places in a
 * plot. combinedDb adds the levels of the cuts that are on, as for filters in series. The plot is
 * logarithmic in frequency and linear in dB, and frequencyForX undoes xForFrequency within it.
 */
#include "FilterResponse.h"

#include <cmath>

namespace qvn::filter
{
namespace
{
    double orderExponent (float slopeValue)
    {
        // Slope indexes 0, 1 and 2 give 2, 4 and 6, twice the filter order, because combinedDb
        // takes a square root afterwards.
        return 2.0 * slopeIndex (slopeValue) + 2.0;
    }

    double safeCutoff (const Cut& cut)
    {
        return std::max (1.0, (double) cut.cutoff());
    }

    double floorDb (double magnitude)
    {
        // The floor of 0.0001 is -80 dB and keeps log10 away from zero.
        return 20.0 * std::log10 (std::max (0.0001, magnitude));
    }
} // namespace

int slopeIndex (float slopeValue)
{
    return juce::jlimit (0, 2, (int) slopeValue);
}

int nextSlope (float slopeValue)
{
    const auto current = (int) slopeValue;
    return current >= 2 ? 0 : std::max (0, current) + 1;
}

float combinedDb (const Settings& settings, float hz)
{
    const auto f = (double) hz;
    double db = 0.0;

    if (settings.low.on)
    {
        const auto r = std::pow (f / safeCutoff (settings.low), orderExponent (settings.low.slope));
        // At the cutoff r is 1, so the level is sqrt (0.5), about -3 dB, whatever the slope.
        db += floorDb (std::sqrt (r / (1.0 + r)));
    }

    if (settings.high.on)
    {
        const auto r = std::pow (f / safeCutoff (settings.high), orderExponent (settings.high.slope));
        db += floorDb (std::sqrt (1.0 / (1.0 + r)));
    }

    return (float) db;
}

float xForFrequency (juce::Rectangle<float> plot, float hz)
{
    const auto fraction = juce::jlimit (0.0, 1.0, std::log ((double) hz / lowestHz) / std::log (highestHz / lowestHz));
    return plot.getX() + (float) fraction * plot.getWidth();
}

float frequencyForX (juce::Rectangle<float> plot, float x)
{
    const auto fraction = plot.getWidth() > 0.0f ? (x - plot.getX()) / plot.getWidth() : 0.0f;
    if (fraction < 0.0f)
        return lowestHz;

    return (float) (lowestHz * std::pow ((double) highestHz / lowestHz, (double) std::min (1.0f, fraction)));
}

float yForLevel (juce::Rectangle<float> plot, float db)
{
    // The top edge is +4 dB and the bottom -30 dB, so 0 dB lies 4/34 of the way down.
    return plot.getY() + plot.getHeight() * juce::jlimit (0.0f, 1.0f, (4.0f - db) / 34.0f);
}

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";

    return juce::String ((int) hz) + " Hz";
}

juce::String slopeText (float slopeValue)
{
    static const char* const texts[] { "6 dB", "12 dB", "18 dB" };
    return texts[slopeIndex (slopeValue)];
}
} // namespace qvn::filter
