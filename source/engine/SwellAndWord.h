#pragma once

#include "EngineStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

// The swell with the word after it, as a dragged file holds it and a preview plays it: from the
// swell's start (never before the timeline's origin) to the end of the capture. The one home of
// that extent and of the mix, so that what is heard is what is written.
namespace qvn::engine
{
struct SwellAndWord
{
    std::int64_t start = 0;      // the mix's first sample, as a position in the capture
    std::int64_t captureEnd = 0; // the end of the captured word, as a position in the capture
    int length = 0;              // samples in the mix
    std::int64_t swellAt = 0;    // mix index of the swell's first sample; negative where the origin cut it
    int swellLength = 0;

    // The mix of one read of the engine, for a capture buffer `captureSamples` long. None while a
    // capture runs, without a capture or a swell, or where it would not fit an int.
    static std::optional<SwellAndWord> of (const Status& status, int captureSamples) noexcept;
};

// What the mix reads from: the capture, the published swell and its gain, and whether the word is
// heard (not in "Swell Only").
struct SwellAndWordSources
{
    const juce::AudioBuffer<float>& capture;
    const juce::AudioBuffer<float>& swell;
    float swellGain = 1.0f;
    bool withWord = true;
};

// Adds mix samples [from, from + count) into channels 0 … channels - 1 of `dest` from `destStart`,
// scaled by a ramp from `rampStart` that steps by `rampStep` per sample (1 and 0: unscaled).
// Channel c plays mix channel min(c, capture channels - 1), whose swell is swell channel
// min(that, swell channels - 1). Allocates nothing.
void addSwellAndWord (juce::AudioBuffer<float>& dest, int destStart, int channels, const SwellAndWord& mix,
                      const SwellAndWordSources& sources, int from, int count, float rampStart = 1.0f,
                      float rampStep = 0.0f) noexcept;
} // namespace qvn::engine
