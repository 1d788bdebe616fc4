/*
 * Computes the curve, the axis positions and the grid labels of the filter plot from plain values,
 * keeping no state between calls. The two frequency functions undo each other inside the plot,
 * which lets a node be drawn at a frequency and dragged back to one. Positions for frequencies and
 * levels are clamped to the plot's edges.
 */
#include "FilterResponse.h"

#include "core/ValueText.h"
#include "editor/look/Fonts.h"

#include <algorithm>
#include <cmath>

namespace qvn::filter
{
namespace
{
    // Twice the filter's order, because combinedDb works on squared magnitudes: slope values 0, 1
    // and 2 give 2, 4 and 6.
    double orderExponent (float slopeValue)
    {
        return 2.0 * slopeIndex (slopeValue) + 2.0;
    }

    // A Cut left with its default range has a cut-off of 0, and combinedDb divides by this value.
    double safeCutoff (const Cut& cut)
    {
        return std::max (1.0, (double) cut.cutoff());
    }

    double floorDb (double magnitude)
    {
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
        // At the cut-off r is 1, giving sqrt(1/2), about -3 dB. An octave below it with slope 1, r
        // is 0.5^4 = 0.0625, giving about -12.3 dB.
        const auto r = std::pow (f / safeCutoff (settings.low), orderExponent (settings.low.slope));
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
    // A plot without width maps each x to fraction 0, the lowest frequency, instead of dividing by
    // zero.
    const auto fraction = plot.getWidth() > 0.0f ? (x - plot.getX()) / plot.getWidth() : 0.0f;
    if (fraction < 0.0f)
        return lowestHz;

    return (float) (lowestHz * std::pow ((double) highestHz / lowestHz, (double) std::min (1.0f, fraction)));
}

float yForLevel (juce::Rectangle<float> plot, float db)
{
    // In a plot 68 high, 0 dB lies 8 below the top and -12 dB lies 32 below it; anything under -30
    // dB stays on the bottom edge.
    return plot.getY() + plot.getHeight() * juce::jlimit (0.0f, 1.0f, (4.0f - db) / 34.0f);
}

std::vector<GridLabel> gridLabels (juce::Rectangle<float> plot)
{
    std::vector<GridLabel> labels;
    const auto font = makeFont (gridLabelSize);
    const auto inset = 2.0f;
    const auto height = gridLabelSize + 1.0f;

    const auto add = [&] (juce::String text, float x, float y)
    {
        const juce::Rectangle<float> bounds { x, y, font.getStringWidthFloat (text) + 1.0f, height };
        const bool fits = plot.reduced (inset).contains (bounds);
        const bool clear = std::none_of (labels.begin(), labels.end(),
                                         [&] (const GridLabel& l) { return l.bounds.intersects (bounds); });
        if (fits && clear)
            labels.push_back ({ std::move (text), bounds });
    };

    // Levels are added before frequencies, so where two labels would touch, the level's label
    // stays.
    for (const auto db : gridLevels)
        add (params::numberText (db, 0, false) + " dB", plot.getX() + 3.0f, std::trunc (yForLevel (plot, db)) + 1.0f);

    for (const auto hz : gridFrequencies)
    {
        const auto text =
            hz >= 1000.0f ? juce::String ((int) (hz / 1000.0f)) + " kHz" : juce::String ((int) hz) + " Hz";
        const auto x = std::trunc (xForFrequency (plot, hz));
        const auto width = font.getStringWidthFloat (text) + 1.0f;
        const auto y = plot.getBottom() - inset - height;
        // In a plot 200 wide starting at 0, the 10 kHz line is at 179; a label 30 wide would need
        // 214, so it goes to the left, at 147.
        add (text, x + width + 3.0f + inset <= plot.getRight() ? x + 3.0f : x - 2.0f - width, y);
    }
    return labels;
}

juce::String slopeText (float slopeValue)
{
    static const char* const texts[] { "6 dB", "12 dB", "18 dB" };
    return texts[slopeIndex (slopeValue)];
}
} // namespace qvn::filter
