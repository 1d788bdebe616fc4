#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace qvn::engine
{
// Zeroes a buffer unless it is already flagged silent.
inline void clearUnlessSilent (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! buffer.hasBeenCleared())
        buffer.clear();
}

// `n` samples of `from` (a run of `sourceLength`) at `ratio` times its rate into `to`, each read
// between its two neighbours.
inline void resampleLinear (const float* from, int sourceLength, double ratio, float* to, int n) noexcept
{
    if (ratio == 1.0)
    {
        std::copy (from, from + std::min (n, sourceLength), to);
        return;
    }
    const int last = sourceLength - 1;
    for (int index = 0; index < n; ++index)
    {
        const double position = index / ratio;
        const int i = std::min ((int) position, last);
        const float f = (float) (position - i);
        to[index] = (1.0f - f) * from[i] + f * from[std::min (i + 1, last)];
    }
}
} // namespace qvn::engine
