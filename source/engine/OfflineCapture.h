#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>

namespace qvn::engine
{
// How a word is captured from a file offline, as a host would play it: the capture is armed half a
// second before the file's first sample (the detector needs quiet before a word), the host plays
// blocks of `blockSize`, and a capture still running `giveUpSeconds` after the file's end is
// stopped. The one home of these, so that a swell rendered for a phrase of a long take is the
// swell a capture of a file holding that phrase alone makes.
struct OfflineCapture
{
    static constexpr int blockSize = 512;
    static constexpr double armLeadSeconds = 0.5;
    static constexpr double giveUpSeconds = 6.0;

    static std::int64_t armLead (double sampleRate) noexcept { return (std::int64_t) (armLeadSeconds * sampleRate); }
    static std::int64_t giveUpAfter (double sampleRate) noexcept { return (std::int64_t) (giveUpSeconds * sampleRate); }

    // Fills `block`, which starts at timeline position `blockAt`, with what a timeline holding `file`
    // from position `fileAt`, and silence elsewhere, plays there; channel c plays the file's channel c.
    static void fillFromFile (juce::AudioBuffer<float>& block, std::int64_t blockAt,
                              const juce::AudioBuffer<float>& file, std::int64_t fileAt) noexcept
    {
        block.clear();
        const auto from = std::max (blockAt, fileAt);
        const auto to = std::min (blockAt + block.getNumSamples(), fileAt + file.getNumSamples());
        const int channels = std::min (block.getNumChannels(), file.getNumChannels());
        for (int ch = 0; ch < channels && from < to; ++ch)
            block.copyFrom (ch, (int) (from - blockAt), file, ch, (int) (from - fileAt), (int) (to - from));
    }
};
} // namespace qvn::engine
