#pragma once

#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvn::params
{
// How a host shows a continuous parameter's value.
enum class ValueTexts
{
    withLabel, // the number; the host adds the unit it is given as the label (VST3, LV2)
    withUnit,  // the number with its unit, as the window's readouts show it, and text typed with or
               // without a unit taken: for hosts that show no label (CLAP)
};

// The twenty host parameters, in table order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout (ValueTexts texts = ValueTexts::withLabel);
} // namespace qvn::params
