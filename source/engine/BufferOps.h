#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace qvn::engine
{
// Zeroes a buffer unless it is already flagged silent (a 30 s capture is megabytes to clear).
inline void clearUnlessSilent (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! buffer.hasBeenCleared())
        buffer.clear();
}

// Resizes only when the shape differs; the contents end up cleared either way. A new buffer comes
// from calloc and is flagged silent without being written, so its pages stay the kernel's shared
// zero page until something is recorded or rendered into them: an instance holds memory in
// proportion to what it has captured, not the maxima of every buffer.
inline void ensureSize (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
    {
        buffer.setSize (0, 0);
        buffer.clear(); // flags the empty buffer silent, so the allocation below is zeroed
        buffer.setSize (numChannels, numSamples, false, true, false);
        return;
    }

    buffer.clear();
}
} // namespace qvn::engine
