#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace qvn::test
{
// A host play-head whose answers the test sets block by block.
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    bool available = true;      // false: the host gives no position at all
    bool reportsSamples = true; // false: a position without a sample count
    std::int64_t timeInSamples = 0;
    bool playing = true;
    double bpm = 120.0;
    std::optional<juce::AudioPlayHead::TimeSignature> signature;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! available)
            return {};

        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        if (reportsSamples)
            info.setTimeInSamples (timeInSamples);
        if (signature)
            info.setTimeSignature (*signature);
        return info;
    }
};
} // namespace qvn::test
