#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The filter panel's math, apart from its drawing: the combined response of the two cut filters,
// and the plot's logarithmic frequency axis (20 Hz … 20 kHz) and level axis (+4 … −30 dB).
namespace qvn::filter
{
struct Range
{
    float minimum = 0.0f;
    float maximum = 0.0f;

    float clamp (float value) const noexcept { return juce::jlimit (minimum, maximum, value); }
};

// One cut filter as its three parameters hold it, plus the range of its frequency.
struct Cut
{
    bool on = false;
    float frequencyHz = 0.0f;
    float slope = 0.0f; // the slope parameter's plain value: 0, 1, 2 for 6, 12, 18 dB per octave
    Range range;

    // The frequency the filter works at: held to its range.
    float cutoff() const noexcept { return range.clamp (frequencyHz); }

    bool operator== (const Cut& other) const noexcept
    {
        return on == other.on && frequencyHz == other.frequencyHz && slope == other.slope;
    }
};

struct Settings
{
    Cut low;  // high-pass
    Cut high; // low-pass

    bool operator== (const Settings& other) const noexcept { return low == other.low && high == other.high; }
    bool operator!= (const Settings& other) const noexcept { return ! (*this == other); }
};

inline constexpr float lowestHz = 20.0f;
inline constexpr float highestHz = 20000.0f;

// Magnitude in dB of both active filters at `hz`: Butterworth high- and low-pass responses of
// order slope + 1, each −3 dB at its cut-off and floored at −80 dB. Computed in double.
float combinedDb (const Settings& settings, float hz);

// 0, 1 or 2 from a slope parameter's value.
int slopeIndex (float slopeValue);

// The slope a click on the slope box steps to: 6 → 12 → 18 → 6 dB.
int nextSlope (float slopeValue);

float xForFrequency (juce::Rectangle<float> plot, float hz);
float frequencyForX (juce::Rectangle<float> plot, float x);
float yForLevel (juce::Rectangle<float> plot, float db);

// The plot's grid: lines at these frequencies and levels, each with its label.
inline constexpr std::array<float, 3> gridFrequencies { 100.0f, 1000.0f, 10000.0f };
inline constexpr std::array<float, 3> gridLevels { 0.0f, -12.0f, -24.0f };
inline constexpr float gridLabelSize = 9.0f;

struct GridLabel
{
    juce::String text;
    juce::Rectangle<float> bounds;
};

// The grid's labels in `plot`: each frequency along the bottom, beside its line (right of it where
// there is room, else left); each level at the left edge, just below its line. Labels that would
// leave the plot or touch an earlier label are left out, so a small plot shows fewer.
std::vector<GridLabel> gridLabels (juce::Rectangle<float> plot);

// The label of a slope box.
juce::String slopeText (float slopeValue);
} // namespace qvn::filter
