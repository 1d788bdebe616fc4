// Playing the published swell on the host timeline, so that it ends just before the word (minus
// the gap) every time the play-head passes. Audio thread; nothing here allocates or waits.
#include "SwellPlayer.h"

#include "engine/SwellPlacement.h"
#include "engine/support/BufferOps.h"

#include <cmath>

namespace qvn::engine
{
namespace
{
    constexpr double gapGlideSeconds = 0.03;
    constexpr double swapFadeSeconds = 0.04;
} // namespace

void SwellPlayer::prepare (double newSampleRate, int channels, int swellSamples, double gapSeconds)
{
    sampleRate = newSampleRate;
    published.samples.ensureSize (channels, swellSamples);
    gapCurrent = gapPrevious = gapSeconds;
    gapFadePos = gapFadeLen = swapFadePos = swapFadeLen = 0;
    crossfadeFrom = nullptr;
    forget();
}

void SwellPlayer::forget() noexcept
{
    crossfadeFrom = nullptr;
    published.length = 0;
    published.wordStart = -1;
    publishedLength = 0;
    publishedStart = -1;
    ++publishedGeneration;
}

void SwellPlayer::announce() noexcept
{
    publishedLength = published.length;
    publishedStart = published.wordStart;
    publishedOnset = published.wordOnset;
    publishedEnd = published.wordEnd;
    ++publishedGeneration;
}

void SwellPlayer::install (SampleBuffer& silentSwell) noexcept
{
    swap (published.samples, silentSwell);
}

bool SwellPlayer::publish (RenderedSwell& fresh, bool blockInsideWindow) noexcept
{
    const int oldLength = published.length;

    // Trades the two buffers' storage: no samples are copied and nothing is allocated.
    std::swap (published, fresh);
    announce();

    if (! blockInsideWindow)
        return false;

    swapFadePos = 0;
    swapFadeLen = std::max (1, (int) (sampleRate * swapFadeSeconds));
    if (oldLength <= 0)
        return false;

    crossfadeFrom = &fresh;
    return true;
}

bool SwellPlayer::meets (bool hasPosition, std::int64_t position, int numSamples, std::int64_t captureStartTL,
                         double gapSeconds) const noexcept
{
    const int length = publishedLength.load();
    if (! hasPosition || length <= 0)
        return false;

    const auto swell = placeSwell (captureStartTL, publishedStart.load(), length, gapSamples (gapSeconds, sampleRate));
    return swell.start < saturatingAdd (position, numSamples) && position < swell.end;
}

void SwellPlayer::play (juce::AudioBuffer<float>& block, int numOutputChannels, const BlockTimeline& timeline,
                        std::int64_t captureStartTL, double gap, Mode mode, float gain) noexcept
{
    if (timeline.hasPosition)
    {
        // The same position again (a stopped transport, a host re-rendering a block): leave the
        // block exactly as it came.
        const bool repeated = timeline.position == lastBlockPosition;
        lastBlockPosition = timeline.position;
        if (repeated)
        {
            endCrossfade();
            return;
        }
    }

    if (mode == Mode::swellOnly)
        clearUnlessSilent (block);

    const int length = published.length;
    if (! timeline.hasPosition || length <= 0)
    {
        endCrossfade();
        return;
    }

    const double sr = sampleRate;
    if (gapFadeLen == 0 && std::abs (gap - gapCurrent) * sr >= 1.0)
    {
        // A moved gap glides over 30 ms from the old read position to the new one.
        gapPrevious = gapCurrent;
        gapCurrent = gap;
        gapFadePos = 0;
        gapFadeLen = std::max (1, (int) (sr * gapGlideSeconds));
    }

    // Read positions in the swell: how far the block lies past the swell's start, with the gap as
    // it is now and, while it glides, as it was.
    const int word = published.wordStart;
    const auto readPosition = [&] (int swellLengthThen, int wordThen, double gapSecondsThen)
    {
        const auto gapThen = gapSamples (gapSecondsThen, sr);
        const auto position =
            saturatingSub (timeline.position, placeSwell (captureStartTL, wordThen, swellLengthThen, gapThen).start);
        // Far outside the swell nothing plays; held there, the per-sample arithmetic below cannot overflow.
        constexpr std::int64_t far = std::int64_t { 1 } << 40;
        return juce::jlimit (-far, far, position);
    };
    const std::int64_t current = readPosition (length, word, gapCurrent);
    const std::int64_t previous = readPosition (length, word, gapPrevious);

    const int numSamples = block.getNumSamples();
    const int channels = std::min (numOutputChannels, block.getNumChannels());
    const auto& swellBuffer = published.samples.audio();
    const int swellChannels = swellBuffer.getNumChannels();

    const auto isValid = [length] (std::int64_t position) { return position >= 0 && position < length; };

    if (gapFadeLen == 0 && swapFadeLen == 0)
    {
        // Steady state: one contiguous stretch of the swell, added with the gain.
        const auto first = std::max<std::int64_t> (0, -current);
        const auto last = std::min<std::int64_t> (numSamples, length - current);
        if (first >= last || channels <= 0 || swellChannels <= 0)
            return;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* swell = swellBuffer.getReadPointer (std::min (ch, swellChannels - 1));
            juce::FloatVectorOperations::addWithMultiply (block.getWritePointer (ch) + first, swell + current + first,
                                                          gain, (int) (last - first));
        }
        return;
    }

    // The swell replaced by the last swap, read at its own place on the timeline while it fades out.
    const RenderedSwell* old = crossfadeFrom;
    const int oldLength = old != nullptr ? old->length : 0;
    const std::int64_t oldCurrent = readPosition (oldLength, old != nullptr ? old->wordStart : -1, gapCurrent);
    const int oldChannels = old != nullptr ? old->samples.getNumChannels() : 0;

    for (int s = 0; s < numSamples; ++s)
    {
        float newWeight = 1.0f, oldWeight = 0.0f;
        bool gliding = false;
        if (gapFadeLen > 0)
        {
            ++gapFadePos;
            newWeight = (float) gapFadePos / (float) gapFadeLen;
            oldWeight = 1.0f - newWeight;
            gliding = true;
            if (gapFadePos >= gapFadeLen)
                gapFadePos = gapFadeLen = 0;
        }

        float fadeIn = 1.0f;
        bool fadingOut = false;
        if (swapFadeLen > 0)
        {
            ++swapFadePos;
            fadeIn = (float) swapFadePos / (float) swapFadeLen;
            fadingOut = isCrossfading();
            if (swapFadePos >= swapFadeLen)
            {
                swapFadePos = swapFadeLen = 0;
                endCrossfade();
            }
        }

        if (channels <= 0 || swellChannels <= 0)
            continue;

        const std::int64_t oldPosition = oldCurrent + s;
        if (fadingOut && oldPosition >= 0 && oldPosition < oldLength && oldChannels > 0)
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* oldSwell = old->samples.getReadPointer (std::min (ch, oldChannels - 1));
                block.getWritePointer (ch)[s] += oldSwell[oldPosition] * gain * (1.0f - fadeIn);
            }

        const bool currentValid = isValid (current + s);
        const bool previousValid = gliding && isValid (previous + s);
        if (! currentValid && ! previousValid)
            continue;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* swell = swellBuffer.getReadPointer (std::min (ch, swellChannels - 1));
            const float v = (currentValid ? swell[current + s] * newWeight : 0.0f)
                            + (previousValid ? swell[previous + s] * oldWeight : 0.0f);
            block.getWritePointer (ch)[s] += v * gain * fadeIn;
        }
    }
}
} // namespace qvn::engine
