#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace qvn::test
{
// The first `n` samples of the first `channels` channels are the same bits in both buffers.
inline void expectSameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels,
                               int n)
{
    for (int ch = 0; ch < channels; ++ch)
        ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) n * sizeof (float)), 0)
            << "channel " << ch;
}
} // namespace qvn::test
