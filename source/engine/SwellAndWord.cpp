#include "SwellAndWord.h"

#include <algorithm>
#include <limits>

namespace qvn::engine
{
std::optional<SwellAndWord> SwellAndWord::of (const Status& status, int captureSamples) noexcept
{
    if (status.recording() || status.capturedLength < 1 || status.swellLength < 1)
        return std::nullopt;

    const auto swell = status.swellPlacement();
    SwellAndWord mix;
    mix.start = saturatingSub (std::max<std::int64_t> (swell.start, 0), status.captureStartTL);
    mix.captureEnd = std::min (captureSamples, status.capturedLength);
    mix.swellLength = status.swellLength;

    // A mix longer than an int's worth of samples is never made; nor is one from a capture placed
    // at the far ends of the timeline, where the arithmetic below would overflow.
    if (mix.start < -(std::int64_t) std::numeric_limits<int>::max() || mix.start > mix.captureEnd)
        return std::nullopt;
    const auto length = std::max (mix.start + status.swellLength, mix.captureEnd) - mix.start;
    if (length < 1 || length > std::numeric_limits<int>::max())
        return std::nullopt;
    mix.length = (int) length;

    // Where the start was moved to the origin, the swell's first samples fall before index 0.
    constexpr std::int64_t far = std::int64_t { 1 } << 40; // beyond it no swell sample lands in the mix
    mix.swellAt =
        juce::jlimit (-far, far, saturatingSub (saturatingSub (swell.start, status.captureStartTL), mix.start));
    return mix;
}

namespace
{
    struct Span
    {
        int first, last; // mix indices [first, last)
        bool isEmpty() const noexcept { return first >= last; }
    };

    Span overlap (std::int64_t first, std::int64_t last, int from, int count) noexcept
    {
        const auto a = std::max<std::int64_t> (first, from);
        const auto b = std::min<std::int64_t> (last, (std::int64_t) from + count);
        return a < b ? Span { (int) a, (int) b } : Span { 0, 0 };
    }
} // namespace

void addSwellAndWord (juce::AudioBuffer<float>& dest, int destStart, int channels, const SwellAndWord& mix,
                      const SwellAndWordSources& sources, int from, int count, float rampStart, float rampStep) noexcept
{
    const int captureChannels = sources.capture.getNumChannels();
    const int swellChannels = sources.swell.getNumChannels();
    channels = std::min (channels, dest.getNumChannels());
    if (captureChannels < 1 || channels < 1 || count < 1)
        return;

    // Mix index i is capture sample start + i, and swell sample i - swellAt.
    const auto wordEnd = std::min<std::int64_t> (mix.captureEnd, sources.capture.getNumSamples());
    const auto word = sources.withWord ? overlap (-mix.start, wordEnd - mix.start, from, count) : Span { 0, 0 };
    const auto swellEnd = std::min (mix.swellLength, sources.swell.getNumSamples());
    const auto swell = swellChannels > 0 ? overlap (mix.swellAt, mix.swellAt + swellEnd, from, count) : Span { 0, 0 };
    const bool unscaled = rampStart == 1.0f && rampStep == 0.0f;
    const auto rampAt = [&] (int i) { return rampStart + rampStep * (float) (i - from); };

    for (int ch = 0; ch < channels; ++ch)
    {
        const int sourceChannel = std::min (ch, captureChannels - 1);
        float* const out = dest.getWritePointer (ch, destStart); // out[k] is mix index from + k

        if (! word.isEmpty())
        {
            const int n = word.last - word.first;
            float* to = out + (word.first - from);
            const float* in = sources.capture.getReadPointer (sourceChannel, (int) (mix.start + word.first));
            if (unscaled)
                juce::FloatVectorOperations::add (to, in, n);
            else
                for (int k = 0; k < n; ++k)
                    to[k] += in[k] * rampAt (word.first + k);
        }

        if (! swell.isEmpty())
        {
            const int n = swell.last - swell.first;
            float* to = out + (swell.first - from);
            const float* in = sources.swell.getReadPointer (std::min (sourceChannel, swellChannels - 1),
                                                            (int) (swell.first - mix.swellAt));
            if (unscaled)
                juce::FloatVectorOperations::addWithMultiply (to, in, sources.swellGain, n);
            else
                for (int k = 0; k < n; ++k)
                    to[k] += in[k] * (sources.swellGain * rampAt (swell.first + k));
        }
    }
}
} // namespace qvn::engine
