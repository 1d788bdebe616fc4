#pragma once

#include "engine/SwellSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace qvn::engine
{
// The low and high cut of a rendered swell, on samples 0 … numSamples - 1 of every channel, in
// place: first- and second-order sections, each run once from silence.
void applyCutFilters (juce::AudioBuffer<float>& buffer, int numSamples, const CutFilter& lowCut,
                      const CutFilter& highCut, double sampleRate);
// The same on one channel's samples; channels may be filtered on different threads at once.
void applyCutFilters (float* samples, int numSamples, const CutFilter& lowCut, const CutFilter& highCut,
                      double sampleRate);
} // namespace qvn::engine
