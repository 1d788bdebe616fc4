#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace qvn::params
{
// A continuous parameter's value as the window shows it, with its unit: "1500 ms", "2.00 s",
// "−3.0 dB", "40 %", "850 Hz", "2.50 kHz". Parameters that reach both sides of zero show a sign
// ("+20 %"), so a bipolar control reads as an offset from its centre. Negative numbers carry the
// typographic minus. Choices and switches show their name.
juce::String valueText (const Definition& definition, float value);

// A number as every readout shows it: `decimals` places, the typographic minus below zero, and a
// "+" above it where `withPlus` (a bipolar control); never "−0".
juce::String numberText (float value, int decimals, bool withPlus);

// A frequency as every readout shows it: "850 Hz", "2.50 kHz", "12.0 kHz".
juce::String frequencyText (float hz);

// What a producer types into a value box, as a value in the parameter's unit: a number with or
// without a unit ("1.5 s", "1500ms", "-3", "−3 dB", "2k", "2.5 kHz"); a time may be given in the
// other time unit. Nothing for text that is not a number or names a unit the parameter cannot
// take. The value is not clamped: the range does that.
std::optional<float> valueFromText (const Definition& definition, const juce::String& text);
} // namespace qvn::params
