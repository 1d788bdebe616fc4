// Playing the published swell: on the host timeline, so that it ends just before the word (minus
// the gap) every time the play-head passes, and as a preview when the window asks. Audio thread;
// nothing here allocates or waits.
#include "CaptureReverseEngine.h"

#include "BufferOps.h"
#include "EngineStatus.h"
#include "SwellPlacement.h"

#include <cmath>

void CaptureReverseEngine::playSwell (juce::AudioBuffer<float>& block, int numOutputChannels, bool hasPosition,
                                      std::int64_t timelinePosition) noexcept
{
    if (hasPosition)
    {
        // The same position again (a stopped transport, a host re-rendering a block): leave the
        // block exactly as it came.
        const bool repeated = timelinePosition == lastBlockTimeInSamples;
        lastBlockTimeInSamples = timelinePosition;
        if (repeated)
        {
            finishSwapCrossfade();
            return;
        }
    }

    if (swellOnlyMode.load() == 1)
        qvn::engine::clearUnlessSilent (block);

    const int length = swellLength.load();
    if (! hasPosition || length <= 0)
    {
        finishSwapCrossfade();
        return;
    }

    const double sr = sampleRate;
    const double gap = gapSeconds.load();
    if (gapFadeLen == 0 && std::abs (gap - gapCurrent) * sr >= 1.0)
    {
        // A moved gap glides over 30 ms from the old read position to the new one.
        gapPrevious = gapCurrent;
        gapCurrent = gap;
        gapFadePos = 0;
        gapFadeLen = std::max (1, (int) (sr * 0.03));
    }

    // Read positions in the swell: how far the block lies past the swell's start, with the gap as
    // it is now and, while it glides, as it was.
    const auto captureStart = captureStartTL.load();
    const int word = wordStart.load();
    const auto readPosition = [&] (int swellLengthThen, int wordThen, double gapSecondsThen)
    {
        const auto gapThen = qvn::engine::gapSamples (gapSecondsThen, sr);
        const auto position = qvn::engine::saturatingSub (
            timelinePosition, qvn::engine::placeSwell (captureStart, wordThen, swellLengthThen, gapThen).start);
        // Far outside the swell nothing plays; held there, the per-sample arithmetic below cannot overflow.
        constexpr std::int64_t far = std::int64_t { 1 } << 40;
        return juce::jlimit (-far, far, position);
    };
    const std::int64_t current = readPosition (length, word, gapCurrent);
    const std::int64_t previous = readPosition (length, word, gapPrevious);

    const int numSamples = block.getNumSamples();
    const int channels = std::min (numOutputChannels, block.getNumChannels());
    const int swellChannels = swellBuffer.getNumChannels();
    const float gain = swellGainLinear.load();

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
    const int oldLength = swapCrossfading ? crossfadeOldLength : 0;
    const std::int64_t oldCurrent = readPosition (oldLength, crossfadeOldWordStart, gapCurrent);
    const int oldChannels = pendingSwellBuffer.getNumChannels();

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
            fadingOut = swapCrossfading;
            if (swapFadePos >= swapFadeLen)
            {
                swapFadePos = swapFadeLen = 0;
                finishSwapCrossfade();
            }
        }

        if (channels <= 0 || swellChannels <= 0)
            continue;

        const std::int64_t oldPosition = oldCurrent + s;
        if (fadingOut && oldPosition >= 0 && oldPosition < oldLength && oldChannels > 0)
            for (int ch = 0; ch < channels; ++ch)
            {
                const float* old = pendingSwellBuffer.getReadPointer (std::min (ch, oldChannels - 1));
                block.getWritePointer (ch)[s] += old[oldPosition] * gain * (1.0f - fadeIn);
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

namespace
{
constexpr double previewFadeSeconds = 0.01;
} // namespace

bool CaptureReverseEngine::swellIsBeingReplaced() const noexcept
{
    const bool freshSwellWaiting =
        pendingSwellReady.load() && ! swapCrossfading && pendingSwellGeneration.load() == captureGeneration.load();
    return parametersSettling || rebuildBusy.load() || freshSwellWaiting || handOffPending;
}

void CaptureReverseEngine::startPreview() noexcept
{
    if (captureState.load() == 1)
        return;

    if (const auto take = qvn::engine::SwellTake::of (qvn::engine::readStatus (*this), captureBuffer.getNumSamples()))
        preview.start (*take, swellOnlyMode.load() == 0, std::max (1, (int) (sampleRate * previewFadeSeconds)));
}

void CaptureReverseEngine::runPreview (juce::AudioBuffer<float>& block, int numOutputChannels,
                                       bool timelinePlaysTheSwell) noexcept
{
    using Request = qvn::engine::SwellPreview::Request;
    const bool giveWay = timelinePlaysTheSwell || nonRealtime.load();

    // A request is taken only once it can be acted on: a start waits for a fade-out to end, and
    // for a swell that is being rendered from moved controls, so the preview plays what they say.
    auto request = preview.request.load (std::memory_order_relaxed);
    if (request == Request::stop)
    {
        if (preview.request.compare_exchange_strong (request, Request::none))
            preview.fadeOut();
    }
    else if (request == Request::start && ! preview.isFadingOut() && (giveWay || ! swellIsBeingReplaced()))
    {
        if (preview.request.compare_exchange_strong (request, Request::none) && ! preview.isPlaying() && ! giveWay)
            startPreview();
    }

    if (giveWay)
        preview.fadeOut();

    preview.play (block, std::min (numOutputChannels, block.getNumChannels()), captureBuffer, swellBuffer,
                  swellGainLinear.load());
}
