#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace qvn::bench
{
// A host play-head with the transport running at 120 bpm; the benchmark moves `position`.
class PlayingPlayHead final : public juce::AudioPlayHead
{
public:
    std::int64_t position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};
} // namespace qvn::bench
