#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qvn::engine
{
// Zeroes a buffer unless it is already flagged silent.
inline void clearUnlessSilent (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! buffer.hasBeenCleared())
        buffer.clear();
}
} // namespace qvn::engine
