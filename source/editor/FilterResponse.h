#pragma once

#include <juce_graphics/juce_graphics.h>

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

// "2.50 kHz", "12.0 kHz", "850 Hz".
juce::String frequencyText (float hz);

// The label of a slope box.
juce::String slopeText (float slopeValue);
} // namespace qvn::filter
