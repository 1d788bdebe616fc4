#pragma once

#include "core/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvn::params
{
// The twenty host parameters, in table order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace qvn::params
