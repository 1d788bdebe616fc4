#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace qvn::test
{
// The largest jump between neighbouring samples on any channel: a click shows as a jump far
// larger than the signal's own.
inline float largestStep (const juce::AudioBuffer<float>& audio)
{
    float largest = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 1; i < audio.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));
    return largest;
}
} // namespace qvn::test
